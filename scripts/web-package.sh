#!/usr/bin/env bash
# Writes a game's web folder: the page (index.html), its loader, the library as WebAssembly
# (quarnel.js, quarnel.wasm), the game's package (game.zip) and the page's fonts (fonts/), ready for
# any static web server.
#
#   scripts/web-package.sh GAME OUT/
#
# GAME is a game folder (packed with `quarnel pack`) or a package made by it. The web target is
# built first when needed (scripts/web-build.sh; QUARNEL_WEB_BUILD_DIR overrides build/web), and the
# desktop player for packing a folder (scripts/build.sh).
set -euo pipefail
if [[ $# -ne 2 || $1 == --help ]]; then
  echo "usage: scripts/web-package.sh GAME OUT/" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
game=$1
out=$2
web=${QUARNEL_WEB_BUILD_DIR:-$root/build/web}/web

"$root/scripts/web-build.sh" > /dev/null
mkdir -p "$out"
if [[ -d $game ]]; then
  player=${QUARNEL_BUILD_DIR:-$root/build}/player/quarnel
  [[ -x $player ]] || "$root/scripts/build.sh" > /dev/null
  tmp=$(mktemp "$out/.game.zip.XXXXXX")
  trap 'rm -f "$tmp"' EXIT
  rm -f "$tmp"
  "$player" pack "$game" "$tmp"
  mv "$tmp" "$out/game.zip"
elif [[ -f $game ]]; then
  cp "$game" "$out/game.zip"
else
  echo "web-package: no game folder or package at $game" >&2
  exit 1
fi
# The page's system fonts (the loader puts them in /fonts, the font folder of the web platform): a
# family that a game names and does not ship is found there, as on a device in /system/fonts.
mkdir -p "$out/fonts"
fonts=(/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
: > "$out/fonts/fonts.txt"
for f in "${fonts[@]}"; do
  if [[ -f $f ]]; then
    cp "$f" "$out/fonts/"
    basename "$f" >> "$out/fonts/fonts.txt"
  else
    echo "web-package: $f is missing (scripts/deps.sh installs fonts-dejavu-core); the page has no fonts of its own" >&2
  fi
done
cp "$web"/index.html "$web"/quarnel-loader.js "$web"/quarnel.js "$web"/quarnel.wasm "$out/"
echo "web-package: $out holds the page, the library and game.zip; serve it with" \
  "python3 -m http.server --directory $out 8000 --bind 127.0.0.1"
