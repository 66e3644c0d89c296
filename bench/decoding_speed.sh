#!/usr/bin/env bash
# How fast AudioDecoder turns a file into samples, against the programs that
# decode the same file and do nothing else:
#   - a FLAC file: decode_driver against `ffmpeg -i FILE -f null -`;
#   - an MP3 file: decode_driver (both channels as floats, and libmad's fixed
#     point of the first) against bare_decode (libmad, both channels).
# Both files hold MINUTES minutes (default 4) of the signal generator's music
# at 44.1 kHz. Prints hyperfine's medians and their ratios, the same for the
# CPU time (steadier on a busy machine), and the peak RSS
# of decode_driver for that file and for one LONG_MINUTES long (default 20):
# memory stays flat with the length, since blocks are streamed.
#
#   bench/decoding_speed.sh [BUILD_DIR]     (default: build; RUNS=N for more runs)
#
# Needs hyperfine, ffmpeg, flac, lame, GNU time and a configured build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cmake --build "$build" --target decode_driver bare_decode make_signal > /dev/null
driver="$build/bench/decode_driver"
bare="$build/bench/bare_decode"
signal="$build/tests/fixtures/make_signal"
minutes=${MINUTES:-4}
long=${LONG_MINUTES:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$signal" music 44100 2 $((minutes * 60)) "$work/music.wav"
flac --silent --force -o "$work/music.flac" "$work/music.wav"
lame --quiet --noreplaygain -b 192 --resample 44.1 "$work/music.wav" "$work/music.mp3"

runs=${RUNS:-10}
median() {  # csv row -> median seconds
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}
cpu() {  # csv row -> mean user + system seconds, which other work on the machine does not stretch
  awk -F, -v row="$2" 'NR == row + 1 { print $5 + $6 }' "$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
hyperfine --warmup 1 --runs "$runs" --export-csv "$work/flac.csv" \
  -n "decode_driver flac" "$driver $work/music.flac" \
  -n "ffmpeg -f null" "ffmpeg -nostdin -loglevel error -i $work/music.flac -f null -" > /dev/null
hyperfine --warmup 1 --runs "$runs" --export-csv "$work/mp3.csv" \
  -n "decode_driver mp3" "$driver $work/music.mp3" \
  -n "bare_decode" "$bare $work/music.mp3" > /dev/null

ours=$(median "$work/flac.csv" 1)
theirs=$(median "$work/flac.csv" 2)
echo "FLAC, $minutes min: decode_driver $ours s, ffmpeg -f null $theirs s, ratio $(ratio "$ours" "$theirs")"
echo "  CPU time: $(cpu "$work/flac.csv" 1) s against $(cpu "$work/flac.csv" 2) s, ratio $(ratio "$(cpu "$work/flac.csv" 1)" "$(cpu "$work/flac.csv" 2)")"
ours=$(median "$work/mp3.csv" 1)
theirs=$(median "$work/mp3.csv" 2)
echo "MP3, $minutes min: decode_driver $ours s, bare_decode $theirs s, ratio $(ratio "$ours" "$theirs")"
echo "  CPU time: $(cpu "$work/mp3.csv" 1) s against $(cpu "$work/mp3.csv" 2) s, ratio $(ratio "$(cpu "$work/mp3.csv" 1)" "$(cpu "$work/mp3.csv" 2)")"

rss() { /usr/bin/time -f %M "$driver" "$1" 2>&1 >/dev/null | tail -1; }
echo "peak RSS, FLAC of $minutes min: $(rss "$work/music.flac") KB"
rm -f "$work/music.wav"
"$signal" music 44100 2 $((long * 60)) "$work/long.wav"
flac --silent --force -o "$work/long.flac" "$work/long.wav"
rm -f "$work/long.wav"
echo "peak RSS, FLAC of $long min: $(rss "$work/long.flac") KB"
