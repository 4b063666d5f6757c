#!/usr/bin/env bash
# Writes a game's web folder with `quarnel web GAME OUT/` (the page, its loader, the library as
# WebAssembly, the game's package game.zip and the page's fonts), after building what it needs: the
# web target (scripts/web-build.sh; QUARNEL_WEB_BUILD_DIR overrides build/web) and the desktop
# player (scripts/build.sh, when it is missing).
#
#   scripts/web-package.sh GAME OUT/
set -euo pipefail
if [[ $# -ne 2 || $1 == --help ]]; then
  echo "usage: scripts/web-package.sh GAME OUT/" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/web-build.sh" > /dev/null
export QUARNEL_WEB_DIR=${QUARNEL_WEB_BUILD_DIR:-$root/build/web}/web
player=${QUARNEL_BUILD_DIR:-$root/build}/player/quarnel
[[ -x $player ]] || "$root/scripts/build.sh" > /dev/null
exec "$player" web "$1" "$2"
