#!/bin/sh
# The run command's line: `--opt=value` and `--opt value` alike, `--` handing what follows to the
# game as its arg table, the errors of a bad line (status 2 with a message), and --version.
#   options_check.sh PLAYER GAME
set -u
player=$1 game=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# status, a text the output must hold, then the arguments after `run GAME`.
expect() {
  want_status=$1 want_text=$2
  shift 2
  out=$("$player" run "$game" --no-java --no-audio "$@" 2>&1)
  status=$?
  [ "$status" -eq "$want_status" ] || fail "run $*: status $status, expected $want_status: $out"
  printf '%s\n' "$out" | grep -qF -- "$want_text" || fail "run $*: no '$want_text' in: $out"
}
expect 0 "(32x24, headless)" --frames=1 --size=32x24
expect 0 "(40x30, headless)" --frames 1 --size 40x30
expect 0 "args=0" --frames 1
expect 2 "--frames expects a count, got x" --frames=x
expect 2 "--size needs a value" --frames 1 --size
expect 2 "--headless takes no value" --headless=yes
expect 2 "unknown option: --bogus" --bogus=1
expect 2 "more than one game folder: extra" extra --frames 1
expect 2 "--fit expects letterbox, fill or stretch, got wide" --fit wide
expect 2 "--log-quiet expects tags separated by commas" --log-quiet a,,b

# After `--` nothing is an option of the player, not even --help or a second `--`.
out=$("$player" run "$game" --no-java --no-audio --frames 1 -- --size "two words" -- --help 2>&1) || fail "game arguments: $out"
expected='arg[0]='"$game"'
arg[1]=--size
arg[2]=two words
arg[3]=--
arg[4]=--help
args=4'
got=$(printf '%s\n' "$out" | grep '^arg')
[ "$got" = "$expected" ] || fail "game arguments: got
$got"

# The version first, then each part the player runs on.
out=$("$player" --version) || fail "--version failed"
printf '%s\n' "$out" | head -n 1 | grep -Eq '^quarnel [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version first line: $out"
for part in "LuaJIT: LuaJIT 2" "tolua++: tolua++-" "GL renderer: " "GL version: OpenGL ES" "JVM: "; do
  printf '%s\n' "$out" | grep -qF "$part" || fail "--version lacks '$part': $out"
done
[ "$("$player" run --version | head -n 1)" = "$(printf '%s\n' "$out" | head -n 1)" ] || fail "run --version differs"
# A run's log starts with the same line.
first=$("$player" run "$game" --no-java --no-audio --frames 1 2>&1 | head -n 1)
[ "$first" = "$(printf '%s\n' "$out" | head -n 1)" ] || fail "a run's first log line is '$first'"

[ $failed -eq 0 ] && echo "the command line is read as documented"
