#!/usr/bin/env bash
# Builds the driver core and its tests for the build machine with address and
# undefined-behaviour sanitizers, then runs them: native_core_tests.sh SOURCE_DIR OUT_DIR
set -eu
src="$1"; out="$2"
mkdir -p "$out"
# Needs the build machine's g++ and the GoogleTest sources (Debian: g++, googletest);
# 77 = skipped. GoogleTest is built here once, with the same sanitizers.
gtest=/usr/src/googletest/googletest
if ! command -v g++ >/dev/null || [ ! -f "$gtest/src/gtest-all.cc" ]; then
  echo "native g++ or GoogleTest sources missing: skipped"; exit 77
fi
flags=(-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -pthread)
if [ ! -f "$out/gtest_main.o" ]; then
  g++ "${flags[@]}" -I"$gtest/include" -I"$gtest" -c "$gtest/src/gtest-all.cc" -o "$out/gtest-all.o"
  g++ "${flags[@]}" -I"$gtest/include" -I"$gtest" -c "$gtest/src/gtest_main.cc" -o "$out/gtest_main.o"
fi
g++ "${flags[@]}" -Wall -Wextra -Werror \
  -I"$src/treiber/minifilter/FS" -I"$src/tests/treiber" -isystem "$gtest/include" \
  "$src/treiber/minifilter/FS/ifs_core.cpp" "$src/tests/treiber/test_ifs_core.cpp" \
  "$out/gtest-all.o" "$out/gtest_main.o" -o "$out/ifs_core_native"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$out/ifs_core_native"
