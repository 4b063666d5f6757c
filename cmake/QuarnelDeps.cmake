# Imported targets for every dependency; all come from Debian packages (scripts/deps.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(GLFW3 IMPORTED_TARGET glfw3)
# The desktop player's sound: decoding and the sound device.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(LibArchive REQUIRED)
find_package(Threads REQUIRED)
# The JDK: Debian's OpenJDK 17 unless JAVA_HOME names another one.
if(NOT DEFINED ENV{JAVA_HOME} AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64)
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
elseif(DEFINED ENV{JAVA_HOME})
  set(JAVA_HOME $ENV{JAVA_HOME})
endif()
find_package(Java 17 REQUIRED COMPONENTS Development)
find_package(JNI REQUIRED COMPONENTS JVM)

# tolua++: the static runtime and the generator that turns .pkg files into C++.
find_library(TOLUA_LIBRARY NAMES tolua++5.1 REQUIRED)
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)
find_program(TOLUA_EXECUTABLE tolua++5.1 REQUIRED)
add_library(tolua STATIC IMPORTED GLOBAL)
set_target_properties(tolua PROPERTIES
  IMPORTED_LOCATION ${TOLUA_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TOLUA_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES PkgConfig::LUAJIT)

# mbedTLS's crypto library, for the lxyssl script module: a library and its headers (found in
# CMAKE_PREFIX_PATH or a sysroot as well, where a device build has no pkg-config). The 2.x series:
# 3.0 removed ARC4, which lxyssl.rc4 needs (2.28 is the long-term branch that Debian 12 ships).
find_path(MBEDTLS_INCLUDE_DIR mbedtls/md.h REQUIRED)
find_library(MBEDCRYPTO_LIBRARY NAMES mbedcrypto REQUIRED)
file(STRINGS ${MBEDTLS_INCLUDE_DIR}/mbedtls/version.h mbedtls_version_line
  REGEX "#define MBEDTLS_VERSION_STRING ")
string(REGEX MATCH "\"([0-9.]+)\"" mbedtls_version_match "${mbedtls_version_line}")
set(MBEDTLS_VERSION ${CMAKE_MATCH_1})
if(NOT MBEDTLS_VERSION VERSION_GREATER_EQUAL 2.28 OR MBEDTLS_VERSION VERSION_GREATER_EQUAL 3)
  message(FATAL_ERROR "lxyssl needs mbedTLS 2.28 or a later 2.x, found '${MBEDTLS_VERSION}' in ${MBEDTLS_INCLUDE_DIR}")
endif()
add_library(MbedTLS::crypto UNKNOWN IMPORTED GLOBAL)
set_target_properties(MbedTLS::crypto PROPERTIES
  IMPORTED_LOCATION ${MBEDCRYPTO_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MBEDTLS_INCLUDE_DIR})

# JNI headers only: the library reaches the JVM through the JNIEnv it is handed, the player links libjvm.
add_library(jni_headers INTERFACE)
target_include_directories(jni_headers INTERFACE ${JNI_INCLUDE_DIRS})
