#!/usr/bin/env bash
# Builds the driver core and its tests for the build machine with address and
# undefined-behaviour sanitizers, then runs them: native_core_tests.sh SOURCE_DIR OUT_DIR
set -eu
src="$1"; out="$2"
mkdir -p "$out"
# Needs the build machine's g++ and GoogleTest (Debian: g++, libgtest-dev); 77 = skipped.
if ! command -v g++ >/dev/null || [ ! -f /usr/include/gtest/gtest.h ]; then
  echo "native g++ or GoogleTest missing: skipped"; exit 77
fi
g++ -std=c++20 -O1 -g -Wall -Wextra -Werror \
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
  -I"$src/treiber/minifilter/FS" -I"$src/tests/treiber" \
  "$src/treiber/minifilter/FS/ifs_core.cpp" "$src/tests/treiber/test_ifs_core.cpp" \
  -lgtest -lgtest_main -pthread -o "$out/ifs_core_native"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$out/ifs_core_native"
