#!/usr/bin/env bash
# How fast the tool is next to decoding alone, and how much memory it takes
# for a short and a long file.
#
#   bench/tool_speed.sh [BUILD_DIR]     (default: build)
#
# Inputs, made by the script (the project's signal generator, lame, flac,
# ffmpeg) and kept in BUILD_DIR/bench-input:
#   - music-240s.mp3: 4 minutes of music-like material, 320 kbps joint
#     stereo, as bench/run_bench.sh makes it; music-30s.mp3 the same, 30 s;
#   - music-240s.flac: the same 4 minutes, 44.1 kHz 16-bit;
#   - tone-192k-240s.flac and tone-192k-LONGs.flac: a 1 kHz tone, 192 kHz
#     24-bit stereo (ffmpeg's 16-bit sine source in a 24-bit FLAC), 4 minutes
#     and LONG_SECONDS (default 7200, two hours): cheap to make and to store
#     (12 MB a minute), as long as one likes.
#
# Times with hyperfine, in ROUNDS rounds (default 15) of one run of every
# command after the other, so that a change in the machine's load weighs on
# all of them alike; each figure is the median over the rounds, each ratio
# the median of the rounds' ratios to the baseline of its group:
#   MP3:     bare_decode (libmad, both channels synthesised)  <- baseline
#            quelvane cutoff --json          target <= 1.2
#            quelvane picture -o X.png       target <= 1.3
#            sox spectrogram, ffmpeg showspectrumpic (for reference)
#            quelvane picture --jpeg         (what the PNG encoding costs)
#            quelvane --version              (what starting the tool costs:
#                                            loading its shared libraries)
#   FLAC:    ffmpeg -i FILE -f null -        <- baseline
#            quelvane cutoff --json          target <= 1.3
# Then the peak RSS (GNU time, median of RSS_RUNS runs, default 3; one run on
# the long file) of cutoff and picture on every input; then --jobs 1 against
# --jobs 2 over 20 one-minute MP3s (JOB_ROUNDS rounds, default 8); then,
# unless PROFILE=0, the instructions of bare_decode, cutoff and picture on
# the 30-second MP3 under callgrind and where those of the tool go.
#
# Needs a configured build directory, lame, flac, ffmpeg, sox with MP3
# support, hyperfine, valgrind and GNU time (QUELVANE_BENCH_DEPS=1
# scripts/setup.sh). The long file takes about 1.5 GB in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
rounds=${ROUNDS:-15}
jobRounds=${JOB_ROUNDS:-8}
rssRuns=${RSS_RUNS:-3}
longSeconds=${LONG_SECONDS:-7200}
profile=${PROFILE:-1}

for tool in lame flac ffmpeg sox hyperfine /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "tool_speed.sh: $tool is missing (QUELVANE_BENCH_DEPS=1 scripts/setup.sh)" >&2; exit 1; }
done
if [ "$profile" = 1 ]; then
  command -v valgrind > /dev/null || { echo "tool_speed.sh: valgrind is missing (or PROFILE=0)" >&2; exit 1; }
fi
sox -h 2>&1 | grep -w mp3 > /dev/null || { echo "tool_speed.sh: sox cannot read MP3 (package libsox-fmt-mp3)" >&2; exit 1; }

cmake --build "$build" --target quelvane_cli bare_decode make_signal > /dev/null
tool="$build/cli/quelvane"
bare="$build/bench/bare_decode"
signal="$build/tests/fixtures/make_signal"

input="$build/bench-input"
mkdir -p "$input"
. bench/inputs.sh
make_tone() {  # seconds name
  [ -f "$input/$2" ] && return
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=1000:sample_rate=192000:duration=$1" \
    -ac 2 -sample_fmt s32 -c:a flac -f flac -y "$input/$2.tmp"
  mv "$input/$2.tmp" "$input/$2"
}
make_music "$signal" 240 "$input/music-240s.mp3"
make_music "$signal" 30 "$input/music-30s.mp3"
make_music "$signal" 240 "$input/music-240s.flac"
make_tone 240 tone-192k-240s.flac
make_tone "$longSeconds" "tone-192k-${longSeconds}s.flac"
mp3="$input/music-240s.mp3"
short="$input/music-30s.mp3"
flac="$input/music-240s.flac"
tone="$input/tone-192k-240s.flac"
longTone="$input/tone-192k-${longSeconds}s.flac"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=("bare libmad loop (MP3)" "quelvane cutoff (MP3)" "quelvane picture (MP3)" "sox spectrogram (MP3)"
  "ffmpeg showspectrumpic (MP3)" "ffmpeg -f null (FLAC)" "quelvane cutoff (FLAC)" "quelvane picture --jpeg (MP3)"
  "quelvane --version")
baselines=(0 0 0 0 0 5 5 0 0)
commands=(
  "$bare $mp3"
  "$tool cutoff --quiet --json $mp3"
  "$tool picture --quiet $mp3 -o $work/quelvane.png --force"
  "sox $mp3 -n spectrogram -o $work/sox.png"
  "ffmpeg -nostdin -y -loglevel error -i $mp3 -lavfi showspectrumpic=s=1024x512 $work/ffmpeg.png"
  "ffmpeg -nostdin -loglevel quiet -i $flac -f null -"
  "$tool cutoff --quiet --json $flac"
  "$tool picture --quiet $mp3 -o $work/quelvane.jpg --force"
  "$tool --version"
)

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "inputs:  $(basename "$mp3") $(stat -c %s "$mp3") bytes ($("$bare" "$mp3")); $(basename "$flac") $(stat -c %s "$flac") bytes"
echo "load average before: $(load)"
echo

# One round of warm-up (page cache, fontconfig's cache), then the rounds.
for round in $(seq 0 "$rounds"); do
  hyperfineArgs=(-N --runs 1 --export-csv "$work/times.$round.csv" --style none)
  for i in "${!names[@]}"; do hyperfineArgs+=(-n "${names[$i]}" "${commands[$i]}"); done
  hyperfine "${hyperfineArgs[@]}" > /dev/null 2>&1
done
echo "load average after the timings: $(load)"

# hyperfine's CSV: command, mean, stddev, median, user, system, min, max.
middle() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo
echo "wall-clock seconds, median of $rounds rounds; ratio: median of the rounds' ratios to the group's baseline"
echo "(CPU: user + system, which other work on the machine stretches less)"
printf '%-30s %9s %8s %8s %8s\n' "command" "median s" "ratio" "CPU s" "ratio"
for i in "${!names[@]}"; do
  for round in $(seq "$rounds"); do
    awk -F, -v row="$i" -v base="${baselines[$i]}" 'NR == base + 2 { median0 = $4; cpu0 = $5 + $6 }
      NR == row + 2 { print $4, $4 / median0, $5 + $6, ($5 + $6) / cpu0 }' "$work/times.$round.csv"
  done > "$work/rounds.$i"
  printf '%-30s %9.3f %7.3fx %8.3f %7.3fx\n' "${names[$i]}" \
    "$(awk '{ print $1 }' "$work/rounds.$i" | middle)" "$(awk '{ print $2 }' "$work/rounds.$i" | middle)" \
    "$(awk '{ print $3 }' "$work/rounds.$i" | middle)" "$(awk '{ print $4 }' "$work/rounds.$i" | middle)"
done
echo "every round's ratio of cutoff (MP3), picture (MP3), cutoff (FLAC):"
for i in 1 2 6; do printf '  %-28s %s\n' "${names[$i]}" "$(awk '{ printf "%.2f ", $2 }' "$work/rounds.$i")"; done

# Peak RSS in KB: the median of rssRuns runs (one on the long file).
peakRss() {  # runs command... -> KB
  local runs=$1
  shift
  for _ in $(seq "$runs"); do
    /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null 2> /dev/null || true
    tail -1 "$work/rss"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
echo
echo "peak RSS (GNU time), KB:"
printf '%-44s %12s %12s %10s\n' "input" "cutoff" "picture" "size MB"
for file in "$short" "$mp3" "$flac" "$tone" "$longTone"; do
  runs=$rssRuns
  [ "$file" = "$longTone" ] && runs=1
  start=$(date +%s)
  printf '%-44s %12s %12s %10s' "$(basename "$file")" \
    "$(peakRss "$runs" "$tool" cutoff --quiet --json "$file")" \
    "$(peakRss "$runs" "$tool" picture --quiet "$file" -o "$work/rss.png" --force)" \
    "$(( $(stat -c %s "$file") / 1000000 ))"
  [ "$file" = "$longTone" ] && printf '   (%d s for both)' $(( $(date +%s) - start ))
  echo
done
echo "bare libmad loop on $(basename "$mp3"): $(peakRss "$rssRuns" "$bare" "$mp3") KB;" \
  "ffmpeg -f null on $(basename "$flac"): $(peakRss "$rssRuns" ffmpeg -nostdin -loglevel quiet -i "$flac" -f null -) KB"

# --jobs: twenty copies of one minute, so that neither job waits for the
# other at the end.
make_batch "$signal" "$work"
for round in $(seq 0 "$jobRounds"); do
  hyperfine -N --runs 1 --export-csv "$work/jobs.$round.csv" --style none \
    -n "jobs 1" "$tool cutoff --quiet --json --jobs 1 $work/batch" \
    -n "jobs 2" "$tool cutoff --quiet --json --jobs 2 $work/batch" > /dev/null 2>&1
done
for round in $(seq "$jobRounds"); do
  awk -F, 'NR == 2 { one = $4 } NR == 3 { print one, $4, one / $4 }' "$work/jobs.$round.csv"
done > "$work/jobs"
echo
echo "--jobs over 20 one-minute MP3s, median of $jobRounds rounds (load average now $(load)):"
echo "  --jobs 1 $(awk '{ print $1 }' "$work/jobs" | middle | xargs printf '%.3f') s," \
  "--jobs 2 $(awk '{ print $2 }' "$work/jobs" | middle | xargs printf '%.3f') s," \
  "throughput ratio $(awk '{ print $3 }' "$work/jobs" | middle | xargs printf '%.2f')" \
  "(rounds: $(awk '{ printf "%.2f ", $3 }' "$work/jobs"))"

[ "$profile" = 1 ] || exit 0
# Instructions, which no other load on the machine moves, on the 30-second
# file; and where those of the tool go, grouped by what the code does.
echo
echo "callgrind on $(basename "$short"):"
cgNames=("bare libmad loop" "quelvane cutoff" "quelvane picture")
cgCommands=("$bare $short" "$tool cutoff --quiet --json $short" "$tool picture --quiet $short -o $work/cg.png --force")
for i in "${!cgNames[@]}"; do
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.$i" ${cgCommands[$i]} > /dev/null 2>&1
  awk -v name="${cgNames[$i]}" '/^(summary|totals):/ { total = $2 } END { printf "  %-20s %16d\n", name, total }' "$work/cg.$i"
done
# Inclusive costs of the parts (the system's libraries carry no symbols, so
# their own functions are counted under the tool's functions that call them).
parts='_dl_start|mad_frame_decode|mad_synth_frame|AudioDecoder::State::nextMpeg|AudioAnalysis::add|CutoffAccumulator::add|WindowTransform::powerSpectrum|AudioAnalysis::State::processWindow|AddSpectrum|PowerToDb|DrawReadablePicture|WritePictureFileNamed|png_write_row|FcInitLoadConfigAndFonts'
for i in 1 2; do
  echo
  echo "where the instructions of ${cgNames[$i]} go (inclusive, in % of the program's):"
  callgrind_annotate --inclusive=yes --show=Ir "$work/cg.$i" 2> /dev/null |
    grep -E "^ *[0-9,]+ \( *[0-9.]+%\)  [^ <>=*]" | grep -E "$parts" | grep -v "^ *[0-9,]* ( *[0-9.]*%)  \*" |
    sed -e 's/ \[[^]]*\]$//' -e 's/([^()]*)//g' |
    awk -v total="$(awk '/^(summary|totals):/ { print $2 }' "$work/cg.$i")" '
      { ir = $1; gsub(",", "", ir); name = $2; sub(/^[^:]*:/, "", name) }
      !seen[name]++ { printf "  %15s %6.2f%%  %s\n", $1, 100 * ir / total, name }' | cut -c1-120
done
