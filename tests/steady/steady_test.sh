#!/usr/bin/env bash
# Steady state of the module on the X server in $DISPLAY, over cycles of
# calls to the 20 functions, one event each: no heap allocation in 40000
# calls, and exactly one write to the display socket per event in 10000.
#
#   steady_test.sh allocations|writes INTERPRETER MODULE_DIR ALLOC_COUNTER
#
# Every 60000 requests one request with a reply goes out, which libxcb
# needs to keep track of sequence numbers: it costs two allocations (the
# reply, and its note to discard it) and two more writes. A window of 40000
# calls or 10000 events holds at most one of those, so that much is allowed;
# anything per call would show as thousands.
set -euo pipefail
what=$1 lua=$2 module_dir=$3 counter=$4
here=$(cd "$(dirname "$0")" && pwd)
export LUA_CPATH="$module_dir/?.so;$(dirname "$counter")/?.so"

case "$what" in
  allocations)
    got=$(LD_PRELOAD=$counter "$lua" "$here/steady.lua" allocations 2000)
    echo "$got during 40000 calls"
    [ "${got#allocations }" -le 2 ]
    ;;
  writes)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    strace -f -e trace=write,writev,sendmsg,sendto -o "$work/trace" "$lua" "$here/steady.lua" writes 500 2>/dev/null
    got=$(awk '/write\(2, "end/ { on = 0 } on && /(write|writev|sendmsg|sendto)\(/ { n++ }
               /write\(2, "begin/ { on = 1 } END { print n + 0 }' "$work/trace")
    echo "writes: $got for 10000 events"
    [ "$got" -ge 10000 ] && [ "$got" -le 10002 ]
    ;;
  *) echo "steady_test.sh: unknown check $what" >&2; exit 2 ;;
esac
