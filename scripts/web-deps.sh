#!/usr/bin/env bash
# Builds the C libraries of the web target with emscripten, from Debian's source packages, into a
# prefix that the web configuration finds (include/, lib/). Installs Debian's emscripten first.
# Does nothing when the prefix is complete.
#
#   scripts/web-deps.sh [PREFIX]      (default: build/web-deps)
#   QUARNEL_WEB_THREADS=1 scripts/web-deps.sh build/web-deps-mt
#                                     the same libraries compiled for shared memory (-pthread), for
#                                     the build with threads: a module with shared memory links
#                                     only objects compiled for it
#   scripts/web-deps.sh --tools       only the packages (emscripten, dpkg-dev, and chromium and npm
#                                     for the browser tests) and the deb-src list: what needs apt,
#                                     done once before builds that may run side by side
#
# Sources come through `apt-get source`: when no deb-src entry exists, one is added for the suites
# of the system's deb822 sources (/etc/apt/sources.list.d/quarnel-deb-src.sources). emscripten's own
# ports download from elsewhere and are never used.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tools_only=0
if [[ ${1:-} == --tools ]]; then
  tools_only=1
  shift
fi
prefix=${1:-$root/build/web-deps}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
stamp=$prefix/.complete
# What the prefix holds, one source package a line: a change here rebuilds it.
sources=(zlib libpng1.6 libjpeg-turbo freetype pugixml minizip xz-utils libarchive mbedtls lua5.1 tolua++ lua-bitop
  lua-cjson luasocket lua-messagepack)
threads=${QUARNEL_WEB_THREADS:-0}
want="v2 ${sources[*]} fast_float"
[[ $threads == 1 ]] && want="$want threads"
if [[ $tools_only -eq 0 && -f $stamp && $(cat "$stamp") == "$want" ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# ---- emscripten and the source packages ----
need=()
for p in emscripten dpkg-dev; do
  [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true) == "install ok installed" ]] || need+=("$p")
done
# The browser tests' chromium and npm, unless the machine has them already (from anywhere).
if [[ $tools_only -eq 1 ]]; then
  command -v chromium > /dev/null || need+=(chromium)
  command -v npm > /dev/null || need+=(npm)
fi
updated=0
if ((${#need[@]})); then
  echo "web-deps: installing ${need[*]}"
  "${sudo[@]}" apt-get update -q
  updated=1
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

has_deb_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_deb_src; then
  # The same archives and suites as the binary entries, for sources.
  list=/etc/apt/sources.list.d/quarnel-deb-src.sources
  echo "web-deps: adding $list"
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb/ && /debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done > "$tmp"
  if [[ ! -s $tmp ]]; then
    echo "web-deps: no deb822 source entries to copy; add deb-src entries for Debian 12 by hand" >&2
    exit 1
  fi
  "${sudo[@]}" install -m 644 "$tmp" "$list"
  rm -f "$tmp"
  updated=0
fi
if [[ $updated -eq 0 ]] && [[ $(apt-cache showsrc zlib 2>/dev/null | grep -c '^Package:') -eq 0 ]]; then
  "${sudo[@]}" apt-get update -q
fi
[[ $tools_only -eq 1 ]] && exit 0

src=$prefix/src
mkdir -p "$src"
cd "$src"
for p in "${sources[@]}"; do
  if ! compgen -G "$src/$p-[0-9]*/" > /dev/null; then
    apt-get source -q "$p" > "$src/$p.log" 2>&1 || { cat "$src/$p.log" >&2; exit 1; }
  fi
done
dir() { compgen -G "$src/$1-[0-9]*/" | head -n1 | sed 's:/$::'; }

# ---- building ----
# emscripten's JavaScript tools need Debian's node modules (acorn), which a node from elsewhere on
# PATH does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=${WEB_DEPS_JOBS:-6}
cflags="-O2"
[[ $threads == 1 ]] && cflags="-O2 -pthread"
export CFLAGS=$cflags CXXFLAGS=$cflags
mkdir -p "$prefix/include" "$prefix/lib"

cmake_build() { # name source-dir cmake-args...
  local name=$1 dir=$2
  shift 2
  echo "web-deps: $name"
  [[ -f $src/build-$name/.installed ]] && return 0
  rm -rf "$src/build-$name"
  emcmake cmake -S "$dir" -B "$src/build-$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" > "$src/build-$name.log" 2>&1 &&
  cmake --build "$src/build-$name" -j"$jobs" >> "$src/build-$name.log" 2>&1 &&
  cmake --install "$src/build-$name" >> "$src/build-$name.log" 2>&1 &&
  touch "$src/build-$name/.installed" ||
  { tail -n 40 "$src/build-$name.log" >&2; echo "web-deps: $name failed (log: $src/build-$name.log)" >&2; exit 1; }
}

# Compiles the given C files into lib<name>.a.
archive() { # name include-flags -- files...
  local name=$1 flags=$2 out=$src/objs-$1
  shift 2
  echo "web-deps: $name"
  rm -rf "$out" && mkdir -p "$out"
  local f objs=()
  for f in "$@"; do
    emcc $cflags -w $flags -c "$f" -o "$out/$(basename "${f%.c}").o"
    objs+=("$out/$(basename "${f%.c}").o")
  done
  rm -f "$prefix/lib/lib$name.a"
  emar rcs "$prefix/lib/lib$name.a" "${objs[@]}"
}

# zlib: its plain sources (Debian's tarball lacks files that its CMake build lists).
z=$(dir zlib)
[[ -f $z/zconf.h ]] || cp "$z/zconf.h.included" "$z/zconf.h"
archive z "-DHAVE_UNISTD_H -DHAVE_STDARG_H" \
  "$z"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
cp "$z"/{zlib.h,zconf.h} "$prefix/include/"
cmake_build libpng "$(dir libpng1.6)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
cmake_build libjpeg-turbo "$(dir libjpeg-turbo)" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE
cmake_build freetype "$(dir freetype)" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON
cmake_build pugixml "$(dir pugixml)"
# CMake cannot read the byte order from a test program built as .js: it is given.
cmake_build xz "$(dir xz-utils)" -DHAVE_is_big=TRUE -Dis_big=0
cmake_build libarchive "$(dir libarchive)" -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF \
  -DENABLE_CAT=OFF -DENABLE_OPENSSL=OFF -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF \
  -DENABLE_LibGCC=OFF -DENABLE_CNG=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_ICONV=OFF \
  -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=ON -DENABLE_ZLIB=ON
rm -f "$prefix"/lib/libarchive.so*
cmake_build mbedtls "$(dir mbedtls)" -DENABLE_PROGRAMS=OFF -DENABLE_TESTING=OFF -DUSE_SHARED_MBEDTLS_LIBRARY=OFF

# minizip: the zip reader and writer of zlib's contrib, as Debian packages it.
m=$(dir minizip)
archive minizip "-I$prefix/include -DNOCRYPT=0" "$m/ioapi.c" "$m/unzip.c" "$m/zip.c" "$m/mztools.c"
mkdir -p "$prefix/include/minizip"
cp "$m"/{ioapi.h,unzip.h,zip.h,mztools.h,crypt.h} "$prefix/include/minizip/"

# PUC Lua 5.1: the library without the interpreter and compiler programs.
l=$(dir lua5.1)/src
lua_files=()
for f in "$l"/*.c; do
  case $(basename "$f") in lua.c | luac.c | print.c) ;; *) lua_files+=("$f") ;; esac
done
mkdir -p "$prefix/include/lua5.1"
# Debian's luaconf.h names its multiarch folder through this header.
echo '#define DEB_HOST_MULTIARCH "wasm32-emscripten"' > "$prefix/include/lua5.1/lua5.1-deb-multiarch.h"
archive lua5.1 "-DLUA_USE_POSIX -I$prefix/include/lua5.1" "${lua_files[@]}"
cp "$l"/{lua.h,luaconf.h,lualib.h,lauxlib.h} "$prefix/include/lua5.1/"
cp "$(dir lua5.1)/etc/lua.hpp" "$prefix/include/lua5.1/" 2>/dev/null || true

# The tolua++ runtime (the generator runs natively: Debian's tolua++5.1).
t=$(dir tolua++)
archive tolua++5.1 "-I$t/include -I$prefix/include/lua5.1" "$t"/src/lib/*.c
cp "$t/include/tolua++.h" "$prefix/include/lua5.1/"

# LuaBitOp: the `bit` library that LuaJIT has built in.
b=$(dir lua-bitop)
archive luabitop "-I$prefix/include/lua5.1" "$b/bit.c"

# The script modules that the desktop loads from Debian's packages: lua-cjson's `cjson` and
# LuaSocket's `socket.core` and `mime.core` as libraries, and the Lua halves (LuaSocket's socket,
# mime, ltn12 and socket.url, socket.headers; lua-messagepack's MessagePack) under share/lua/5.1,
# which the web build embeds. LuaSocket's protocol modules (http, ftp, smtp) need TCP, which a page
# does not have: they are left out.
c=$(dir lua-cjson)
archive luacjson "-I$prefix/include/lua5.1" "$c"/{lua_cjson,strbuf,fpconv}.c
s=$(dir luasocket)/src
archive luasocket "-I$prefix/include/lua5.1 -DLUASOCKET_API=" \
  "$s"/{luasocket,timeout,buffer,io,auxiliar,compat,options,inet,except,select,tcp,udp,usocket,mime}.c
rm -rf "$prefix/share/lua/5.1" && mkdir -p "$prefix/share/lua/5.1/socket"
cp "$s"/{socket,mime,ltn12}.lua "$prefix/share/lua/5.1/"
cp "$s"/{url,headers}.lua "$prefix/share/lua/5.1/socket/"
cp "$(dir lua-messagepack)/src/MessagePack.lua" "$prefix/share/lua/5.1/"

# fast_float (header-only, Debian's libfast-float-dev from scripts/deps.sh): the JSON parser's doubles.
if [[ -d /usr/include/fast_float ]]; then
  rm -rf "$prefix/include/fast_float" && cp -r /usr/include/fast_float "$prefix/include/"
else
  echo "web-deps: /usr/include/fast_float is missing: run scripts/deps.sh" >&2
  exit 1
fi

echo "$want" > "$stamp"
echo "web-deps: done, in $prefix"
