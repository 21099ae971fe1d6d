#!/usr/bin/env bash
# glimwerk.so exports exactly its entry, and leaves Lua to the host.
#   exports.sh MODULE NM READELF
set -euo pipefail
module=$1 nm=$2 readelf=$3

exported=$("$nm" -D --defined-only "$module" | awk '{print $NF}' | sort | tr '\n' ' ')
if [ "$exported" != "luaopen_glimwerk " ]; then
  echo "exported symbols: '$exported', expected 'luaopen_glimwerk '"
  exit 1
fi
if "$readelf" -d "$module" | grep -i 'NEEDED.*lua'; then
  echo "the module links a Lua library; the host must provide Lua"
  exit 1
fi
echo "1 passed, 0 failed"
