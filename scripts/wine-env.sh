# Sourced by the Wine wrappers: one private prefix per build tree, never ~/.wine.
# $1 = prefix folder.
export WINEPREFIX="$1"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml="
# The shell's recycle bin goes to the XDG trash: keep it inside the build tree.
export XDG_DATA_HOME="$WINEPREFIX-xdg"
export HOME="${ZQ_WINE_HOME:-$WINEPREFIX-home}"
# The same fonts on every machine: the set-up's and Wine's own, not whatever the host has
# (a browser or an office suite brings fonts that change how text measures).
export FONTCONFIG_FILE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-fonts.conf"
export XDG_CACHE_HOME="$WINEPREFIX-home/.cache"
# A prefix with a virtual display of its own (wine-prefix.sh up with ZQ_OWN_DISPLAY=1):
# all its programs show their windows there.
if [ -f "$WINEPREFIX-display" ]; then
  DISPLAY="$(cat "$WINEPREFIX-display")"
  export DISPLAY
fi
mkdir -p "$XDG_DATA_HOME" "$HOME" "$XDG_CACHE_HOME"
# Debian's wine64 loader is a fixed-address program at 0x7d000000 without Wine's preloader.
# With address randomization its heap starts anywhere in the gigabyte above it and, now and
# then, covers the page every Windows process needs at 0x7ffe0000: that process then dies at
# its start ("failed to map the shared user data"). Wine processes run without randomization;
# the processes a Wine program starts inherit it.
zq_norand=(setarch "$(uname -m)" -R)
wine() { "${zq_norand[@]}" wine "$@"; }
