# 64-bit ARM (a device's arm64-v8a): Debian's cross compiler and a sysroot from
# scripts/sysroot.sh arm64 (see QuarnelCross.cmake).
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARNEL_CROSS_ARCH arm64)
set(QUARNEL_CROSS_TRIPLE aarch64-linux-gnu)
set(QUARNEL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/QuarnelCross.cmake)
