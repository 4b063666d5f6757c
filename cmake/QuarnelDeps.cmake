# Imported targets for every dependency, in two sections: what the library needs (everything a
# device has), then what only the desktop's player, tests and benchmarks need.
#
# Library dependencies are found with find_package, or find_path and find_library, so a toolchain
# file (the NDK's) satisfies them from a prefix through CMAKE_PREFIX_PATH or CMAKE_FIND_ROOT_PATH.
# On the desktop pkg-config is the fallback for what those do not find. On Debian 12 everything
# comes from the packages of scripts/deps.sh.

set(QUARNEL_TARGET desktop CACHE STRING
  "What is built: desktop (libquarnel with the player, tests and benchmarks), device (libquarnel alone, linking only what a device has) or web (the library and the web host, with emscripten)")
set_property(CACHE QUARNEL_TARGET PROPERTY STRINGS desktop device web)
if(QUARNEL_TARGET STREQUAL "device")
  # The platform files of the library (*_android.cpp): a device's log, fonts and module folders.
  set(QUARNEL_PLATFORM android)
elseif(QUARNEL_TARGET STREQUAL "desktop")
  set(QUARNEL_PLATFORM desktop)
elseif(QUARNEL_TARGET STREQUAL "web")
  # The web page's platform files (*_web.cpp) and dependencies (cmake/QuarnelWeb.cmake).
  set(QUARNEL_PLATFORM web)
  include(QuarnelWeb)
  return()
else()
  message(FATAL_ERROR "QUARNEL_TARGET is desktop, device or web, not '${QUARNEL_TARGET}'")
endif()

# quarnel_find_library(<target> HEADER <file> NAMES <library>... [HEADER_SUFFIXES <dir>...]
#                      [LIBRARY_SUFFIXES <dir>...] [DEPS <target>...] [PKG <module>] [OPTIONAL])
# Makes the imported target <target> from a header and a library found in the search prefixes; on
# the desktop, from pkg-config's module PKG when they are not found. Fails unless OPTIONAL.
function(quarnel_find_library target)
  cmake_parse_arguments(ARG "OPTIONAL" "HEADER;PKG" "NAMES;HEADER_SUFFIXES;LIBRARY_SUFFIXES;DEPS" ${ARGN})
  string(MAKE_C_IDENTIFIER ${target} var)
  find_path(${var}_INCLUDE_DIR ${ARG_HEADER} PATH_SUFFIXES ${ARG_HEADER_SUFFIXES})
  find_library(${var}_LIBRARY NAMES ${ARG_NAMES} PATH_SUFFIXES ${ARG_LIBRARY_SUFFIXES})
  if(${var}_INCLUDE_DIR AND ${var}_LIBRARY)
    add_library(${target} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
      IMPORTED_LOCATION ${${var}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${${var}_INCLUDE_DIR}
      INTERFACE_LINK_LIBRARIES "${ARG_DEPS}")
  elseif(ARG_PKG AND QUARNEL_TARGET STREQUAL "desktop")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(${var}_PKG IMPORTED_TARGET GLOBAL ${ARG_PKG})
    if(${var}_PKG_FOUND)
      add_library(${target} INTERFACE IMPORTED GLOBAL)
      set_target_properties(${target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${${var}_PKG_INCLUDE_DIRS}"
        INTERFACE_LINK_LIBRARIES "PkgConfig::${var}_PKG;${ARG_DEPS}")
    endif()
  endif()
  if(NOT TARGET ${target} AND NOT ARG_OPTIONAL)
    message(FATAL_ERROR "${target}: no ${ARG_HEADER} with a library ${ARG_NAMES} in the search prefixes"
      " (CMAKE_PREFIX_PATH, CMAKE_FIND_ROOT_PATH)")
  endif()
endfunction()

# ---- The library: what a device has ----

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(LibArchive REQUIRED)
find_package(Threads REQUIRED)
find_package(Freetype REQUIRED)
add_library(Quarnel::FreeType INTERFACE IMPORTED GLOBAL)
set_target_properties(Quarnel::FreeType PROPERTIES INTERFACE_LINK_LIBRARIES Freetype::Freetype)
quarnel_find_library(Quarnel::LuaJIT HEADER luajit.h HEADER_SUFFIXES luajit-2.1 luajit-2.0
  NAMES luajit-5.1 luajit PKG luajit)
quarnel_find_library(Quarnel::Minizip HEADER minizip/unzip.h NAMES minizip DEPS ZLIB::ZLIB PKG minizip)
if(Quarnel__Minizip_INCLUDE_DIR)
  # Its headers are included both as <minizip/unzip.h> and as <unzip.h>, as its pkg-config module has it.
  set_property(TARGET Quarnel::Minizip APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    ${Quarnel__Minizip_INCLUDE_DIR}/minizip)
endif()
quarnel_find_library(Quarnel::PugiXML HEADER pugixml.hpp NAMES pugixml PKG pugixml)
quarnel_find_library(Quarnel::EGL HEADER EGL/egl.h NAMES EGL PKG egl)
quarnel_find_library(Quarnel::GLESv2 HEADER GLES2/gl2.h NAMES GLESv2 PKG glesv2)

# tolua++: the static runtime (for the target) and the generator that turns .pkg files into C++
# (run on the build machine: a cross toolchain's find_program looks at the host).
find_library(TOLUA_LIBRARY NAMES tolua++5.1 tolua++ REQUIRED)
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)
find_program(TOLUA_EXECUTABLE NAMES tolua++5.1 tolua++ REQUIRED)
add_library(tolua STATIC IMPORTED GLOBAL)
set_target_properties(tolua PROPERTIES
  IMPORTED_LOCATION ${TOLUA_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TOLUA_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES Quarnel::LuaJIT)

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

# JNI through jni.h alone: the library reaches the JVM through the JNIEnv it is handed. A device's
# sysroot has jni.h; elsewhere it comes from a JDK (JAVA_HOME, else Debian's OpenJDK 17).
if(NOT DEFINED ENV{JAVA_HOME} AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64)
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
elseif(DEFINED ENV{JAVA_HOME})
  set(JAVA_HOME $ENV{JAVA_HOME})
endif()
add_library(jni_headers INTERFACE)
if(QUARNEL_TARGET STREQUAL "device")
  find_path(QUARNEL_JNI_INCLUDE_DIR jni.h)
  if(NOT QUARNEL_JNI_INCLUDE_DIR)
    find_package(JNI)
    if(NOT JAVA_INCLUDE_PATH OR NOT JAVA_INCLUDE_PATH2)
      message(FATAL_ERROR "no jni.h: give the NDK's sysroot or set JAVA_HOME")
    endif()
    set(QUARNEL_JNI_INCLUDE_DIR ${JAVA_INCLUDE_PATH} ${JAVA_INCLUDE_PATH2})
  endif()
  set(JNI_INCLUDE_DIRS ${QUARNEL_JNI_INCLUDE_DIR})
  # The device's log (Android's liblog; Debian's android-liblog-dev keeps it in an android/ folder).
  quarnel_find_library(Quarnel::AndroidLog HEADER android/log.h HEADER_SUFFIXES android
    NAMES log LIBRARY_SUFFIXES android)
else()
  find_package(Java 17 REQUIRED COMPONENTS Development)
  find_package(JNI REQUIRED COMPONENTS JVM)
endif()
target_include_directories(jni_headers INTERFACE ${JNI_INCLUDE_DIRS})

# ---- The desktop: the player, the tests and the benchmarks ----

if(QUARNEL_TARGET STREQUAL "desktop")
  # The desktop's font folders (engine/base/System_desktop.cpp).
  quarnel_find_library(Quarnel::Fontconfig HEADER fontconfig/fontconfig.h NAMES fontconfig PKG fontconfig)
  # The player's sound: decoding and the sound device.
  quarnel_find_library(Quarnel::Sndfile HEADER sndfile.h NAMES sndfile PKG sndfile)
  quarnel_find_library(Quarnel::SDL2 HEADER SDL2/SDL.h NAMES SDL2 PKG sdl2)
  # The player's window (optional: without it the player runs headless only).
  quarnel_find_library(Quarnel::GLFW HEADER GLFW/glfw3.h NAMES glfw glfw3 PKG glfw3 OPTIONAL)
endif()
