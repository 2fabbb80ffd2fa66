# Sourced by the scripts that build parts of the product for the build machine with address
# and undefined-behaviour sanitizers: their compiler flags, and GoogleTest built once with
# them for all such scripts of a build (they may run at the same time: a lock guards it).
# Needs the build machine's g++ and the GoogleTest sources (Debian: g++, googletest).
native_flags=(-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -pthread)
native_gtest_src=/usr/src/googletest/googletest

# native_available: 0 when g++ and the GoogleTest sources are there.
native_available() {
  command -v g++ >/dev/null && [ -f "$native_gtest_src/src/gtest-all.cc" ]
}

# native_gtest DIR: DIR/gtest-all.o and DIR/gtest_main.o, built when missing.
native_gtest() {
  local dir="$1"
  mkdir -p "$dir"
  (
    flock 9
    if [ ! -f "$dir/gtest_main.o" ]; then
      # The framework itself is not what is checked: unoptimised, it compiles in half the time.
      g++ "${native_flags[@]/-O1/-O0}" -I"$native_gtest_src/include" -I"$native_gtest_src" \
        -c "$native_gtest_src/src/gtest-all.cc" -o "$dir/gtest-all.o.tmp"
      g++ "${native_flags[@]/-O1/-O0}" -I"$native_gtest_src/include" -I"$native_gtest_src" \
        -c "$native_gtest_src/src/gtest_main.cc" -o "$dir/gtest_main.o.tmp"
      mv "$dir/gtest-all.o.tmp" "$dir/gtest-all.o"
      mv "$dir/gtest_main.o.tmp" "$dir/gtest_main.o"
    fi
  ) 9>"$dir/.lock"
}
