#!/usr/bin/env bash
# Builds the 64-bit programs and starts the main program under Wine
# (own prefix in build/run-prefix, not ~/.wine).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" x86_64
exe="$top/build/x86_64/out/ZQ7.exe"
if [ ! -f "$exe" ]; then
  echo "ZQ7.exe is not built yet: the main program arrives with a later step."
  exit 0
fi
"$top/scripts/wine-prefix.sh" up "$top/build/run-prefix"
exec "$top/scripts/wine-run.sh" "$top/build/run-prefix" "$exe" "$@"
