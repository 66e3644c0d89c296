#!/usr/bin/env bash
# Runs call_sequence under Wine in its own folder, beside the stand-in
# gdiplus.dll, with an output folder that exists.
#
#   run_call_sequence.sh call_sequence.exe FIXTURE_DIR OUT_DIR first|later
set -euo pipefail
exe=$(realpath "$1")
fixtures=$(realpath "$2")
out=$(realpath -m "$3")
mkdir -p "$out"
. "$(dirname "$0")/wine_start.sh"
cd "$(dirname "$exe")"
wine "$exe" "$(windows_path "$fixtures")" "$(windows_path "$out")" "$4"
