#!/usr/bin/env bash
# Installs what building, testing and running quelvane needs on Debian.
# Safe to run again: it only installs the packages that are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config patch
  libmad0 libmad0-dev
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
  packages+=(hyperfine ffmpeg valgrind libsox-fmt-mp3 time linux-perf)
fi
# The fuzz targets need clang and its libFuzzer runtime (fuzz/run_fuzzers.sh).
if [ "${QUELVANE_FUZZ_DEPS:-0}" = 1 ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi
# scripts/sanitize.sh memcheck runs the tests under valgrind.
if [ "${QUELVANE_MEMCHECK_DEPS:-0}" = 1 ]; then
  packages+=(valgrind)
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
update=0

# The project builds its own libmad (scripts/build-libmad.sh) from the
# original source tarball of Debian's source package; Debian's libmad0 stays
# installed: the differential tests compare with it.
. "$(dirname "$0")/deb_src.sh"
if add_deb_src; then update=1; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$update" = 1 ]; then
  $sudo apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
