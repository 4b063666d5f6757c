#!/bin/sh
# --log-quiet keeps the engine's lines of the named tags off the console and nothing else;
# --log-level drops the lines below it (the game's print is level 1).
#   log_filter.sh PLAYER GAME   (a game that loads pictures and prints "hello:" lines)
set -u
player=$1 game=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }
run() { "$player" run "$game" --frames 1 --no-java --no-audio "$@" 2>&1; }

all=$(run)
printf '%s\n' "$all" | grep -q "^timemeasure: load file:" || fail "the game logs no timemeasure lines: $all"
printf '%s\n' "$all" | grep -q "^XEventCenter Registe Event" || fail "the game logs no XEventCenter line: $all"

quiet=$(run --log-quiet=timemeasure,XEventCenter)
printf '%s\n' "$quiet" | grep -Eq "^(timemeasure|XEventCenter)" && fail "--log-quiet left tagged lines: $quiet"
# Every other line is there, unchanged and in order.
[ "$(printf '%s\n' "$all" | grep -Ev '^(timemeasure|XEventCenter)')" = "$quiet" ] || fail "--log-quiet changed other lines:
$quiet"

above=$(run --log-level 2)
printf '%s\n' "$above" | grep -q "^hello:" && fail "--log-level 2 kept the level-1 prints: $above"
printf '%s\n' "$above" | grep -q "ran 1 frames" || fail "--log-level 2: the run failed: $above"
[ "$(run --log-level 1 | grep -v "^timemeasure")" = "$(printf "%s\n" "$all" | grep -v "^timemeasure")" ] || fail "--log-level 1 is not the default"
[ $failed -eq 0 ] && echo "the log is filtered as asked"
