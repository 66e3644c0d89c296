#!/usr/bin/env bash
# The Dask scan against the tool on the same files: 20 files of one minute
# (the project's signal generator and lame, as batch_scaling.sh makes them),
# analysed by `quelvane cutoff --jobs 2` and by quelvane.distributed.scan on a
# local cluster of two worker processes of one thread each; then the cost of
# the Python call per file against the tool's one job. Prints medians and
# ratios (dask_scan.py).
#
#   bench/dask_scan.sh [BUILD_DIR]     (default: build; RUNS=N rounds, default 7)
#
# Needs lame, Debian's python3 with numpy, pandas and Dask, and a build with
# the Python module.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
cmake --build "$build" --target quelvane_cli make_signal _quelvane > /dev/null
signal="$build/tests/fixtures/make_signal"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/inputs.sh
make_batch "$signal" "$work"

PYTHONPATH="$build/python" /usr/bin/python3 bench/dask_scan.py "$build/cli/quelvane" "$work/batch" "${RUNS:-7}"
