#!/usr/bin/env bash
# Builds one more configuration of Quarnel in its own folder and runs its tests:
#   debug   a Debug build (assertions on): the whole suite, the binding fuzzer at
#           QUARNEL_FUZZ_CALLS calls per function (default 5)
#   libcxx  clang with LLVM's libc++, the device's C++ library (QUARNEL_LIBCXX): the whole suite
#   armhf   a cross build for 32-bit ARM as armeabi-v7a, and arm64 one for 64-bit ARM, each with
#   arm64   Debian's cross compiler and a sysroot of the target's packages (scripts/sysroot.sh);
#           the suite but the tests listed in tests/emulated-skips.txt, under qemu-user
# The folder is build-NAME (or $QUARNEL_CONFIG_BUILD_DIR); QUARNEL_JOBS cores are used (default: all).
# The build's and the tests' output go to NAME-build.log and NAME-test.log in the folder. A test that
# fails runs once more (these builds run beside others, and the ARM ones under emulation, so a test
# that waits on frames of a game with a server is slower than alone); it fails the run when it fails
# both times.
#   scripts/config.sh NAME
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: config.sh debug|libcxx|armhf|arm64}
build=${QUARNEL_CONFIG_BUILD_DIR:-$root/build-$name}
jobs=${QUARNEL_JOBS:-$(nproc)}
"$root/scripts/deps.sh" || exit 1
"$root/scripts/deps-cross.sh" || exit 1
mkdir -p "$build"

options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_BENCH=OFF)
ctest_args=()
case $name in
  debug)
    options=(-DCMAKE_BUILD_TYPE=Debug -DQUARNEL_BENCH=OFF)
    export QUARNEL_FUZZ_CALLS=${QUARNEL_FUZZ_CALLS:-5}
    ;;
  libcxx)
    options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUARNEL_LIBCXX=ON)
    ;;
  armhf | arm64)
    step_began=$SECONDS
    if ! "$root/scripts/sysroot.sh" "$name" "$build/sysroot" >"$build/$name-sysroot.log" 2>&1; then
      echo "config $name: the sysroot FAILED, see $build/$name-sysroot.log"
      tail -n 20 "$build/$name-sysroot.log"
      exit 1
    fi
    echo "config $name: sysroot ready ($((SECONDS - step_began)) s)"
    options+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$name.cmake" -DQUARNEL_SYSROOT="$build/sysroot/root")
    # Tests left out under emulation: the lines of the file for this architecture (see the file).
    skips=$(awk -v arch="$name" '!/^#/ && NF == 2 && ("," $1 ",") ~ ("," arch ",") { print $2 }' \
      "$root/tests/emulated-skips.txt" | paste -sd '|')
    ctest_args=(-E "$skips")
    # llvmpipe's generated code for armhf misdraws textured quads under qemu-arm; softpipe draws
    # what llvmpipe draws natively and on arm64.
    if [[ $name == armhf ]]; then
      export GALLIUM_DRIVER=softpipe
    fi
    ;;
  *)
    echo "config: unknown configuration $name (debug, libcxx, armhf, arm64)" >&2
    exit 1
    ;;
esac

step_began=$SECONDS
if ! { cmake -S "$root" -B "$build" "${options[@]}" && cmake --build "$build" -j "$jobs"; } >"$build/$name-build.log" 2>&1; then
  echo "config $name: the build FAILED ($((SECONDS - step_began)) s), see $build/$name-build.log"
  grep -E 'error|Error' "$build/$name-build.log" | head -n 30
  exit 1
fi
echo "config $name: built ($((SECONDS - step_began)) s)"

step_began=$SECONDS
if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2 "${ctest_args[@]}" >"$build/$name-test.log" 2>&1; then
  echo "config $name: the tests FAILED ($((SECONDS - step_began)) s), see $build/$name-test.log"
  grep -E '^[[:space:]]*[0-9]+ - ' "$build/$name-test.log" | head -n 40
  tail -n 3 "$build/$name-test.log"
  exit 1
fi
echo "config $name: $(grep -E 'tests passed' "$build/$name-test.log") ($((SECONDS - step_began)) s)"
