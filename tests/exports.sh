#!/usr/bin/env bash
# The module exports exactly its two functions and leaves Lua to the host.
#   exports.sh MODULE NM READELF
set -euo pipefail
module=$1 nm=$2 readelf=$3

functions=$("$nm" -D --defined-only "$module" | awk '$2 ~ /^[TtWiI]$/ {print $3}' | sort | tr '\n' ' ')
expected="check luaopen__Glimwerk "
if [ "$functions" != "$expected" ]; then
  echo "exported functions: '$functions', expected '$expected'"
  exit 1
fi
if "$readelf" -d "$module" | grep -i 'NEEDED.*lua'; then
  echo "the module links a Lua library; the host must provide Lua"
  exit 1
fi
echo "1 passed, 0 failed"
