#!/usr/bin/env bash
# Runs host_check under Wine on a fresh scratch folder. With a drive letter,
# that drive's root is made the scratch folder's "drive" subfolder first.
#
#   run_host_check.sh host_check.exe FIXTURE_DIR SCRATCH_DIR [DRIVE]
set -euo pipefail
exe=$1
fixtures=$(realpath "$2")
scratch=$(realpath -m "$3")
drive=${4:-}

rm -rf "$scratch"
mkdir -p "$scratch/drive"
if [ -n "$drive" ]; then
  letter=$(echo "$drive" | tr '[:upper:]' '[:lower:]')
  ln -sfn "$scratch/drive" "${WINEPREFIX:?}/dosdevices/$letter:"
fi

# Wine's drive Z: is the root of the Linux file system.
. "$(dirname "$0")/wine_start.sh"
wine "$exe" "$(windows_path "$fixtures")" "$(windows_path "$scratch")" $drive
