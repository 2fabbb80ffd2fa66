#!/usr/bin/env bash
# Creates the test prefix (once) and keeps one wineserver alive for the test run,
# or ends that server: wine-prefix.sh up|down PREFIX [WINDOWS-VERSION]
# A version (winxp64, win7, win10 ...) switches the Windows version the prefix reports.
set -eu
action="$1"; prefix="$2"; version="${3:-}"
. "$(dirname "$0")/wine-env.sh" "$prefix"
case "$action" in
  up)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wine wineboot -i >/dev/null 2>&1 || true
    fi
    # A server left from wineboot or an earlier run would not be (or stay) ours: end it.
    wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    wineserver -p </dev/null >/dev/null 2>&1 || true
    if [ -n "$version" ]; then
      wine winecfg -v "$version" </dev/null >/dev/null 2>&1
    fi
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    # Pages that download ratings on their own (the programs page's daily download) must
    # never reach the internet from a test: the rating service is a closed local port.
    wine reg add 'HKLM\SOFTWARE\Quorvane\Quorvane Tidewell 7' /v RatingServer /t REG_SZ \
      /d http://127.0.0.1:9 /f /reg:64 </dev/null >/dev/null 2>&1 || true
    test -f "$WINEPREFIX/system.reg"
    ;;
  down)
    wineserver -k 2>/dev/null || true
    ;;
esac
