# 32-bit ARM as a device's armeabi-v7a: ARMv7-A with NEON, hard-float calling convention, Thumb-2.
# Debian's cross compiler and a sysroot from scripts/sysroot.sh armhf (see QuarnelCross.cmake).
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(QUARNEL_CROSS_ARCH armhf)
set(QUARNEL_CROSS_TRIPLE arm-linux-gnueabihf)
set(QUARNEL_CROSS_QEMU qemu-arm)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -mthumb")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -mthumb")
include(${CMAKE_CURRENT_LIST_DIR}/QuarnelCross.cmake)
