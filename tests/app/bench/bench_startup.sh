#!/usr/bin/env bash
# Runs bench_startup in a prefix set up as scripts/run.sh sets up its own: without a crash
# debugger, so that the driver start that Wine cannot do fails at once instead of starting
# one behind the program. bench_startup.sh PREFIX BENCH.exe ZQ7.exe [rounds]
set -eu
prefix="$1"; shift
top="$(cd "$(dirname "$0")/../../.." && pwd)"
( . "$top/scripts/wine-env.sh" "${ZQ_TEST_PREFIX:-$prefix}"
  aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  wine reg add "$aedebug" /v Debugger /t REG_SZ /d "" /f
  wine reg add "$aedebug" /v Auto /t REG_SZ /d 0 /f ) </dev/null >/dev/null 2>&1 || true
exec "$top/scripts/wine-run.sh" "$prefix" "$@"
