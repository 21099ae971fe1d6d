#!/usr/bin/env bash
# Steady state of the module on the X server in $DISPLAY, over cycles of
# calls to the 20 functions, one event each: no heap allocation in 40000
# calls, and exactly one write to the display socket per event in 10000.
# The backend keeps its own count of sequence numbers and asks the server
# nothing along the way, so neither count has any slack.
#
#   steady_test.sh allocations|writes INTERPRETER MODULE_DIR ALLOC_COUNTER
set -euo pipefail
what=$1 lua=$2 module_dir=$3 counter=$4
here=$(cd "$(dirname "$0")" && pwd)
export LUA_CPATH="$module_dir/?.so;$(dirname "$counter")/?.so"

# within NAME GOT LOW HIGH: passes when LOW <= GOT <= HIGH, and says so.
within() {
  if [ "$2" -ge "$3" ] && [ "$2" -le "$4" ]; then
    echo "$1: $2, expected $3..$4"
    echo "1 passed, 0 failed"
  else
    echo "FAIL $1: $2, expected $3..$4"
    echo "0 passed, 1 failed"
    return 1
  fi
}

case "$what" in
  allocations)
    got=$(LD_PRELOAD=$counter "$lua" "$here/steady.lua" allocations 2000)
    within "allocations during 40000 calls" "${got#allocations }" 0 0
    ;;
  writes)
    got=$("$here/count_writes.sh" "$lua" "$here/steady.lua" writes 500)
    within "socket writes for 10000 events" "${got#writes }" 10000 10000
    ;;
  *) echo "steady_test.sh: unknown check $what" >&2; exit 2 ;;
esac
