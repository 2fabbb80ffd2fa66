#!/usr/bin/env bash
# Builds the volume reader and its tests for the build machine with address and
# undefined-behaviour sanitizers, makes the test images and runs the tests:
# native_volume_tests.sh SOURCE_DIR OUT_DIR IMAGES_DIR [gtest arguments]
set -eu
src="$1"; out="$2"; images="$3"; shift 3
mkdir -p "$out"
# 77 = skipped (no g++, GoogleTest sources or image tools). GoogleTest with the same
# sanitizers is shared with the other native test scripts of this build.
source "$src/tests/support/native_sanitized.sh"
native_available || { echo "native g++ or GoogleTest sources missing: skipped"; exit 77; }
gtest="$native_gtest_src"
for tool in mkfs.fat mcopy mdel mkntfs; do
  command -v "$tool" >/dev/null || { echo "$tool missing (scripts/setup.sh installs it): skipped"; exit 77; }
done
flags=("${native_flags[@]}")
gobj="$out/../../native-gtest"
native_gtest "$gobj"
core="$src/standins/undelete"
g++ "${flags[@]}" -Wall -Wextra -Werror -I"$core" -isystem "$gtest/include" \
  "$core/volume_core.cpp" "$core/fat_reader.cpp" "$core/exfat_reader.cpp" "$core/ntfs_reader.cpp" \
  "$src/tests/standins/native/test_volume_core.cpp" \
  "$gobj/gtest-all.o" "$gobj/gtest_main.o" -o "$out/volume_core_native"
bash "$src/tests/standins/make_volume_images.sh" "$images"
VOLUME_IMAGES="$images" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$out/volume_core_native" "$@"
