#!/usr/bin/env bash
# Builds libmad with our fixes (third_party/libmad/*.patch) for this machine
# under AddressSanitizer and UndefinedBehaviorSanitizer (its array-bounds
# check left out, as in the sanitizer build: the synthesis filter indexes
# its window table past a row's end, inside the table) and decodes with it
# every input in
# third_party/libmad/regressions/ (each made libmad read behind the end of
# its buffer before the fixes; fuzzing the decoding loop found them), then
# the streams given, as the frame source decodes them. Any read or write
# outside libmad's buffers, and any undefined operation, stops it with a
# report.
#
#   check-libmad-fixes.sh BUILD_DIR [STREAM...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
shift

sanitizers="-fsanitize=address,undefined -fno-sanitize=bounds -fno-sanitize-recover=all"
CC=gcc CFLAGS="-O1 -g -fno-omit-frame-pointer $sanitizers" "$root/scripts/build-libmad.sh" "$out/libmad" >&2
gcc -std=c99 -O1 -g -fno-omit-frame-pointer $sanitizers -I "$out/libmad/include" \
  "$root/third_party/libmad/decode_check.c" "$out/libmad/lib/libmad.a" -o "$out/decode_check"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 "$out/decode_check" "$root"/third_party/libmad/regressions/* "$@"
