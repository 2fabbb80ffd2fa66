#!/usr/bin/env bash
# Configures and builds one architecture: build.sh x86_64|i686 [TARGET...]
# Output: build/<arch>/out is the program folder of a Windows install. Without targets
# everything is built (on x86_64 the tests and benchmarks too); zq_ship is only what ships.
set -eu
arch="$1"; shift
top="$(cd "$(dirname "$0")/.." && pwd)"
bdir="$top/build/$arch"
# Where ccache is installed, worktrees beside this one share its compiled objects.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$(dirname "$top")"
  # Units compiled with a precompiled header are cached too.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$bdir/build.ninja" ]; then
  cmake -S "$top" -B "$bdir" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$bdir" -j "$(nproc)" "${targets[@]}"
# A 32-bit install runs on 64-bit Windows too, where it installs the 64-bit driver: the
# 32-bit program folder carries both driver builds.
if [ "$arch" = i686 ] && ls "$top/build/x86_64/out/"IFS64*.sys >/dev/null 2>&1; then
  cp -f "$top/build/x86_64/out/"IFS64*.sys "$bdir/out/"
fi
