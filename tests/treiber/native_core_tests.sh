#!/usr/bin/env bash
# Builds the driver core and its tests for the build machine with address and
# undefined-behaviour sanitizers, then runs them: native_core_tests.sh SOURCE_DIR OUT_DIR
set -eu
src="$1"; out="$2"
mkdir -p "$out"
# 77 = skipped (no g++ or GoogleTest sources). GoogleTest with the same sanitizers is
# shared with the other native test scripts of this build.
source "$src/tests/support/native_sanitized.sh"
native_available || { echo "native g++ or GoogleTest sources missing: skipped"; exit 77; }
gtest="$native_gtest_src"
flags=("${native_flags[@]}")
gobj="$out/../../native-gtest"
native_gtest "$gobj"
g++ "${flags[@]}" -Wall -Wextra -Werror \
  -I"$src/treiber/minifilter/FS" -I"$src/tests/treiber" -isystem "$gtest/include" \
  "$src/treiber/minifilter/FS/ifs_core.cpp" "$src/tests/treiber/test_ifs_core.cpp" \
  "$gobj/gtest-all.o" "$gobj/gtest_main.o" -o "$out/ifs_core_native"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$out/ifs_core_native"
