#!/usr/bin/env bash
# Configures and builds one architecture: build.sh x86_64|i686
# Output: build/<arch>/out is the program folder of a Windows install.
set -eu
arch="$1"
top="$(cd "$(dirname "$0")/.." && pwd)"
bdir="$top/build/$arch"
if [ ! -f "$bdir/build.ninja" ]; then
  cmake -S "$top" -B "$bdir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$bdir" -j "$(nproc)"
