#!/usr/bin/env bash
# How the throughput of a batch grows with --jobs: 20 files of one minute
# each, made with the project's signal generator and lame, analysed by
# `quelvane cutoff` with one job and with two. Prints hyperfine's medians and
# their ratio, which should be 1.8 or more on a machine with two free cores.
# Other work on the machine lowers it: where the kernel groups processes by
# session (autogroup), a busy neighbour takes as much of the cores from two
# jobs as from one.
#
#   bench/batch_scaling.sh [BUILD_DIR]     (default: build; RUNS=N for more runs)
#
# Needs hyperfine, lame and a configured build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")  # relative to the project root, or absolute
cmake --build "$build" --target quelvane_cli make_signal > /dev/null
tool="$build/cli/quelvane"
signal="$build/tests/fixtures/make_signal"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/inputs.sh
make_batch "$signal" "$work"

hyperfine --warmup 1 --runs "${RUNS:-15}" --export-csv "$work/times.csv" \
  -n "jobs 1" "$tool cutoff --quiet --jobs 1 $work/batch" \
  -n "jobs 2" "$tool cutoff --quiet --jobs 2 $work/batch" > "$work/hyperfine.txt"

awk -F, '
  NR > 1 { median[NR - 1] = $4; name[NR - 1] = $1 }
  END {
    for (i = 1; i <= 2; ++i) printf "%s: median %.3f s\n", name[i], median[i]
    printf "throughput with 2 jobs: %.2f x that of 1 job\n", median[1] / median[2]
  }' "$work/times.csv"
