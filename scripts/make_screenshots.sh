#!/usr/bin/env bash
# Makes the README's screenshots: the readable picture of four files made
# from the project's signal generator, one of each kind the tool tells
# apart from a genuine file:
#   genuine.flac              15 s of music-like material, 44.1 kHz 16-bit
#   transcode-of-128k.flac    the same, encoded by lame at 128 kbps and decoded
#   upsampled-96k.flac        the same, resampled by sox to 96 kHz 24-bit
#   partly-lossy.flac         the 128 kbps decode for the first 5 s, then the
#                             genuine material
#
#   scripts/make_screenshots.sh [BUILD_DIR [OUT_DIR]]   (default: build docs/screenshots)
#
# Writes OUT_DIR/NAME.png for each (900 x 360 plot pixels, about 1,100 x 520
# in all) and prints the verdict line of each. Needs lame, flac, sox and
# ffmpeg; the same encoders give the same pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=${2:-docs/screenshots}
cmake --build "$build" --target quelvane_cli make_signal > /dev/null
tool="$build/cli/quelvane"
signal="$build/tests/fixtures/make_signal"
mkdir -p "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$signal" music 44100 2 15 "$work/music.wav"
flac --silent --force -o "$work/genuine.flac" "$work/music.wav"
lame --quiet --noreplaygain -b 128 "$work/music.wav" "$work/music-128k.mp3"
# ffmpeg drops the encoder's delay and padding (LAME tag), so the decode
# lines up with the original; no metadata chunk, which flac would warn about.
ffmpeg -nostdin -loglevel error -i "$work/music-128k.mp3" -fflags +bitexact -map_metadata -1 -c:a pcm_s16le \
  -y "$work/decoded.wav"
flac --silent --force -o "$work/transcode-of-128k.flac" "$work/decoded.wav"
sox "$work/music.wav" -b 24 "$work/upsampled-96k.flac" rate -v 96000
sox "$work/decoded.wav" "$work/lossy-head.wav" trim 0 5
sox "$work/music.wav" "$work/genuine-tail.wav" trim 5
sox "$work/lossy-head.wav" "$work/genuine-tail.wav" "$work/partly-lossy.flac"

for name in genuine transcode-of-128k upsampled-96k partly-lossy; do
  "$tool" picture --quiet "$work/$name.flac" -o "$out/$name.png" --force --width 900 --height 360 > "$work/$name.txt"
  printf '%-22s %7d bytes  %s\n' "$name.png" "$(stat -c %s "$out/$name.png")" "$(sed 's/^.* -> [^ ]* //' "$work/$name.txt")"
done
