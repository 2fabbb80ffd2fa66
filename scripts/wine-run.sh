#!/usr/bin/env bash
# Runs one Windows program under Wine in the build tree's private prefix.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
set -u
prefix="$1"; shift
. "$(dirname "$0")/wine-env.sh" "$prefix"
exec wine "$@"
