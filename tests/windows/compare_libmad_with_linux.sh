#!/usr/bin/env bash
# Decodes the streams of the Linux reference with the Windows build of the
# project's libmad, whole file at once as third_party/libmad/decode_check.c
# does, and compares every file's frames, errors and digest of every call of
# mad_frame_decode with the Linux build's (made by scripts/test-windows.sh).
# The frame source reads 80 KB blocks, so the DLL's reports never show how
# libmad handles a frame longer than that; decoding whole files here does.
#
#   compare_libmad_with_linux.sh decode_check.exe LINUX_REFERENCE OUTDIR
set -euo pipefail
decode_exe=$1
reference=$(realpath "$2")
out=$(realpath -m "$3")

rm -rf "$out"
mkdir -p "$out"
. "$(dirname "$0")/wine_start.sh"
read_windows_streams "$reference/libmad-streams.txt"

# The names differ (Z:\... here): each line is compared from its file's base
# name on (nothing behind the name holds a slash).
base_names() { sed 's#^.*[/\\]##'; }
wine_over_paths "$decode_exe" 0 "${windows_streams[@]}" | base_names >"$out/libmad.txt"
if ! diff -u <(base_names <"$reference/libmad.txt") "$out/libmad.txt"; then
  echo "FAILED: libmad decodes differently from the Linux build (decode_check --calls FILE shows each call)"
  exit 1
fi
echo "libmad: $(wc -l <"$out/libmad.txt") streams decoded call for call as on Linux"
