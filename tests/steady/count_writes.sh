#!/usr/bin/env bash
# The write counter of the steady-state test and the benchmarks: runs a
# command under strace and counts the writes it makes (write, writev,
# sendmsg, sendto, on any descriptor) between the lines "begin" and "end"
# that it writes to stderr (tests/steady/steady.lua does), the markers not
# counted.
#
#   count_writes.sh COMMAND...      prints "writes N"
set -euo pipefail
[ $# -gt 0 ] || { echo "count_writes.sh: no command given" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strace -f -e trace=write,writev,sendmsg,sendto -o "$work/trace" "$@" 2>/dev/null
grep -q 'write(2, "end' "$work/trace" || { echo "count_writes.sh: no \"end\" marker on stderr" >&2; exit 1; }
awk '/write\(2, "end/ { on = 0 } on && /(write|writev|sendmsg|sendto)\(/ { n++ }
     /write\(2, "begin/ { on = 1 } END { print "writes " n + 0 }' "$work/trace"
