#!/usr/bin/env bash
# Creates a test prefix (once) and keeps one wineserver alive for the test run, or ends
# that server:
#   wine-prefix.sh template PREFIX                 a new prefix, left without a server
#   wine-prefix.sh up|down PREFIX [WINDOWS-VERSION]
# A version (winxp64, win7, win10 ...) switches the Windows version the prefix reports.
# For "up", from the environment:
#   ZQ_PREFIX_TEMPLATE  a prefix made by "template": a new prefix starts as a copy of it
#                       (the system's program images linked, not copied), not by wineboot
#   ZQ_OWN_DISPLAY=1    the prefix gets a virtual display of its own (wine-env.sh picks
#                       it up for every Wine program of the prefix); "down" ends it
#   ZQ_DESKTOP_KEEPER   a program that holds the prefix's desktop open until "down"
set -eu
action="$1"; prefix="$2"; version="${3:-}"
# A step that fails names itself, so that a failed set-up in a long test run can be traced.
trap 'echo "wine-prefix.sh $action $prefix: line $LINENO failed with exit code $?" >&2' ERR
here="$(dirname "$0")"
display_file="$prefix-display"
xvfb_pid_file="$prefix-xvfb.pid"

# Waits up to $1 seconds until the command after it succeeds.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

end_own_display() {
  if [ -f "$xvfb_pid_file" ]; then
    kill "$(cat "$xvfb_pid_file")" 2>/dev/null || true
    rm -f "$xvfb_pid_file"
  fi
  rm -f "$display_file"
}

start_own_display() {
  end_own_display
  local fd_file="$prefix-display.new"
  rm -f "$fd_file"
  # -displayfd: the server picks a free display and writes its number once it listens.
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" </dev/null >/dev/null 2>&1 &
  echo $! >"$xvfb_pid_file"
  if ! wait_for 60 grep -q '[0-9]' "$fd_file"; then
    echo "the virtual display of $prefix did not start" >&2
    exit 1
  fi
  echo ":$(tr -dc 0-9 <"$fd_file")" >"$display_file"
  rm -f "$fd_file"
}

# A copy of the template: the system's program images are linked (nothing writes them
# once the prefix exists), every other file is copied, so the registry, ini files and the
# users' folders of each prefix are its own.
copy_template() {
  local template="$1" tmp="$prefix.new"
  local images=( -path './drive_c/windows/*' \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.sys' -o -iname '*.drv'
                 -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' \) )
  rm -rf "$tmp"
  mkdir -p "$tmp"
  (cd "$template" && find . -type f "${images[@]}" -print0 | xargs -0 -r cp -l --parents -t "$tmp")
  (cd "$template" && find . -mindepth 1 ! -type d ! \( "${images[@]}" \) -print0 |
    xargs -0 -r cp -a --parents -t "$tmp")
  (cd "$template" && find . -mindepth 1 -type d -empty -print0 | xargs -0 -r cp -a --parents -t "$tmp")
  rm -rf "$prefix"
  mv "$tmp" "$prefix"
}

# Wine keeps the font list it found when the prefix was made: a prefix made with another
# font set (an earlier checkout, the host's fonts) is made anew, with what was kept in it
# (the run prefix's data and settings too), and says so. The mark names the set: the
# configuration and the files its folder links to.
fontset_mark() {
  (cd "$here" && cat wine-fonts.conf && for f in wine-fonts/*; do echo "$f -> $(readlink "$f")"; done) |
    sha256sum | cut -d' ' -f1
}
drop_prefix_of_other_fonts() { # prefix
  if [ -f "$1/system.reg" ] && [ "$(cat "$1/zq-fontset" 2>/dev/null)" != "$(fontset_mark)" ]; then
    echo "Wine prefix $1 was made with another font set (scripts/wine-fonts.conf): made anew," \
         "without what was kept in it" >&2
    WINEPREFIX="$1" wineserver -k 2>/dev/null || true
    rm -rf "$1" "$1-home"
  fi
}
# Characters the DejaVu fonts lack (Chinese, Japanese, Korean) come from the fallback font of the
# set: Wine's font links, keyed by the face a font really gets (every face the set lacks
# maps to a DejaVu one), name the faces it takes missing glyphs from.
link_fallback_font() {
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' face
  for face in "DejaVu Sans" "DejaVu Sans Bold" "DejaVu Sans Mono" "DejaVu Sans Mono Bold" "DejaVu Serif" \
              "DejaVu Serif Bold"; do
    wine reg add "$key" /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f \
      </dev/null >/dev/null 2>&1
  done
}
make_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot -i >/dev/null 2>&1 || true
    link_fallback_font
    fontset_mark >"$WINEPREFIX/zq-fontset"
  fi
}

case "$action" in
  template)
    drop_prefix_of_other_fonts "$prefix"
    . "$here/wine-env.sh" "$prefix"
    make_prefix
    # Copies are taken from the files: the server writes the registry out as it ends.
    wineserver -k 2>/dev/null || true
    timeout 60 wineserver -w 2>/dev/null || true
    test -f "$WINEPREFIX/system.reg"
    ;;
  up)
    drop_prefix_of_other_fonts "$prefix"
    if [ ! -f "$prefix/system.reg" ] && [ -n "${ZQ_PREFIX_TEMPLATE:-}" ] && [ -f "$ZQ_PREFIX_TEMPLATE/system.reg" ] &&
       [ "$(cat "$ZQ_PREFIX_TEMPLATE/zq-fontset" 2>/dev/null)" = "$(fontset_mark)" ]; then
      copy_template "$ZQ_PREFIX_TEMPLATE"
    fi
    if [ "${ZQ_OWN_DISPLAY:-}" = 1 ]; then
      start_own_display
    fi
    . "$here/wine-env.sh" "$prefix"
    make_prefix
    # A server left from wineboot or an earlier run would not be (or stay) ours: end it.
    wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # What Wine says on these first starts is kept and shown only when one fails.
    wine_log="$prefix-up.log"
    if [ -n "$version" ]; then
      wine winecfg -v "$version" </dev/null >"$wine_log" 2>&1 || { cat "$wine_log" >&2; false; }
    fi
    wine cmd /c exit 0 </dev/null >"$wine_log" 2>&1 || { cat "$wine_log" >&2; false; }
    rm -f "$wine_log"
    # Pages that download ratings on their own (the programs and autostart pages' daily downloads) must
    # never reach the internet from a test: the rating service is a closed local port.
    wine reg add 'HKLM\SOFTWARE\Quorvane\Quorvane Tidewell 7' /v RatingServer /t REG_SZ \
      /d http://127.0.0.1:9 /f /reg:64 </dev/null >/dev/null 2>&1 || true
    wine reg add 'HKLM\SOFTWARE\Quorvane\Quorvane Tidewell 7' /v StartupRatingServer /t REG_SZ \
      /d http://127.0.0.1:9 /f /reg:64 </dev/null >/dev/null 2>&1 || true
    # Without a window manager the X11 driver waits about two seconds for one whenever a
    # managed window is hidden; unmanaged windows hide at once and look the same.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      </dev/null >/dev/null 2>&1 || true
    if [ -n "${ZQ_DESKTOP_KEEPER:-}" ]; then
      ready="$WINEPREFIX/drive_c/windows/temp/zq_desktop_keeper.ready"
      rm -f "$ready"
      setsid "${zq_norand[@]}" wine "$ZQ_DESKTOP_KEEPER" 'C:\windows\temp\zq_desktop_keeper.ready' </dev/null >/dev/null 2>&1 &
      if ! wait_for 60 test -f "$ready"; then
        echo "the desktop keeper of $prefix did not start" >&2
        exit 1
      fi
    fi
    test -f "$WINEPREFIX/system.reg"
    ;;
  down)
    . "$here/wine-env.sh" "$prefix"
    wineserver -k 2>/dev/null || true
    end_own_display
    ;;
esac
