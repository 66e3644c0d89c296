#!/usr/bin/env bash
# Builds and tests the project under a sanitizer or valgrind:
#
#   scripts/sanitize.sh asan      AddressSanitizer and UndefinedBehaviorSanitizer
#                                 (any error is fatal), every test, in build-asan/
#   scripts/sanitize.sh tsan      ThreadSanitizer, the tests of concurrent calls,
#                                 in build-tsan/
#   scripts/sanitize.sh memcheck  valgrind memcheck over a representative run
#                                 (the export, picture, reliability and fuzz
#                                 replay tests) of the plain build in build/
#
# Exits non-zero on any failed test or any sanitizer or valgrind report.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:?usage: scripts/sanitize.sh asan|tsan|memcheck}
root=$PWD
jobs=$(nproc)

configure_and_build() {  # build-dir flags [targets...]
  local dir=$1 flags=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DQUELVANE_BUILD_BENCH=OFF -DQUELVANE_BUILD_PYTHON=OFF > /dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j"$jobs" --target "$@"
  else
    cmake --build "$dir" -j"$jobs"
  fi
}

# The Python module is left out: an instrumented extension cannot be loaded
# into Debian's uninstrumented interpreter (the sanitizer's runtime must come
# first); the plain build tests it.
# Tests that cannot run under a sanitizer skip themselves when this is set
# (an address-space limit, memory measurements, a replaced allocator).
export QUELVANE_SANITIZER=$mode

case $mode in
  asan)
    scripts/setup.sh
    configure_and_build build-asan "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    # Whole allocation stacks, so that the one fontconfig leak is matched by
    # its function (scripts/lsan.supp).
    # The library handles a failed allocation, so allocations fail as they
    # would without the sanitizer instead of ending the test.
    export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:allocator_may_return_null=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cd build-asan
    # Two tests of the installed tool cannot run in a sanitized build: one
    # preloads an allocator shim into the tool (the sanitizer's runtime must
    # come first), the other links a host program without the sanitizer
    # against the sanitized library. The unsanitized run covers both.
    ctest --output-on-failure -j"$jobs" --timeout 1800 \
      -E 'InstalledTool\.(AFileThatFailsPartWayIsReportedAsIncomplete|TheLibraryHeaderAndManPageAreInstalledForHosts)'
    ;;
  tsan)
    scripts/setup.sh
    configure_and_build build-tsan "-fsanitize=thread -fno-omit-frame-pointer" \
      concurrent_calls_tests fft_tests make_signal
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    cd build-tsan
    ctest --output-on-failure -j"$jobs" --timeout 1800 -R 'Concurrent'
    ;;
  memcheck)
    QUELVANE_MEMCHECK_DEPS=1 scripts/setup.sh
    unset QUELVANE_SANITIZER
    cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" > /dev/null
    cmake --build build -j"$jobs"
    # The fixtures, made by their ctest step.
    (cd build && ctest -R make_fixtures > /dev/null)
    valgrind=(valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect
      --errors-for-leak-kinds=definite,indirect --track-origins=yes
      --suppressions="$root/scripts/valgrind.supp")
    status=0
    run() {  # name command...
      local name=$1
      shift
      echo "memcheck: $name"
      if ! "${valgrind[@]}" "$@" > "build/memcheck-$name.log" 2>&1; then
        status=1
        tail -60 "build/memcheck-$name.log" >&2
      fi
    }
    run export build/tests/entry/export_tests
    run picture_call build/tests/entry/picture_call_tests
    run reliability build/tests/reliability/reliability_tests \
      --gtest_filter='SaveFailure*:*SaveFailure*:*ChangingFile*:Fifo*:HugeTagHeader*'
    run concurrent build/tests/reliability/concurrent_calls_tests
    for target in quelvane:audio picture:picture output_path:output_path utf16:utf16; do
      inputs=("fuzz/corpus/${target#*:}")
      [ -d "fuzz/regressions/${target%%:*}" ] && inputs+=("fuzz/regressions/${target%%:*}")
      run "replay_${target%%:*}" "build/tests/reliability/${target%%:*}_replay" "${inputs[@]}"
    done
    [ $status -eq 0 ] && echo "memcheck: no invalid access, no leak"
    exit $status
    ;;
  *)
    echo "usage: scripts/sanitize.sh asan|tsan|memcheck" >&2
    exit 2
    ;;
esac
