#!/usr/bin/env bash
# Brings the shipped German language file and index up to date after messages or windows
# changed: stores the message table's texts (zq_langfiles), then lets ZQ7 "-SAVE" harvest
# every window's designed texts, and copies the result back into the source tree.
# Needs a built x86_64 tree; runs under Xvfb in the run prefix.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
src="$top/shared/lang/translation"
out="$top/build/x86_64/out"
prefix="$top/build/run-prefix"
"$top/scripts/wine-prefix.sh" up "$prefix" >/dev/null
"$top/scripts/wine-run.sh" "$prefix" "$top/build/x86_64/bin/zq_langfiles.exe" "Z:${src//\//\\}"
cp "$src"/*.vlang3 "$src/index.txt" "$out/translation/"
sleep 1
before=$(stat -c %Y "$out/translation/de-de.vlang3")
# The export ends with an information box: the files are taken once they were written.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1/scripts/wine-run.sh" "$2" "$3/ZQ7.exe" -SAVE &
  for i in $(seq 1 150); do
    sleep 1
    [ "$(stat -c %Y "$3/translation/de-de.vlang3")" != "$4" ] && { sleep 4; break; }
  done
  . "$1/scripts/wine-env.sh" "$2"; wineserver -k' _ "$top" "$prefix" "$out" "$before"
cp "$out/translation/de-de.vlang3" "$out/translation/index.txt" "$src/"
echo "updated $src/de-de.vlang3 and index.txt"
