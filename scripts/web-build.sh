#!/usr/bin/env bash
# Builds the web target (the library and the web host as WebAssembly, with the page and its loader)
# into build/web, after its C libraries (scripts/web-deps.sh). The page's files end up in
# build/web/web/; `quarnel web GAME OUT/` copies them beside a game's package.
#
#   scripts/web-build.sh [cmake options]       (QUARNEL_WEB_BUILD_DIR overrides build/web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARNEL_WEB_BUILD_DIR:-$root/build/web}
deps=${QUARNEL_WEB_DEPS:-$root/build/web-deps}
# The build machine's part: the bindings generator, jni.h's JDK, fast_float, the page's fonts.
"$root/scripts/deps.sh"
"$root/scripts/web-deps.sh" "$deps"
# emscripten's JavaScript tools need Debian's node modules, which a node from elsewhere does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [[ ! -f $build/CMakeCache.txt ]]; then
  launcher=()
  if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  emcmake cmake -S "$root" -B "$build" -DQUARNEL_TARGET=web -DQUARNEL_WEB_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" > /dev/null
elif [[ $# -gt 0 ]]; then
  cmake "$build" "$@" > /dev/null
fi
cmake --build "$build" -j "${QUARNEL_JOBS:-$(nproc)}"
