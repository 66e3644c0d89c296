#!/usr/bin/env bash
# How fast both exports are next to decoding alone, and next to two other
# spectrogram tools, on a 4-minute 320 kbps joint-stereo MP3 of music-like
# material that the script makes itself (the project's signal generator and
# lame, so the same file on every machine with the same encoder).
#
#   bench/run_bench.sh [BUILD_DIR]     (default: build)
#
# Times side by side with hyperfine: (1) bare_decode, a bare libmad loop that
# reads, decodes and synthesises every frame and nothing else, the baseline;
# (2) Quelvane and (3) DarwFreqPicture through the drivers in bench/; (4)
# sox's spectrogram; (5) ffmpeg's showspectrumpic; and (6) the bare loop
# synthesising the first channel alone, the floor under any analysis of it.
# Prints each median, its ratio to (1) and each peak RSS (median of
# RSS_RUNS runs), then the instruction counts of (1), (2), (3) and (6) under
# callgrind on a 30-second file, per frame, and where the instructions of (2)
# and (3) go, then the micro-benchmarks.
#
# Needs a configured build directory, lame, hyperfine, sox with MP3 support,
# ffmpeg, valgrind and GNU time (QUELVANE_BENCH_DEPS=1 scripts/setup.sh).
# ROUNDS (default 25), RUNS per round (1), WARMUP (1) and RSS_RUNS (5) tune
# it; the input files are kept in BUILD_DIR/bench-input and made again only
# when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-1}
rounds=${ROUNDS:-25}
warmup=${WARMUP:-1}
rssRuns=${RSS_RUNS:-5}

for tool in lame hyperfine sox ffmpeg valgrind callgrind_annotate /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "run_bench.sh: $tool is missing (QUELVANE_BENCH_DEPS=1 scripts/setup.sh)" >&2; exit 1; }
done
sox -h 2>&1 | grep -w mp3 > /dev/null || { echo "run_bench.sh: sox cannot read MP3 (package libsox-fmt-mp3)" >&2; exit 1; }

cmake --build "$build" --target bare_decode cutoff_driver picture_driver make_signal micro_benchmarks > /dev/null
bench="$(pwd)/$build/bench"
signal="$(pwd)/$build/tests/fixtures/make_signal"

input="$(pwd)/$build/bench-input"
mkdir -p "$input"
. bench/inputs.sh
make_music "$signal" 240 "$input/music-240s.mp3"
make_music "$signal" 30 "$input/music-30s.mp3"
long="$input/music-240s.mp3"
short="$input/music-30s.mp3"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=("bare libmad loop" "Quelvane" "DarwFreqPicture (JPEG)" "sox spectrogram" "ffmpeg showspectrumpic"
  "bare loop first channel")
commands=(
  "$bench/bare_decode $long"
  "$bench/cutoff_driver $long"
  "$bench/picture_driver $long $work/quelvane.jpg"
  "sox $long -n spectrogram -o $work/sox.png"
  "ffmpeg -nostdin -y -loglevel error -i $long -lavfi showspectrumpic=s=1024x512 $work/ffmpeg.png"
  "$bench/bare_decode --first-channel $long"
)

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "input:   $(basename "$long"), $(stat -c %s "$long") bytes; $("$bench/bare_decode" "$long")"
echo

# ROUNDS rounds of RUNS runs of every command, one command after the other
# in each round, so that a change in the load of the machine weighs on all
# of them alike; each figure below is the median over the rounds of the
# round's median (or ratio of medians).
for round in $(seq "$rounds"); do
  hyperfineArgs=(-N --warmup "$warmup" --runs "$runs" --export-csv "$work/times.$round.csv" --style none)
  for i in "${!names[@]}"; do hyperfineArgs+=(-n "${names[$i]}" "${commands[$i]}"); done
  hyperfine "${hyperfineArgs[@]}" > /dev/null 2>&1
done

# Peak RSS in KB, the median of rssRuns runs of each command, on the long
# file and (for the first three) on the short one: what grows with the
# length of the file shows between the two.
peakRss() {  # command... -> KB
  for _ in $(seq "$rssRuns"); do
    /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null
    cat "$work/rss"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
for i in "${!commands[@]}"; do
  # shellcheck disable=SC2086
  peakRss ${commands[$i]} > "$work/rss.$i"
  shortCommand=${commands[$i]/$long/$short}
  if [ "$i" -lt 3 ] || [ "$i" -eq 5 ]; then
    # shellcheck disable=SC2086
    peakRss $shortCommand > "$work/rss30.$i"
  else
    echo "-" > "$work/rss30.$i"
  fi
done

# hyperfine's CSV: command, mean, stddev, median, user, system, min, max.
middle() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "wall-clock medians of $runs runs, median of $rounds rounds; CPU time is user + system, mean of the runs"
printf '%-24s %9s %8s %8s %8s %12s %12s\n' "command" "median s" "ratio" "CPU s" "ratio" "RSS KB" "RSS KB 30 s"
for i in "${!names[@]}"; do
  for round in $(seq "$rounds"); do
    awk -F, -v row="$i" 'NR == 2 { median0 = $4; cpu0 = $5 + $6 }
      NR == row + 2 { print $4, $4 / median0, $5 + $6, ($5 + $6) / cpu0 }' "$work/times.$round.csv"
  done > "$work/rounds.$i"
  printf '%-24s %9.3f %7.3fx %8.3f %7.3fx %12s %12s\n' "${names[$i]}" \
    "$(awk '{ print $1 }' "$work/rounds.$i" | middle)" "$(awk '{ print $2 }' "$work/rounds.$i" | middle)" \
    "$(awk '{ print $3 }' "$work/rounds.$i" | middle)" "$(awk '{ print $4 }' "$work/rounds.$i" | middle)" \
    "$(cat "$work/rss.$i")" "$(cat "$work/rss30.$i")"
done
: > "$work/empty.mp3"
echo "Quelvane on an empty file, the libraries it loads alone: $(peakRss "$bench/cutoff_driver" "$work/empty.mp3") KB"

# Instruction counts: the figure that no other load on the machine moves;
# and the misses of callgrind's model of the first-level data cache (the
# size of this processor's), which show how much of its working set each
# frame pushes out.
echo
echo "callgrind on $(basename "$short"):"
printf '%-26s %16s %8s %16s %16s\n' "command" "instructions" "frames" "per frame" "D1 misses/frame"
frames=$("$bench/bare_decode" "$short" | awk '{ print $1 }')
for i in 0 1 2 5; do
  cgCommand=${commands[$i]/$long/$short}
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --cache-sim=yes --callgrind-out-file="$work/cg.$i" $cgCommand > /dev/null 2>&1
  # events: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw
  awk -v name="${names[$i]}" -v frames="$frames" '/^(summary|totals):/ { total = $2; d1 = $6 + $7 }
    END { printf "%-26s %16d %8d %16.0f %16.0f\n", name, total, frames, total / frames, d1 / frames }' "$work/cg.$i"
done
callgrind_annotate "$work/cg.0" 2> /dev/null | awk '/^D1 cache:/ { print "(first-level data cache of the model: " $3 " bytes, " $7 ")" }'

# The function list of callgrind_annotate, grouped by what the code does.
for i in 1 2; do
  echo
  echo "where the instructions of ${names[$i]} go (callgrind, exclusive):"
  callgrind_annotate --show=Ir "$work/cg.$i" 2> /dev/null > "$work/annotate.$i"
  awk '/file:function/ { list = 1; getline; next }
       list && NF == 0 { list = 0; ended = 1 }
       list && !ended { print }' "$work/annotate.$i" > "$work/functions.$i"
  awk -v total="$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }' "$work/annotate.$i")" '
    {
      ir = $1; gsub(",", "", ir)
      where = "other libraries (cairo, fontconfig, ...)"
      # libmad by its file, or by its functions where the vector code is
      # filed under the intrinsics headers of the compiler.
      if ($0 ~ /libmad|:(synth_|III_|mad_|fastsdct|sdctII|dctIV|imdct|I_sample|II_samples|dct32)/)
        where = "libmad: decoding and synthesis"
      else if ($0 ~ /SpectrumTransform|Run(First|Middle|Last)Stage|Butterfly/) where = "transform (src/fft)"
      else if ($0 ~ /LevelsFromImaginary|LevelsIn|ComputeFrameSpectrum/) where = "levels and mean (src/frames)"
      else if ($0 ~ /FrameSource/) where = "frame source (src/frames)"
      else if ($0 ~ /ColourColumn|SmoothAndPack/) where = "column colouring"
      else if ($0 ~ /libjpeg/) where = "JPEG encoding (libjpeg)"
      else if ($0 ~ /CopyRows|CopyColumnRows/) where = "rows gathered for the JPEG encoder"
      else if ($0 ~ /libquelvane/) where = "rest of libquelvane"
      else if ($0 ~ /libc\.so|libm\.so|ld-linux|libstdc/) where = "C and C++ libraries, loader"
      sum[where] += ir
    }
    END { for (w in sum) printf "%8.2f%%  %s\n", 100 * sum[w] / total, w }' "$work/functions.$i" | sort -rn
  echo "  top functions:"
  head -8 "$work/functions.$i" | sed -e 's/ \[[^]]*\]$//' -e 's/([^()]*)//g' -e 's/^/  /' | cut -c1-110
done

echo
echo "micro-benchmarks (Google Benchmark, median of 5):"
"$bench/micro_benchmarks" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2> /dev/null |
  awk '/_median/ { printf "  %-44s %10s %s\n", $1, $4, $5 }'
