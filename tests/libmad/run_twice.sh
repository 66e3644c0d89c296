#!/usr/bin/env bash
# Runs libmad_diff with two MALLOC_PERTURB_ values (glibc then fills every
# new and freed block with a different byte) and fails when either run finds
# a difference between the two libmads or the two runs' outputs differ.
#
#   run_twice.sh LIBMAD_DIFF ARGS...
set -uo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for perturb in 85 170; do
  MALLOC_PERTURB_=$perturb "$@" >"$out/$perturb.txt" 2>"$out/$perturb.err" || status=1
  head -c 20000 "$out/$perturb.err" >&2
done
if ! cmp -s "$out/85.txt" "$out/170.txt"; then
  echo "the results depend on the heap's contents:" >&2
  diff "$out/85.txt" "$out/170.txt" | head -20 >&2
  status=1
fi
echo "$(wc -l <"$out/85.txt") streams decoded alike by both runs"
exit $status
