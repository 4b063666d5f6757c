#!/usr/bin/env bash
# `quarnel web GAME OUT/` on the desktop: from a stand-in web build (files made here; the browser
# tests use the real one), a game folder and a package each become a web folder whose game.zip the
# player runs; a file that is no game package, and a missing web build, are refused with a message.
#   check_web_folder.sh PLAYER GAME_FOLDER
set -uo pipefail
player=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

mkdir -p "$work/webbuild"
for f in index.html quarnel-loader.js quarnel.js quarnel.wasm; do echo "stand-in $f" > "$work/webbuild/$f"; done
mkdir -p "$work/webbuild/fonts" && echo "stand-in CJK font" > "$work/webbuild/fonts/WenQuanYiMicroHei-CJK.ttf"
export QUARNEL_WEB_DIR=$work/webbuild

"$player" web "$game" "$work/out" > "$work/log" 2>&1 || fail "web from a folder: $(cat "$work/log")"
for f in index.html quarnel-loader.js quarnel.js quarnel.wasm; do
  cmp -s "$work/webbuild/$f" "$work/out/$f" || fail "$f is not the web build's"
done
[[ -s $work/out/fonts/fonts.txt ]] || fail "no fonts/fonts.txt"
grep -qx WenQuanYiMicroHei-CJK.ttf "$work/out/fonts/fonts.txt" || fail "the web build's CJK fallback font is not listed"
while read -r font; do
  [[ -s $work/out/fonts/$font ]] || fail "fonts.txt names $font, which is not there"
done < "$work/out/fonts/fonts.txt"
"$player" run "$work/out/game.zip" --headless --no-audio --no-java --frames 2 > "$work/run" 2>&1 ||
  fail "the web folder's game.zip does not run: $(tail -3 "$work/run")"

[[ ! -e $work/out/quarnel-mt.js ]] || fail "a web build without threads gave quarnel-mt.js"
# With the build with threads beside it, its three files come along.
for f in quarnel-mt.js quarnel-mt.wasm quarnel-mt.worker.js; do echo "stand-in $f" > "$work/webbuild/$f"; done
"$player" web "$game" "$work/out" > "$work/log" 2>&1 || fail "web with threads: $(cat "$work/log")"
for f in quarnel-mt.js quarnel-mt.wasm quarnel-mt.worker.js; do
  cmp -s "$work/webbuild/$f" "$work/out/$f" || fail "$f is not the web build's"
done
rm "$work"/webbuild/quarnel-mt.*

# A package is copied as it is.
"$player" web "$work/out/game.zip" "$work/out2" > "$work/log" 2>&1 || fail "web from a package: $(cat "$work/log")"
cmp -s "$work/out/game.zip" "$work/out2/game.zip" || fail "the package was not copied as it is"

echo "not a zip" > "$work/bad.zip"
if "$player" web "$work/bad.zip" "$work/out3" > "$work/log" 2>&1; then fail "a file that is no package was taken"; fi
[[ ! -e $work/out3/game.zip ]] || fail "a refused package still left game.zip"

rm "$work/webbuild/quarnel.wasm"
if "$player" web "$game" "$work/out4" > "$work/log" 2>&1; then fail "a web build without quarnel.wasm was taken"; fi
grep -qF "(quarnel.wasm is missing): run scripts/web-build.sh" "$work/log" || fail "no message for the missing web build: $(cat "$work/log")"

[[ $failed -eq 0 ]] && echo "web folder: ok"
exit $failed
