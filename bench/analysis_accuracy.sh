#!/usr/bin/env bash
# How close the bandwidth that the analysis engine finds comes to the
# lowpass that lame was told to apply: the material and settings of
# bench/estimate_accuracy.sh (eight kinds of material from the project's
# signal generator, 12 s each, lame at 320 kbps with --lowpass 11 to 20 kHz
# and with none), decoded by ffmpeg and fed to bench/analysis_driver. Then
# MPEG-2 Layer III at 24 kHz (576-sample granules) lowpassed at 5 to 10 kHz.
# Prints Markdown tables of the estimates and the errors; "top" marks a file
# without lowpass read as reaching the Nyquist frequency.
#
#   bench/analysis_accuracy.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cmake --build "$build" --target analysis_driver make_signal > /dev/null
driver="$build/bench/analysis_driver"
signal="$build/tests/fixtures/make_signal"

kinds=(noise pink brown tones music gaps muffled sweep)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

table() {  # rate lame-options settings...
  local rate=$1 options=$2
  shift 2
  local settings=("$@")
  printf "| material |"; for s in "${settings[@]}"; do printf " %s |" "$s"; done
  printf " mean abs. error | largest error |\n|---|"; for _ in "${settings[@]}" 1 2; do printf -- "---|"; done; printf "\n"
  for kind in "${kinds[@]}"; do
    "$signal" "$kind" "$rate" 2 12 "$work/$kind.wav"
    local row="| $kind |" sum=0 count=0 worst=0
    for s in "${settings[@]}"; do
      local lowpass=$s
      [ "$s" = none ] && lowpass=-1
      # shellcheck disable=SC2086
      lame --quiet --noreplaygain $options --lowpass "$lowpass" "$work/$kind.wav" "$work/x.mp3"
      read -r hz _ _ _ verdict < <(ffmpeg -nostdin -v error -i "$work/x.mp3" -f f32le - | "$driver" "$rate" 2)
      if [ "$s" = none ]; then
        row+=" $(awk -v h="$hz" -v r="$rate" 'BEGIN { word = "short of the top"; if (h >= r / 2 - 100) word = "top"; printf "%.1f %s", h / 1000, word }') |"
        continue
      fi
      row+=" $(awk -v h="$hz" 'BEGIN { printf "%.1f", h / 1000 }') |"
      read -r sum count worst < <(awk -v h="$hz" -v s="$s" -v sum="$sum" -v count="$count" -v worst="$worst" \
        'BEGIN { e = h - s * 1000; a = e; if (a < 0) a = -a; w = worst; if (w < 0) w = -w; if (a > w) worst = e; print sum + a, count + 1, worst }')
    done
    row+=" $(awk -v sum="$sum" -v count="$count" -v worst="$worst" 'BEGIN { printf "%.2f kHz | %+.2f kHz |", sum / count / 1000, worst / 1000 }')"
    echo "$row"
  done
}

echo "MPEG-1 Layer III, 44.1 kHz, 320 kbps:"
table 44100 "-b 320 --resample 44.1" 11 12 13 14 15 16 17 18 19 20 none
echo
echo "MPEG-2 Layer III, 24 kHz, 64 kbps:"
table 24000 "-b 64 --resample 24" 5 6 7 8 9 10 none
