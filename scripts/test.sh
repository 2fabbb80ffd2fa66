#!/usr/bin/env bash
# Builds both architectures and runs every test (x86_64, under Wine and Xvfb).
# The i686 build is compiled only: this machine cannot execute 32-bit code.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" x86_64
"$top/scripts/build.sh" i686
cd "$top/build/x86_64"
# A test program that fails is run once more before the run counts as failed: now and then
# a Wine process under the shared virtual display gets no window at all (every window test
# of that one program fails at once, the next run of it passes). Its first output stays in
# Testing/Temporary/LastTest.log.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure --repeat until-pass:2 -j "$(nproc)" "$@"
