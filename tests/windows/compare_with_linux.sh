#!/usr/bin/env bash
# Runs the Windows build over the test streams and compares its figures with
# the Linux build's (made by scripts/test-windows.sh): the 19-integer reports
# must be identical, and so must every frame's cut-off and colour column; the
# transform and the levels may differ in their lowest bits, since the two
# platforms' C libraries compute sine, cosine and arc tangent each their own
# way. Prints where they differ.
#
#   compare_with_linux.sh report_streams.exe spectrum_dump.exe LINUX_REFERENCE OUTDIR
set -euo pipefail
report_exe=$1
dump_exe=$2
reference=$(realpath "$3")
out=$(realpath -m "$4")

rm -rf "$out"
mkdir -p "$out/frames"
. "$(dirname "$0")/wine_start.sh"
read_windows_streams "$reference/streams.txt"

wine_over_paths "$report_exe" 0 "${windows_streams[@]}" >"$out/reports.txt"
if ! diff -u "$reference/reports.txt" "$out/reports.txt"; then
  echo "FAILED: the reports differ from the Linux build's"
  exit 1
fi
echo "reports: $(wc -l <"$out/reports.txt") streams, identical to the Linux build's"

wine_over_paths "$dump_exe" 1 "$(windows_path "$out/frames")" "${windows_streams[@]}"
python3 "$(dirname "$0")/compare_frames.py" "$reference/frames" "$out/frames"
