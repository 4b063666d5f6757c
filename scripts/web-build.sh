#!/usr/bin/env bash
# Builds the web target (the library and the web host as WebAssembly, with the page and its loader)
# into build/web, after its C libraries (scripts/web-deps.sh), and its build with threads into
# build/web-mt (C libraries compiled for shared memory in build/web-deps-mt), whose files join the
# others. The page's files end up in build/web/web/; `quarnel web GAME OUT/` copies them beside a
# game's package.
#
#   scripts/web-build.sh [cmake options]       (QUARNEL_WEB_BUILD_DIR overrides build/web;
#                                               QUARNEL_WEB_NO_THREADS=1 skips the build with threads)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARNEL_WEB_BUILD_DIR:-$root/build/web}
deps=${QUARNEL_WEB_DEPS:-$root/build/web-deps}
# The build machine's part: the bindings generator, jni.h's JDK, fast_float, the page's fonts.
"$root/scripts/deps.sh"
QUARNEL_WEB_THREADS=0 "$root/scripts/web-deps.sh" "$deps"
# emscripten's JavaScript tools need Debian's node modules, which a node from elsewhere does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# build_web BUILD DEPS [cmake options]
build_web() {
  local dir=$1 prefix=$2
  shift 2
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    local launcher=()
    if command -v ccache > /dev/null; then
      launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    emcmake cmake -S "$root" -B "$dir" -DQUARNEL_TARGET=web -DQUARNEL_WEB_DEPS="$prefix" \
      -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" > /dev/null
  elif [[ $# -gt 0 ]]; then
    cmake "$dir" "$@" > /dev/null
  fi
  cmake --build "$dir" -j "${QUARNEL_JOBS:-$(nproc)}"
}
build_web "$build" "$deps" "$@"
rm -f "$build"/web/quarnel-mt.*
if [[ ${QUARNEL_WEB_NO_THREADS:-0} != 1 ]]; then
  deps_mt=${QUARNEL_WEB_DEPS_MT:-$deps-mt}
  QUARNEL_WEB_THREADS=1 "$root/scripts/web-deps.sh" "$deps_mt"
  build_web "$build-mt" "$deps_mt" -DQUARNEL_WEB_THREADS=ON "$@"
  cp "$build-mt"/web/quarnel-mt.{js,wasm,worker.js} "$build/web/"
fi

# The page's CJK fallback font: WenQuanYi Micro Hei (fonts-wqy-microhei), cut down with fontTools
# (python3-fonttools) to the characters of GB 2312, JIS X 0208 level 1, the Hangul of KS X 1001,
# the kana, CJK punctuation and the full-width forms: 1.7 MB (0.8 MB gzip) where the whole
# collection is 5 MB. `quarnel web` puts it in the page's fonts/.
cjk=$build/web/fonts/WenQuanYiMicroHei-CJK.ttf
if [[ ! -s $cjk ]]; then
  mkdir -p "$(dirname "$cjk")"
  /usr/bin/python3 - "$cjk" << 'PYTHON'
import sys
from fontTools import subset

points = set()
def rows(codec, leads):
    for lead in leads:
        for trail in range(0xA1, 0xFF):
            try:
                points.update(ord(c) for c in bytes([lead, trail]).decode(codec))
            except UnicodeDecodeError:
                pass
rows("gb2312", range(0xA1, 0xF8))  # symbols and the 6763 hanzi
rows("euc_jp", range(0xA1, 0xD0))  # symbols, kana and the level 1 kanji
rows("euc_kr", range(0xA1, 0xC9))  # symbols and the 2350 Hangul syllables
for low, high in ((0x3000, 0x303F), (0x3040, 0x30FF), (0xFF00, 0xFFEF)):
    points.update(range(low, high + 1))
points = {p for p in points if p >= 0x2000}  # the Latin font has the rest

options = subset.Options()
options.font_number = 0
options.name_IDs = ["*"]  # the family name is how the font library finds it
font = subset.load_font("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", options)
subsetter = subset.Subsetter(options)
subsetter.populate(unicodes=points)
subsetter.subset(font)
subset.save_font(font, sys.argv[1] + ".partial", options)
PYTHON
  mv "$cjk.partial" "$cjk"
fi
