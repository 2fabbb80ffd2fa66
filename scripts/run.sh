#!/usr/bin/env bash
# Builds the 64-bit programs (only what ships: scripts/test.sh builds the tests) and starts
# the main program under Wine (own prefix in build/run-prefix, not ~/.wine, reporting
# Windows 10). The prefix's Wine processes end with ZQ7.
#   bash scripts/run.sh                      start ZQ7 on the current display
#   bash scripts/run.sh --screenshot FILE    start ZQ7 on a virtual display, save a picture
#                                            of its main window as FILE (PNG), close it
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
shot=""
if [ "${1:-}" = "--screenshot" ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 --screenshot FILE.png" >&2; exit 2; }
  shot="$(realpath -m "$2")"; shift 2
fi
"$top/scripts/setup.sh"
"$top/scripts/build.sh" x86_64 zq_ship ${shot:+zq_snap}
exe="$top/build/x86_64/out/ZQ7.exe"
prefix="$top/build/run-prefix"
# Windows 10, as most users have it: the pages and switches only it has show too.
"$top/scripts/wine-prefix.sh" up "$prefix" win10
# The minifilter cannot load under Wine: its driver start dies in a filter-manager function
# that Wine lacks. Without a crash debugger in the prefix that start only fails (Wine still
# prints its two notice lines) instead of launching winedbg behind the program.
( . "$top/scripts/wine-env.sh" "$prefix"
  aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  wine reg add "$aedebug" /v Debugger /t REG_SZ /d "" /f
  wine reg add "$aedebug" /v Auto /t REG_SZ /d 0 /f ) </dev/null >/dev/null 2>&1 || true
# Wine notes what it cannot do on every start although nothing is wrong: listing the fixed
# drives, ZQ7 asks the shell for each drive's name, and Wine cannot read the label from the
# device behind Z: (the Linux root). The program's other output passes unchanged.
quiet() { grep -v --line-buffered -F 'wine: Read access denied for device L"\\??\\Z:\\"' >&2 || true; }
stop_wine() { ( . "$top/scripts/wine-env.sh" "$prefix"; wineserver -k 2>/dev/null || true ); }
# A ZQ7 left over from an interrupted run would hold the single-instance mutex.
stop_wine
trap stop_wine EXIT

if [ -z "$shot" ]; then
  "$top/scripts/wine-run.sh" "$prefix" "$exe" "$@" 2> >(quiet)
  exit $?
fi

# Without a display of our own: ZQ7 and the picture taker share one virtual screen.
snap="$top/build/x86_64/tests/zq_snap.exe"
inner="$(mktemp)"
trap 'rm -f "$inner"; stop_wine' EXIT
cat >"$inner" <<INNER
set -u
"$top/scripts/wine-run.sh" "$prefix" "$exe" "\$@" &
zq7=\$!
. "$top/scripts/wine-env.sh" "$prefix"
winpng="\$(winepath -w "$shot" 2>/dev/null)"
"$top/scripts/wine-run.sh" "$prefix" "$snap" TForm_BM7 "\$winpng" 90000
rc=\$?
for _ in \$(seq 1 50); do kill -0 \$zq7 2>/dev/null || break; sleep 0.2; done
# The prefix's Wine processes (its desktop among them) end while the virtual display is
# still there: ended by the display's end, they would report the broken connection.
wineserver -k 2>/dev/null
timeout 20 wineserver -w 2>/dev/null
exit \$rc
INNER
xvfb-run -a -s "-screen 0 1280x1024x24" bash ${ZQ_RUN_TRACE:+-x} "$inner" "$@" 2> >(quiet)
echo "Picture of the main window: $shot"
