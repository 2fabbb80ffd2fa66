#!/usr/bin/env bash
# Builds both architectures and runs every test (x86_64, under Wine and Xvfb).
# The i686 build compiles the shipped programs, libraries and driver only: this machine
# cannot execute 32-bit code, so its test programs are not built.
# Each phase's time is printed as it ends ("phase <name>: <seconds> s"), and all of them
# once more at the end, whatever the outcome.
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
phases=()
phase_start=$SECONDS
phase_done() { # name
  phases+=("phase $1: $((SECONDS - phase_start)) s")
  echo "${phases[-1]}"
  phase_start=$SECONDS
}
print_phases() { [ ${#phases[@]} -eq 0 ] || printf '%s\n' "${phases[@]}"; }
trap print_phases EXIT
"$top/scripts/setup.sh"
phase_done set-up
"$top/scripts/build.sh" x86_64
phase_done "x86_64 build"
"$top/scripts/build.sh" i686
phase_done "i686 build"
cd "$top/build/x86_64"
# Wine's error channel stays on (its other messages off), so that a failure Wine noticed
# first names its cause.
export WINEDEBUG=-all,err+all
# Without address randomization (see wine-env.sh): Wine processes the tests start directly
# inherit it too.
status=0
setarch "$(uname -m)" -R xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
phase_done tests
exit $status
