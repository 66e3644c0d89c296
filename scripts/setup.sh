#!/usr/bin/env bash
# Installs what building, testing and running quelvane needs on Debian.
# Safe to run again: it only installs the packages that are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libmad0-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libcairo2-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core
  libjpeg62-turbo-dev libpng-dev
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  lame twolame sox ffmpeg flac
  python3-pytest
  libsqlite3-dev
  chromium chromium-driver python3-selenium
  pybind11-dev python3-pybind11 python3-numpy python3-pandas python3-dask python3-distributed
)
if [ "${QUELVANE_BENCH_DEPS:-0}" = 1 ]; then
  packages+=(hyperfine ffmpeg valgrind libsox-fmt-mp3)
fi
# The fuzz targets need clang and its libFuzzer runtime (fuzz/run_fuzzers.sh).
if [ "${QUELVANE_FUZZ_DEPS:-0}" = 1 ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi
# scripts/sanitize.sh memcheck runs the tests under valgrind.
if [ "${QUELVANE_MEMCHECK_DEPS:-0}" = 1 ]; then
  packages+=(valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
