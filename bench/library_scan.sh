#!/usr/bin/env bash
# The library database's point: a second scan of an unchanged library reads
# only the files' sizes and times. Makes a 1,000-file library by copying
# the test fixtures under many names (in 20 folders), then times with
# hyperfine the first scan (a new database each run) and a scan of the
# same, unchanged library.
#
#   bench/library_scan.sh [BUILD_DIR]     (default: build; FILES=N, JOBS=N, RUNS=N)
#
# Needs hyperfine and a build directory whose fixtures are made (ctest -R make_fixtures).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cmake --build "$build" --target quelvane_cli > /dev/null
tool="$build/cli/quelvane"
fixtures="$build/fixtures"
files=${FILES:-1000}
jobs=${JOBS:-2}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=("$fixtures"/noise44_lp16.mp3 "$fixtures"/music44_lp17.mp3 "$fixtures"/noise44_full.mp3
         "$fixtures"/tones44_lp14.mp3 "$fixtures"/noise22_mpeg2.mp3)
for ((i = 0; i < files; ++i)); do
  folder="$work/library/folder$((i % 20))"
  mkdir -p "$folder"
  cp "${sources[i % ${#sources[@]}]}" "$folder/track$i.mp3"
done
echo "library: $files files, $(du -sh "$work/library" | cut -f1)"

hyperfine --runs "${RUNS_FIRST:-2}" --export-csv "$work/first.csv" \
  --prepare "rm -f $work/first.sqlite*" \
  -n "first scan" "$tool scan --quiet --jobs $jobs $work/library --db $work/first.sqlite" > /dev/null
# The last first scan's database is the library as it stands.
hyperfine --warmup 1 --runs "${RUNS:-10}" --export-csv "$work/again.csv" \
  -n "unchanged" "$tool scan --quiet --jobs $jobs $work/library --db $work/first.sqlite" > /dev/null

first=$(awk -F, 'NR == 2 { print $4 }' "$work/first.csv")
again=$(awk -F, 'NR == 2 { print $4 }' "$work/again.csv")
echo "database: $(du -h "$work/first.sqlite" | cut -f1)"
awk -v first="$first" -v again="$again" 'BEGIN {
  printf "first scan: median %.3f s\nunchanged:  median %.3f s (%.2f%% of the first)\n", first, again, 100 * again / first }'
