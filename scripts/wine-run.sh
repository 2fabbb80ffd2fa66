#!/usr/bin/env bash
# Runs one Windows program under Wine in the build tree's private prefix.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# ZQ_TEST_PREFIX, when set, names the prefix to use instead (a test with a prefix of its
# own, whose command names the shared one).
set -u
prefix="${ZQ_TEST_PREFIX:-$1}"; shift
. "$(dirname "$0")/wine-env.sh" "$prefix"
if [ -z "${ZQ_SOURCE_DIR:-}" ]; then
  exec wine "$@"
fi
# Under the test runner the program's output goes through a file: a Wine process that
# outlives the test (a console host of a program it started) would otherwise keep the
# runner's pipe open, and the runner would wait for it until its time-out.
out="$(mktemp)"
wine "$@" >"$out" 2>&1 &
pid=$!
tail -s 0.1 -n +1 -f --pid="$pid" "$out" &
reader=$!
wait "$pid"; rc=$?
wait "$reader"
rm -f "$out"
exit "$rc"
