#!/bin/sh
# quarnel pack: what the ignore file (and, without one, the defaults) leaves out; --bytecode
# scripts that run through the same require with their line numbers; the manifest of every
# entry's SHA-256, which run checks (a changed, added or removed entry is refused).
#   pack_check.sh PLAYER GAME WORK_DIR
set -u
player=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
run() { "$player" run "$@" --frames 1 --no-java --no-audio 2>&1; }
names() { python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$1"; }

# The game with work files around it (made here: a repository keeps no .git of a fixture).
game=$work/game
cp -R "$source" "$game" && mkdir -p "$game/.git" "$game/notes" "$game/keep" || exit 1
for f in .git/HEAD notes/todo.txt keep/a.tmp b.tmp script/.Main.lua.swp script/Main.lua~ .DS_Store; do
  echo "work file" > "$game/$f"
done

"$player" pack "$game" "$work/plain.zip" > /dev/null || fail "pack failed"
expected='keep/a.tmp
quarnel-manifest.txt
script/Main.lua
script/lib/helper.lua'
[ "$(names "$work/plain.zip")" = "$expected" ] || fail "the ignore file's package holds:
$(names "$work/plain.zip")"

# Without an ignore file: the defaults.
rm "$game/.quarnelignore"
"$player" pack "$game" "$work/defaults.zip" > /dev/null || fail "pack without an ignore file failed"
expected='b.tmp
keep/a.tmp
notes/todo.txt
quarnel-manifest.txt
script/Main.lua
script/lib/helper.lua'
[ "$(names "$work/defaults.zip")" = "$expected" ] || fail "the default package holds:
$(names "$work/defaults.zip")"

# An ignore file that leaves out the entry script makes no package.
echo "script/" > "$game/.quarnelignore"
out=$("$player" pack "$game" "$work/none.zip" 2>&1) && fail "a package without its entry script was made"
printf '%s\n' "$out" | grep -q "script/Main.lua is left out by .quarnelignore" || fail "no reason given: $out"
[ -e "$work/none.zip" ] && fail "the refused package was written"
cp "$source/.quarnelignore" "$game/.quarnelignore"

# The manifest lists every other entry with its SHA-256.
python3 - "$work/plain.zip" <<'PY' || fail "the manifest does not match the entries"
import hashlib, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
lines = z.read("quarnel-manifest.txt").decode().splitlines()
listed = {line[66:]: line[:64] for line in lines}
others = [n for n in z.namelist() if n != "quarnel-manifest.txt"]
assert sorted(listed) == sorted(others), (listed, others)
for name in others:
    assert hashlib.sha256(z.read(name)).hexdigest() == listed[name], name
PY
run "$work/plain.zip" | grep -q "pack_game: 42, module true" || fail "the package does not run: $(run "$work/plain.zip")"

# Bytecode: every script compiled, run through the same require, errors with file and line.
"$player" pack --bytecode "$game" "$work/bytecode.zip" > /dev/null || fail "pack --bytecode failed"
python3 - "$work/bytecode.zip" <<'PY' || fail "the scripts are not bytecode"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for name in ("script/Main.lua", "script/lib/helper.lua"):
    assert z.read(name)[:3] == b"\x1bLJ", name
assert z.read("keep/a.tmp") == b"work file\n"
PY
run "$work/bytecode.zip" | grep -q "pack_game: 42, module true" || fail "the bytecode package does not run: $(run "$work/bytecode.zip")"
out=$("$player" run "$work/bytecode.zip" --frames 1 --no-java --no-audio -- fail 2>&1)
printf '%s\n' "$out" | grep -q "script/lib/helper.lua:8: the helper failed on purpose" || fail "bytecode error without its line: $out"
printf '%s\n' "$out" | grep -q "script/Main.lua:6: in main chunk" || fail "bytecode traceback without its lines: $out"

# The web build's Lua is not LuaJIT: quarnel web refuses a bytecode package.
mkdir -p "$work/web-build" && for f in index.html quarnel-loader.js quarnel.js quarnel.wasm; do echo x > "$work/web-build/$f"; done
out=$(QUARNEL_WEB_DIR=$work/web-build "$player" web "$work/bytecode.zip" "$work/web" 2>&1) && fail "quarnel web took a bytecode package"
printf '%s\n' "$out" | grep -q "holds LuaJIT bytecode (script/" || fail "quarnel web gave no reason: $out"

# Changed packages: an entry's bytes, an entry added, an entry removed; the manifest kept as it was.
tamper() {
  python3 - "$work/plain.zip" "$2" "$1" <<'PY'
import sys, zipfile
source, target, how = sys.argv[1:]
z = zipfile.ZipFile(source)
with zipfile.ZipFile(target, "w") as out:
    for name in z.namelist():
        data = z.read(name)
        if how == "change" and name == "script/lib/helper.lua":
            data = data.replace(b"6 * 7", b"6 * 9")
        if how == "remove" and name == "keep/a.tmp":
            continue
        out.writestr(name, data)
    if how == "add":
        out.writestr("script/extra.lua", b"print('added')\n")
PY
}
for case in 'change:its entry "script/lib/helper.lua" was changed after packing' \
            'add:it holds "script/extra.lua", which its manifest does not list' \
            'remove:it lacks "keep/a.tmp", which its manifest lists'; do
  how=${case%%:*} message=${case#*:}
  tamper "$how" "$work/$how.zip"
  out=$(run "$work/$how.zip")
  status=$?
  [ $status -eq 1 ] || fail "$how: status $status, expected 1: $out"
  printf '%s\n' "$out" | grep -qF "$message" || fail "$how: no '$message' in: $out"
  printf '%s\n' "$out" | grep -q "pack_game:" && fail "$how: the changed game ran"
done
[ $failed -eq 0 ] && echo "packages are made and checked as documented"
