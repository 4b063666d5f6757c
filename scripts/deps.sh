#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quarnel need.
# Does nothing when every package is already there; runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config ca-certificates git
  # script VM and bindings
  libluajit-5.1-dev libtolua++5.1-dev lua-cjson lua-socket lua-messagepack
  # the lxyssl script module's crypto library
  libmbedtls-dev
  # compression and archives
  zlib1g-dev libminizip-dev libarchive-dev
  # pictures, property lists, text
  libfast-float-dev libpng-dev libjpeg-dev libpugixml-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei python3-fonttools
  # audio of the desktop player: decoding (WAV, OGG Vorbis, FLAC, MP3) and the sound device
  libsndfile1-dev libsdl2-dev
  # GL: EGL and GLES from Mesa, headless or windowed
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libglfw3-dev
  # Java host
  openjdk-17-jdk-headless openjdk-17-jdk
  # tests, benchmarks, fixtures, fuzzing (clang's sanitizer and libFuzzer runtimes are only a
  # recommendation of clang, which --no-install-recommends skips)
  libgtest-dev libgmock-dev libbenchmark-dev zip unzip p7zip-full clang libclang-rt-dev nlohmann-json3-dev curl
  # peer benchmarks: LÖVE (an independent LuaJIT 2D engine) under a virtual X server
  love xvfb xauth
  # the player's window test: resizing and keys sent to a window on the virtual X server
  xdotool
  # the device target (-DQUARNEL_TARGET=device, tests/device): the Android log's header and library
  android-liblog-dev
  # JSON numbers: from_chars for doubles, which the C++ libraries of a device and the web lack
  libfast-float-dev
  # the editor annotations and the reference of Lua names, generated from the .pkg files
  python3
  # the static checker of Lua (luacheck), run over the examples with the generated configuration
  lua-check
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# The debugger's session test runs the editors' debug-protocol client, from the npm registry, under
# node. A node that brings its own npm (not Debian's packages) is left as it is: Debian's npm
# would conflict with it.
command -v node > /dev/null || missing+=(nodejs)
command -v npm > /dev/null || missing+=(npm)

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
