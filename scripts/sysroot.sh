#!/usr/bin/env bash
# Makes the target's sysroot for a cross build: Debian's packages of ARCH (armhf or arm64) that
# building, linking and running Quarnel need (the C and C++ libraries, the -dev packages, Mesa's
# software renderer, the JVM library the player links), downloaded with apt and unpacked with dpkg -x
# into DIR/root. They are not installed: the host's libtolua++5.1-dev is not multi-arch, and
# installing its :ARCH twin would remove it. The downloads are kept in DIR/debs; the unpacked tree is
# made again only when the set of packages changed.
#   scripts/sysroot.sh ARCH DIR
set -euo pipefail
arch=${1:?usage: sysroot.sh ARCH DIR}
dir=${2:?usage: sysroot.sh ARCH DIR}
case $arch in
  armhf | arm64) ;;
  *) echo "sysroot: unknown architecture $arch (armhf or arm64)" >&2; exit 1 ;;
esac

packages=(
  libc6-dev libstdc++-12-dev
  libluajit-5.1-dev libtolua++5.1-dev
  zlib1g-dev libminizip-dev libarchive-dev libmbedtls-dev
  libfast-float-dev libpng-dev libjpeg-dev libpugixml-dev libfreetype-dev libfontconfig-dev
  libsndfile1-dev libsdl2-dev libglfw3-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev
  openjdk-17-jre-headless
  # the script tests: the Lua modules that `require` finds
  lua-cjson lua-socket
)
# Packages of every architecture: a Lua module, the fonts the text tests draw with.
common=(lua-messagepack fonts-dejavu-core fonts-wqy-microhei)

if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "sysroot: adding the $arch architecture to dpkg"
  "${sudo[@]}" dpkg --add-architecture "$arch"
  "${sudo[@]}" apt-get update -q
fi

mkdir -p "$dir/debs/partial" "$dir/state"
: >"$dir/state/status"
# An empty package status: apt resolves the whole closure as for a fresh target system, and locks
# only this folder's own files.
apt=(apt-get -q -y --no-install-recommends -o "Dir::State::status=$dir/state/status"
  -o "Dir::Cache::archives=$dir/debs" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
if ! "${apt[@]}" install --download-only "${packages[@]/%/:$arch}" "${common[@]}" >"$dir/apt.log" 2>&1; then
  "${sudo[@]}" apt-get update -q >/dev/null
  "${apt[@]}" install --download-only "${packages[@]/%/:$arch}" "${common[@]}" >"$dir/apt.log" 2>&1 || {
    tail -n 30 "$dir/apt.log" >&2
    exit 1
  }
fi
# The debs of the current closure (older versions in the cache are left out).
mkdir -p "$dir/state/none/partial"
"${apt[@]}" -o "Dir::Cache::archives=$dir/state/none" install --print-uris "${packages[@]/%/:$arch}" "${common[@]}" 2>/dev/null |
  sed -n "s/^'[^']*' \([^ ]*\.deb\) .*/\1/p" | sort >"$dir/state/debs.txt"
if [[ -f $dir/root/.debs && -z $(diff "$dir/root/.debs" "$dir/state/debs.txt") ]]; then
  echo "sysroot: $dir/root is up to date ($(wc -l <"$dir/state/debs.txt") packages)"
  exit 0
fi

rm -rf "$dir/root"
mkdir -p "$dir/root"
while read -r deb; do
  dpkg -x "$dir/debs/$deb" "$dir/root"
done <"$dir/state/debs.txt"
rm -rf "$dir/root/usr/share/doc" "$dir/root/usr/share/man" "$dir/root/usr/share/locale"
# No programs of the target: qemu-user looks up every file name in the sysroot first, so a shell or
# tool that a test starts (sh, zip, timeout) is the host's, which runs; the target's would not.
rm -rf "$dir/root/bin" "$dir/root/sbin" "$dir/root/usr/bin" "$dir/root/usr/sbin" "$dir/root/usr/games"
# Absolute links (libz.so -> /lib/...) point into the host; make them relative inside the tree.
find "$dir/root" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  rel=$(realpath -m --relative-to="$(dirname "$link")" "$dir/root$target")
  ln -sfn "$rel" "$link"
done
# The target's font caches go inside the tree (made again with it), not to the host's cache folder,
# where one left from an older tree would hide fonts added since.
mkdir -p "$dir/root/var/cache/fontconfig"
cp "$dir/state/debs.txt" "$dir/root/.debs"
echo "sysroot: $dir/root made from $(wc -l <"$dir/state/debs.txt") packages"
