# Shared part of the cross toolchain files (toolchain-armhf.cmake, toolchain-arm64.cmake): Debian's
# cross compiler for QUARNEL_CROSS_TRIPLE, the target's libraries from the sysroot that
# scripts/sysroot.sh unpacks (QUARNEL_SYSROOT, or the environment variable of that name), host programs (tolua++, javac, python) from the host, and the target's
# programs run through qemu-user with the sysroot as the root of their file names.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUARNEL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUARNEL_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUARNEL_CROSS_TRIPLE})

if(NOT QUARNEL_SYSROOT)
  set(QUARNEL_SYSROOT $ENV{QUARNEL_SYSROOT})
endif()
if(NOT QUARNEL_SYSROOT OR NOT EXISTS ${QUARNEL_SYSROOT}/usr/include)
  message(FATAL_ERROR "No sysroot in ${QUARNEL_SYSROOT}: make it with scripts/sysroot.sh ${QUARNEL_CROSS_ARCH} <dir> and pass -DQUARNEL_SYSROOT=<dir>/root")
endif()
# Checks that CMake compiles in scratch projects read this file again: they need the same sysroot.
set(ENV{QUARNEL_SYSROOT} ${QUARNEL_SYSROOT})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUARNEL_SYSROOT)

set(CMAKE_SYSROOT ${QUARNEL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${QUARNEL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files and prefixes their paths with the sysroot.
set(ENV{PKG_CONFIG_LIBDIR}
  ${QUARNEL_SYSROOT}/usr/lib/${QUARNEL_CROSS_TRIPLE}/pkgconfig:${QUARNEL_SYSROOT}/usr/lib/pkgconfig:${QUARNEL_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${QUARNEL_SYSROOT})
set(ENV{PKG_CONFIG_PATH} "")

# The JVM library of the target (the player links it); jni.h is the same on every Linux target and
# comes from the host's JDK, as the target's runtime package has no headers.
set(ENV{JAVA_HOME} /usr/lib/jvm/java-17-openjdk-${QUARNEL_CROSS_ARCH})
file(GLOB quarnel_host_jdk LIST_DIRECTORIES true /usr/lib/jvm/java-17-openjdk-*)
list(FILTER quarnel_host_jdk EXCLUDE REGEX "-(armhf|arm64)$")
list(GET quarnel_host_jdk 0 quarnel_host_jdk)
set(JAVA_INCLUDE_PATH ${quarnel_host_jdk}/include CACHE PATH "")
set(JAVA_INCLUDE_PATH2 ${quarnel_host_jdk}/include/linux CACHE PATH "")
set(JAVA_AWT_INCLUDE_PATH ${quarnel_host_jdk}/include CACHE PATH "")
set(JAVA_JVM_LIBRARY ${QUARNEL_SYSROOT}/usr/lib/jvm/java-17-openjdk-${QUARNEL_CROSS_ARCH}/lib/server/libjvm.so CACHE FILEPATH "")
set(JAVA_AWT_LIBRARY ${QUARNEL_SYSROOT}/usr/lib/jvm/java-17-openjdk-${QUARNEL_CROSS_ARCH}/lib/libjawt.so CACHE FILEPATH "")
set(Java_JAVAC_EXECUTABLE ${quarnel_host_jdk}/bin/javac CACHE FILEPATH "")
set(Java_JAVA_EXECUTABLE ${quarnel_host_jdk}/bin/java CACHE FILEPATH "")
set(Java_JAR_EXECUTABLE ${quarnel_host_jdk}/bin/jar CACHE FILEPATH "")

# Programs of the build tree find the target's libjvm by its place in the sysroot, so that the JVM's
# own home (the folder of its library) is a real path on the host as well: qemu-user maps file names
# into the sysroot for most system calls, but not for all (statx on armhf), and the JVM finds its class
# image with such a call.
set(CMAKE_BUILD_RPATH ${QUARNEL_SYSROOT}/usr/lib/jvm/java-17-openjdk-${QUARNEL_CROSS_ARCH}/lib/server)

set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARNEL_CROSS_QEMU} -L ${QUARNEL_SYSROOT})
