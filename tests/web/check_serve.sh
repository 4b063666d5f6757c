#!/usr/bin/env bash
# `quarnel serve OUT/`: a real server on 127.0.0.1 (a free port) over a folder made here, asked with
# curl: the files' types, the cross-origin isolation headers on every answer, HEAD, a query ignored,
# and what it refuses: paths that leave the folder (.., encoded .., a link pointing out), a missing
# file, another method, a bad --port.
#   check_serve.sh PLAYER
set -uo pipefail
player=$1
work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2> /dev/null; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

mkdir -p "$work/out/fonts" "$work/out/sub"
echo '<!DOCTYPE html><title>page</title>' > "$work/out/index.html"
echo 'sub page' > "$work/out/sub/index.html"
printf '\0asm\1\0\0\0' > "$work/out/quarnel.wasm"
echo 'createQuarnel' > "$work/out/quarnel.js"
echo 'PK' > "$work/out/game.zip"
echo 'font' > "$work/out/fonts/DejaVuSans.TTF"
echo 'secret' > "$work/secret.txt"
ln -s "$work/secret.txt" "$work/out/link.txt"

"$player" serve "$work/out" --port 0 > "$work/log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's|.*at http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/log")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { echo "FAIL the server printed no address: $(cat "$work/log")"; exit 1; }
base=http://127.0.0.1:$port

# status and the header's value: ask PATH TYPE [curl options]
ask() {
  local path=$1 want=$2
  shift 2
  local headers
  headers=$(curl -s -o "$work/body" -D - "$@" "$base$path" | tr -d '\r')
  local status type
  status=$(head -n1 <<< "$headers" | cut -d' ' -f2)
  type=$(sed -n 's/^Content-Type: //Ip' <<< "$headers")
  [[ "$status $type" == "$want" ]] || fail "$path $*: got '$status $type', want '$want'"
  if [[ $status == 200 ]]; then
    grep -qx 'Cross-Origin-Opener-Policy: same-origin' <<< "$headers" || fail "$path: no COOP header"
    grep -qx 'Cross-Origin-Embedder-Policy: require-corp' <<< "$headers" || fail "$path: no COEP header"
  fi
}
while read -r path want; do
  ask "$path" "$want"
done << 'TABLE'
/ 200 text/html; charset=utf-8
/index.html?size=320x240#x 200 text/html; charset=utf-8
/quarnel.wasm 200 application/wasm
/quarnel.js 200 text/javascript; charset=utf-8
/game.zip 200 application/zip
/fonts/DejaVuSans.TTF 200 font/ttf
/sub 200 text/html; charset=utf-8
/fonts%2FDejaVuSans.TTF 200 font/ttf
/missing.png 404 text/plain; charset=utf-8
/link.txt 404 text/plain; charset=utf-8
/%2e%2e/secret.txt 404 text/plain; charset=utf-8
/sub/%2E%2E/%2E%2E/secret.txt 404 text/plain; charset=utf-8
/%zz 404 text/plain; charset=utf-8
TABLE
ask /../secret.txt "404 text/plain; charset=utf-8" --path-as-is
ask /sub/../../secret.txt "404 text/plain; charset=utf-8" --path-as-is
ask /index.html "405 text/plain; charset=utf-8" -X POST -d x
cmp -s "$work/out/quarnel.wasm" <(curl -s "$base/quarnel.wasm") || fail "the wasm file's bytes differ"
grep -q secret <(curl -s --path-as-is "$base/../secret.txt") && fail "a file outside the folder was served"
# HEAD: the length, no body.
length=$(curl -s -I "$base/index.html" | tr -d '\r' | sed -n 's/^Content-Length: //Ip')
[[ $length == $(stat -c %s "$work/out/index.html") ]] || fail "HEAD gave length '$length'"

kill "$server" 2> /dev/null
wait "$server" 2> /dev/null
server=
for bad in "--port" "--port 70000" "--port x"; do
  # shellcheck disable=SC2086
  "$player" serve "$work/out" $bad > "$work/log" 2>&1
  [[ $? -eq 2 ]] || fail "serve $bad was not refused as a usage error"
done
"$player" serve "$work/none" --port 0 > "$work/log" 2>&1 && fail "a missing folder was served"

[[ $failed -eq 0 ]] && echo "serve: ok"
exit $failed
