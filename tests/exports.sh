#!/usr/bin/env bash
# The module exports exactly its two functions and leaves Lua to the host.
#   exports.sh MODULE NM READELF
# Every defined dynamic symbol counts, of any kind: a GNU-unique object (u)
# would keep the module mapped after dlclose, and data (D, B) or weak
# symbols (W, V) would be exports nobody asked for (src/module/exports.map).
set -euo pipefail
module=$1 nm=$2 readelf=$3

exported=$("$nm" -D --defined-only "$module" | awk '{print $(NF-1), $NF}' | sort -k2 | tr '\n' ',')
expected="T check,T luaopen__Glimwerk,"
failed=0
if [ "$exported" != "$expected" ]; then
  echo "FAIL exported symbols (kind name): '$exported', expected '$expected'"
  failed=$((failed + 1))
fi
if "$readelf" -d "$module" | grep -i 'NEEDED.*lua'; then
  echo "FAIL the module links a Lua library (above); the host must provide Lua"
  failed=$((failed + 1))
fi
echo "$((2 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
