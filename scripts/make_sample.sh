#!/usr/bin/env bash
# Makes samples/sample.mp3: eight seconds of synthetic music-like material,
# encoded at 320 kbps from a source that was band-limited to 16 kHz, the way
# a transcode of a 128 kbps file looks. Needs a configured build/ for the
# signal generator, and lame.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target make_signal > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tests/fixtures/make_signal music 44100 2 8 "$work/music.wav"
lame --quiet --noreplaygain -b 320 --lowpass 16 --resample 44.1 --tt "quelvane sample" "$work/music.wav" samples/sample.mp3
