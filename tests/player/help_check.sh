#!/bin/sh
# `quarnel run --help` and `quarnel test --help` describe every option the command line takes: each
# option the parser knows (player/Options.cpp) appears in the help of run, the test runner's in
# the help of test, the server's (--port) in the help of serve.
#   help_check.sh PLAYER OPTIONS_CPP
set -u
player=$1 source=$2
run_help=$("$player" run --help) || { echo "run --help failed"; exit 1; }
test_help=$("$player" test --help) || { echo "test --help failed"; exit 1; }
serve_help=$("$player" serve --help) || { echo "serve --help failed"; exit 1; }
"$player" pack --help | grep -q "usage: quarnel pack DIR GAME.zip" || { echo "pack --help"; exit 1; }
missing=0
for option in $(grep -o 'arg == "--[a-z-]*"' "$source" | sed 's/.*"\(--[a-z-]*\)"/\1/' | grep -vx -- --port | sort -u); do
  printf '%s\n' "$run_help" | grep -q -- "^  $option\b" || { echo "run --help lacks $option"; missing=1; }
done
for option in --no-java --help; do
  printf '%s\n' "$test_help" | grep -q -- "^  $option\b" || { echo "test --help lacks $option"; missing=1; }
done
for option in --port --help; do
  printf '%s\n' "$serve_help" | grep -q -- "^  $option\b" || { echo "serve --help lacks $option"; missing=1; }
done
[ $missing -eq 0 ] && echo "every option is described"
