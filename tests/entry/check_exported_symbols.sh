#!/usr/bin/env bash
# The shared library's dynamic symbol table defines the two exports and
# nothing else.
set -euo pipefail
symbols=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
expected="DarwFreqPicture Quelvane "
if [ "$symbols" != "$expected" ]; then
  echo "exported: $symbols"
  echo "expected: $expected"
  exit 1
fi
