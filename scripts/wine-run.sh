#!/usr/bin/env bash
# Runs one Windows program under Wine in the build tree's private prefix.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# ZQ_TEST_PREFIX, when set, names the prefix to use instead (a test with a prefix of its
# own, whose command names the shared one).
set -u
prefix="${ZQ_TEST_PREFIX:-$1}"; shift
. "$(dirname "$0")/wine-env.sh" "$prefix"
exec wine "$@"
