#!/usr/bin/env bash
# Tests the web target in a real browser: installs Debian's chromium and playwright-core from the
# npm registry (into build/web-test) when they are missing, builds the target (scripts/web-build.sh),
# writes the web folders of every example and of the fixtures in tests/web (scripts/web-package.sh), and
# runs tests/web in headless chromium against a server on 127.0.0.1. Without chromium (with
# QUARNEL_WEB_NO_INSTALL=1 and none on PATH) the tests are skipped with a message, never passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${QUARNEL_WEB_TEST_DIR:-$root/build/web-test}
mkdir -p "$work"
if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi

if ! command -v chromium > /dev/null && [[ ${QUARNEL_WEB_NO_INSTALL:-0} != 1 ]]; then
  echo "web-test: installing chromium"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends chromium
fi
if ! command -v chromium > /dev/null; then
  echo "web-test: skipped: no chromium on PATH"
  exit 0
fi
if ! command -v npm > /dev/null; then
  echo "web-test: installing npm"
  "${sudo[@]}" apt-get install -y -q --no-install-recommends npm
fi
# playwright-core drives the chromium on PATH; it downloads no browser. 1.56 runs on Debian's node 18.
if [[ ! -f $work/node_modules/playwright-core/package.json ]]; then
  [[ -f $work/package.json ]] || echo '{"private": true}' > "$work/package.json"
  (cd "$work" && npm install --no-audit --no-fund --silent playwright-core@1.56.1)
fi

for game in "$root"/examples/*/; do
  [[ -f $game/script/Main.lua ]] || continue
  "$root/scripts/web-package.sh" "$game" "$work/pages/$(basename "$game")" > /dev/null
done
# The fixture games, with the pictures and archives they borrow from the examples.
rm -rf "$work/fixtures" && mkdir -p "$work/fixtures"
for game in platform persist services restore input workers; do
  cp -r "$root/tests/web/$game" "$work/fixtures/"
done
cp "$root"/examples/hello/sheet.{plist,png} "$work/fixtures/restore/"
cp "$root/examples/archive/pictures.zip" "$work/fixtures/workers/"
for game in "$work"/fixtures/*/; do
  "$root/scripts/web-package.sh" "$game" "$work/pages/$(basename "$game")" > /dev/null
done
# The desktop player's frame of hello that the web frame is compared with.
player=${QUARNEL_BUILD_DIR:-$root/build}/player/quarnel
[[ -x $player ]] || "$root/scripts/build.sh" > /dev/null
"$player" run "$root/examples/hello" --headless --no-audio --size 480x320 --frames 30 --fixed-dt 0.016666667 \
  --screenshot "$work/hello-desktop-30.png" > "$work/hello-desktop-30.log" 2>&1 ||
  { cat "$work/hello-desktop-30.log" >&2; exit 1; }
QUARNEL_PLAYER=$player QUARNEL_DESKTOP_FRAME=$work/hello-desktop-30.png NODE_PATH=$work/node_modules node "$root/tests/web/web_test.mjs" "$work/pages"
