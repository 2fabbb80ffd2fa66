#!/usr/bin/env bash
# Builds the volume reader and its tests for the build machine with address and
# undefined-behaviour sanitizers, makes the test images and runs the tests:
# native_volume_tests.sh SOURCE_DIR OUT_DIR IMAGES_DIR [gtest arguments]
set -eu
src="$1"; out="$2"; images="$3"; shift 3
mkdir -p "$out"
# Needs the build machine's g++ and the GoogleTest sources (Debian: g++, googletest);
# 77 = skipped.
gtest=/usr/src/googletest/googletest
if ! command -v g++ >/dev/null || [ ! -f "$gtest/src/gtest-all.cc" ]; then
  echo "native g++ or GoogleTest sources missing: skipped"; exit 77
fi
for tool in mkfs.fat mcopy mdel mkntfs; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/setup.sh installs it): skipped"; exit 77; }
done
flags=(-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -pthread)
if [ ! -f "$out/gtest_main.o" ]; then
  g++ "${flags[@]}" -I"$gtest/include" -I"$gtest" -c "$gtest/src/gtest-all.cc" -o "$out/gtest-all.o"
  g++ "${flags[@]}" -I"$gtest/include" -I"$gtest" -c "$gtest/src/gtest_main.cc" -o "$out/gtest_main.o"
fi
core="$src/standins/undelete"
g++ "${flags[@]}" -Wall -Wextra -Werror -I"$core" -isystem "$gtest/include" \
  "$core/volume_core.cpp" "$core/fat_reader.cpp" "$core/exfat_reader.cpp" "$core/ntfs_reader.cpp" \
  "$src/tests/standins/native/test_volume_core.cpp" \
  "$out/gtest-all.o" "$out/gtest_main.o" -o "$out/volume_core_native"
bash "$src/tests/standins/make_volume_images.sh" "$images"
VOLUME_IMAGES="$images" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$out/volume_core_native" "$@"
