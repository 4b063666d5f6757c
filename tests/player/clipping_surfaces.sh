#!/bin/sh
# Nested and inverted clipping nodes draw the same exact picture on every surface: headless, and in
# a window through GLX and through EGL (the window's stencil). Arguments: the player, the checker,
# the game, a scratch folder. Run under an X server (xvfb-run).
set -e
player=$1 check=$2 game=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
for surface in headless glx egl; do
  case $surface in
  headless) options=--headless ;;
  *) options="--window --unpaced --context $surface" ;;
  esac
  "$player" run "$game" --no-audio --no-java --size 200x100 --frames 3 --data-dir "$out/data" \
    --screenshot "$out/$surface.png" $options
  "$check" "$out/$surface.png"
done
