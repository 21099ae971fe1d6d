#!/usr/bin/env bash
# Runs the native example (examples/native/keycode.c) the way a user would
# and compares what it prints, exit status included.
#   native_example.sh COMMAND...   e.g. native_example.sh ./keycode ./_Glimwerk.so
#                                  or   native_example.sh wine keycode.exe Z:\...\_Glimwerk.dll
set -uo pipefail

# Name and the code check() must give: the first and last codes of the table,
# a few in between, a lower-case miss and the empty name.
expected=$'DELETE 46\nF5 116\nNUMPAD0 96\nLBUTTON 1\nPA1 253\ndelete 254\n 254'

output=$("$@" DELETE F5 NUMPAD0 LBUTTON PA1 delete "" | tr -d '\r')
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] || [ "$output" != "$expected" ]; then
  echo "FAIL native example: exit status $status (expected 0), printed:"
  sed 's/^/  /' <<<"$output"
  echo "expected:"
  sed 's/^/  /' <<<"$expected"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
