#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs each for SECONDS.
#
#   fuzz/run_fuzzers.sh SECONDS [TARGET...]
#
# Targets: quelvane picture output_path utf16 libmad_diff (all by default). New inputs
# go to build-fuzz/corpus/TARGET (kept between runs), findings to
# build-fuzz/findings/TARGET. Prints a line of figures per target and exits
# non-zero when any target found a crash, a leak, a timeout or ran out of
# memory. An input that shows a fault belongs in fuzz/regressions/TARGET
# once the fault is fixed: the tests replay that folder in every build.
# The project's libmad (scripts/build-libmad.sh, built by CMake's configure
# step with this build's compiler and flags) is instrumented like the rest,
# so the fuzzer sees the decoder's branches; libmad_diff compares it with
# Debian's libmad0 on every input.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run_fuzzers.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(quelvane picture output_path utf16 libmad_diff)

QUELVANE_FUZZ_DEPS=1 scripts/setup.sh
build=build-fuzz
flags="-O2 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
flags+=" -fsanitize-coverage-ignorelist=$PWD/fuzz/coverage_ignorelist.txt -fsanitize-ignorelist=$PWD/fuzz/sanitizer_ignorelist.txt"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="" \
  -DQUELVANE_FUZZ=ON -DQUELVANE_BUILD_TESTS=OFF -DQUELVANE_BUILD_BENCH=OFF -DQUELVANE_BUILD_CLI=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target $(printf '%s_fuzzer ' "${targets[@]}") > /dev/null

conformance=tests/data/conformance
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
summary=()
for target in "${targets[@]}"; do
  seeds=()
  options=(-timeout=10 -rss_limit_mb=4096 -print_final_stats=1)
  case $target in
    quelvane)
      seeds=(fuzz/corpus/audio)
      [ -d "$conformance" ] && seeds+=("$conformance")
      # Inputs longer than one 81,920-byte read reach the refill that keeps
      # the undecoded tail of a block.
      options+=(-dict=fuzz/mpeg.dict -max_len=98304) ;;
    picture)
      seeds=(fuzz/corpus/picture)
      options+=(-dict=fuzz/mpeg.dict -max_len=16384) ;;
    libmad_diff)
      seeds=(fuzz/corpus/audio third_party/libmad/regressions)
      [ -d "$conformance" ] && seeds+=("$conformance")
      options+=(-dict=fuzz/mpeg.dict -max_len=8192) ;;
    output_path) seeds=(fuzz/corpus/output_path); options+=(-max_len=2048) ;;
    utf16) seeds=(fuzz/corpus/utf16); options+=(-max_len=4096) ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
  [ -d "fuzz/regressions/$target" ] && seeds+=("fuzz/regressions/$target")
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"

  echo "fuzzing $target for $seconds s (log: $log)"
  set +e
  "$build/fuzz/${target}_fuzzer" "${options[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" > "$log" 2>&1
  exit_code=$?
  set -e

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  count() { find "$findings" -name "$1-*" | wc -l; }
  line="$target: ${runs:-0} runs, ${cov:-no coverage}, corpus $(find "$corpus" -type f | wc -l) inputs,"
  line+=" crashes $(count crash), leaks $(count leak), timeouts $(count timeout), out of memory $(count oom), exit $exit_code"
  summary+=("$line")
  if [ "$exit_code" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    status=1
    tail -40 "$log" >&2
  fi
done

printf '%s\n' "${summary[@]}"
exit $status
