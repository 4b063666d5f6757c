#!/bin/sh
# A Lua error fails a headless run (status 1): a syntax error of the entry script, a runtime error
# in it, and an error in a callback. Each distinct error is printed once with its traceback; by
# default the run stops at the first, --keep-going runs every frame and counts the repeats.
#   lua_errors.sh PLAYER ERRORS_DIR
set -u
player=$1 games=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# game, a text the output must hold (grep -E), then the player's options.
expect_failure() {
  game=$1 text=$2
  shift 2
  out=$("$player" run "$games/$game" --headless --frames 5 --no-java --no-audio "$@" 2>&1)
  status=$?
  [ $status -eq 1 ] || fail "$game $*: status $status, expected 1"
  printf '%s\n' "$out" | grep -Eq -- "$text" || fail "$game $*: no '$text' in:
$out"
  printf '%s\n' "$out" | grep -q "stack traceback:" || fail "$game $*: no traceback in:
$out"
}
expect_failure syntax "Main.lua:2: unexpected symbol near '='"
expect_failure runtime "Main.lua:3: the entry script failed at load"
expect_failure runtime "Main.lua:6: in main chunk"
expect_failure callback "Main.lua:4: the timer failed"
# Stopped at the first error: the frame it happened in is the last.
expect_failure callback "callback: call 2\$" 
out=$("$player" run "$games/callback" --headless --frames 5 --no-java --no-audio 2>&1)
printf '%s\n' "$out" | grep -q "callback: call 3" && fail "the run went on after the first error"
printf '%s\n' "$out" | grep -q "ran 2 frames" || fail "the run did not stop at frame 2: $out"

# --keep-going: every frame; the error and the engine's line once each, the repeats counted.
expect_failure callback "ran 5 frames" --keep-going
out=$("$player" run "$games/callback" --headless --frames 5 --no-java --no-audio --keep-going 2>&1)
[ "$(printf '%s\n' "$out" | grep -c "stack traceback:")" -eq 1 ] || fail "--keep-going: the traceback was not printed once"
[ "$(printf '%s\n' "$out" | grep -c "^\[LUA ERROR\]")" -eq 1 ] || fail "--keep-going: [LUA ERROR] not shown once"
printf '%s\n' "$out" | grep -q "4 Lua errors (1 distinct)" || fail "--keep-going: no count: $out"
printf '%s\n' "$out" | grep -q "4 times: .*the timer failed" || fail "--keep-going: no repeat count: $out"
[ $failed -eq 0 ] && echo "Lua errors fail the run"
