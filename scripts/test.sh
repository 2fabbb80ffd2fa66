#!/usr/bin/env bash
# Builds both architectures and runs every test (x86_64, under Wine and Xvfb).
# The i686 build compiles the shipped programs, libraries and driver only: this machine
# cannot execute 32-bit code, so its test programs are not built.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" x86_64
"$top/scripts/build.sh" i686
cd "$top/build/x86_64"
# Wine's error channel stays on (its other messages off), so that a failure Wine noticed
# first names its cause.
export WINEDEBUG=-all,err+all
# Without address randomization (see wine-env.sh): Wine processes the tests start directly
# inherit it too.
setarch "$(uname -m)" -R xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$(nproc)" "$@"
