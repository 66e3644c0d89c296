#!/usr/bin/env bash
# How close the bandwidth that `quelvane cutoff` estimates comes to the
# lowpass that lame was told to apply: eight kinds of material from the
# project's signal generator, each encoded at 320 kbps with --lowpass 11 to
# 20 kHz and with no lowpass at all, then analysed in one batch. Prints a
# Markdown table of the estimates and the errors.
#
#   bench/estimate_accuracy.sh [BUILD_DIR]     (default: build)
#
# Needs lame and a configured build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")  # relative to the project root, or absolute
cmake --build "$build" --target quelvane_cli make_signal > /dev/null
tool="$build/cli/quelvane"
signal="$build/tests/fixtures/make_signal"

kinds=(noise pink brown tones music gaps muffled sweep)
settings=(11 12 13 14 15 16 17 18 19 20 none)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mp3"

for kind in "${kinds[@]}"; do
  "$signal" "$kind" 44100 2 12 "$work/$kind.wav"
done
# --resample 44.1 keeps lame from lowering the sampling rate for the low
# settings; -b 320 leaves the lowpass as the only limit on the highs.
for kind in "${kinds[@]}"; do
  for setting in "${settings[@]}"; do
    lowpass=$setting
    [ "$setting" = none ] && lowpass=-1
    echo "$kind $setting $lowpass"
  done
done | xargs -P "$(nproc)" -n 3 sh -c \
  'lame --quiet --noreplaygain -b 320 --resample 44.1 --lowpass "$3" "$0/$1.wav" "$0/mp3/$1_$2.mp3"' "$work"

"$tool" cutoff --csv --quiet "$work/mp3" > "$work/results.csv"

awk -F, -v kinds="${kinds[*]}" -v settings="${settings[*]}" '
  NR == 1 { for (i = 1; i <= NF; ++i) column[$i] = i; next }
  {
    name = $column["file"]; sub(/.*\//, "", name); sub(/\.mp3$/, "", name)
    split(name, part, "_")
    estimate[part[1], part[2]] = $column["bandwidth_hz"]
    verdict[part[1], part[2]] = $column["verdict"]
  }
  END {
    n = split(kinds, kind, " "); m = split(settings, setting, " ")
    printf "| material |"; for (j = 1; j <= m; ++j) printf " %s |", setting[j]
    printf " mean abs. error | largest error |\n|---|"; for (j = 1; j <= m + 2; ++j) printf "---|"; printf "\n"
    for (i = 1; i <= n; ++i) {
      printf "| %s |", kind[i]; sum = 0; count = 0; worst = 0
      for (j = 1; j <= m; ++j) {
        e = estimate[kind[i], setting[j]]
        if (setting[j] == "none") { printf " %.1f %s |", e / 1000, verdict[kind[i], setting[j]]; continue }
        error = e - setting[j] * 1000
        printf " %.1f |", e / 1000
        sum += error < 0 ? -error : error; ++count
        if ((error < 0 ? -error : error) > (worst < 0 ? -worst : worst)) worst = error
      }
      printf " %.2f kHz | %+.2f kHz |\n", sum / count / 1000, worst / 1000
    }
  }' "$work/results.csv"
