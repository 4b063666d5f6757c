#!/bin/sh
# Configures and builds the device target (-DQUARNEL_TARGET=device) of the source tree in a scratch
# folder with the host's compiler, checks that its library is a device's (check_device_library.sh),
# and that the platform files it compiled are the device's.
#   build_device.sh SOURCE_DIR BUILD_DIR [JOBS]
set -u
src=$1 build=$2 jobs=${3:-6}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build" || exit 1
cmake -S "$src" -B "$build" -DQUARNEL_TARGET=device -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; echo "the device target did not configure"; exit 1; }
cmake --build "$build" -j "$jobs" > "$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log"; echo "the device target did not build"; exit 1; }
# Nothing of the desktop was even configured.
for target in quarnel_player quarnel_desktop quarnel_host_jar; do
  if grep -q "^$target:" "$build/Makefile" 2>/dev/null; then
    echo "the device build has the desktop's target $target"
    exit 1
  fi
done
# The device's platform files went in.
for source in System_android.cpp AudioPlatform_android.cpp; do
  find "$build" -name "$source.o" | grep -q . || { echo "the device build did not compile $source"; exit 1; }
done
sh "$here/check_device_library.sh" "$build"
