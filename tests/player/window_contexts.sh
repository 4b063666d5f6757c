#!/bin/sh
# A window made through GLX and one made through EGL draw the same pixels as the headless surface.
# Arguments: the player, the game, a scratch folder. Run under an X server (xvfb-run).
set -e
player=$1 game=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
shot() {
  name=$1
  shift
  "$player" run "$game" --no-audio --fixed-dt 0.0166667 --frames 40 --data-dir "$out/data" --screenshot "$out/$name.png" "$@"
}
shot headless --headless
for api in glx egl; do
  shot "$api" --window --unpaced --context "$api"
  cmp "$out/headless.png" "$out/$api.png"
done
echo "window contexts draw the headless pixels"
