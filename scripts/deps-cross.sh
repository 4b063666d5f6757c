#!/usr/bin/env bash
# Installs what the device checks of scripts/config.sh need beyond scripts/deps.sh: clang with LLVM's
# libc++ (the device's C++ library), Debian's cross compilers for armhf and arm64, and qemu-user to
# run their programs. The targets' own libraries are not installed: scripts/sysroot.sh unpacks them
# into a build folder; their architectures are added to dpkg here. Does nothing when every package
# is already there.
set -euo pipefail
packages=(clang libc++-dev libc++abi-dev g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user)

if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# The targets' architectures, so that apt finds their packages for scripts/sysroot.sh (here, once,
# before builds for both targets may start side by side).
added=0
for arch in armhf arm64; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "deps-cross: adding the $arch architecture to dpkg"
    "${sudo[@]}" dpkg --add-architecture "$arch"
    added=1
  fi
done
if [[ $added -eq 1 ]]; then
  "${sudo[@]}" apt-get update -q
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "deps-cross: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
