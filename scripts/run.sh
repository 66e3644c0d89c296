#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tool on the bundled sample:
# its cut-off report, and its spectrogram written to build/sample.jpg.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build shows its progress: a fresh machine spends a few minutes here.
scripts/build.sh
echo
build/cli/quelvane cutoff samples/sample.mp3
build/cli/quelvane picture samples/sample.mp3 -o build/sample.png --force
echo "spectrogram: build/sample.png"
