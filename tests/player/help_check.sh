#!/bin/sh
# `quarnel run --help` and `quarnel test --help` describe every option the command line takes: each
# option of the run command's table (player/Options.cpp) appears in the help of run, the test
# runner's (player/TestOptions.cpp) in the help of test, the server's (--port) in the help of serve.
#   help_check.sh PLAYER OPTIONS_CPP [TEST_OPTIONS_CPP]
set -u
player=$1 source=$2 test_source=${3:-}
run_help=$("$player" run --help) || { echo "run --help failed"; exit 1; }
test_help=$("$player" test --help) || { echo "test --help failed"; exit 1; }
serve_help=$("$player" serve --help) || { echo "serve --help failed"; exit 1; }
"$player" pack --help | grep -q "usage: quarnel pack \[--bytecode\] DIR GAME.zip" || { echo "pack --help"; exit 1; }
missing=0
options=$(sed -n '/^const RunOption kRunOptions/,/^};/p' "$source" | grep -o '^    {"[a-z-]*"' | sed 's/.*"\([a-z-]*\)"/--\1/' | sort -u)
[ $(printf '%s\n' "$options" | wc -l) -gt 20 ] || { echo "the option table was not found in $source"; exit 1; }
for option in $options --version; do
  printf '%s\n' "$run_help" | grep -q -- "^  $option\b" || { echo "run --help lacks $option"; missing=1; }
done
test_options="--help"
[ -n "$test_source" ] && test_options="$test_options $(grep -o '^    {"[a-z-]*"' "$test_source" | sed 's/.*"\([a-z-]*\)"/--\1/' | sort -u)"
for option in $test_options; do
  printf '%s\n' "$test_help" | grep -q -- "^  $option\b" || { echo "test --help lacks $option"; missing=1; }
done
for option in --port --help; do
  printf '%s\n' "$serve_help" | grep -q -- "^  $option\b" || { echo "serve --help lacks $option"; missing=1; }
done
[ $missing -eq 0 ] && echo "every option is described"
