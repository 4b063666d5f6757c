# The web target's dependencies (-DQUARNEL_TARGET=web, configured with emcmake): the same imported
# targets that QuarnelDeps.cmake makes for the desktop and the device, from the prefix that
# scripts/web-deps.sh builds with emscripten from Debian's source packages (QUARNEL_WEB_DEPS).
#
# The script VM is PUC Lua 5.1 with LuaBitOp as `bit`: LuaJIT does not run as WebAssembly. It keeps
# the target name Quarnel::LuaJIT, which every folder links for the Lua 5.1 C API.

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "the web target is configured with emscripten: emcmake cmake -DQUARNEL_TARGET=web …"
    " (scripts/web-build.sh does it)")
endif()
set(QUARNEL_WEB_DEPS ${PROJECT_SOURCE_DIR}/build/web-deps CACHE PATH
  "The prefix of the web target's C libraries, made by scripts/web-deps.sh")
if(NOT EXISTS ${QUARNEL_WEB_DEPS}/.complete)
  message(FATAL_ERROR "no web dependencies in ${QUARNEL_WEB_DEPS}: run scripts/web-deps.sh ${QUARNEL_WEB_DEPS}")
endif()

# quarnel_web_library(<target> <library file> [DEPS <target>...] [INCLUDES <dir>...])
function(quarnel_web_library target file)
  cmake_parse_arguments(ARG "" "" "DEPS;INCLUDES" ${ARGN})
  set(path ${QUARNEL_WEB_DEPS}/lib/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${target}: ${path} is missing: run scripts/web-deps.sh again")
  endif()
  if(NOT ARG_INCLUDES)
    set(ARG_INCLUDES ${QUARNEL_WEB_DEPS}/include)
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${path}
    INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${ARG_DEPS}")
endfunction()

set(web_include ${QUARNEL_WEB_DEPS}/include)
quarnel_web_library(ZLIB::ZLIB libz.a)
quarnel_web_library(PNG::PNG libpng16.a DEPS ZLIB::ZLIB)
quarnel_web_library(JPEG::JPEG libjpeg.a)
quarnel_web_library(Quarnel::LZMA liblzma.a)
quarnel_web_library(LibArchive::LibArchive libarchive.a DEPS Quarnel::LZMA ZLIB::ZLIB)
quarnel_web_library(Freetype::Freetype libfreetype.a DEPS ZLIB::ZLIB INCLUDES ${web_include}/freetype2)
add_library(Quarnel::FreeType INTERFACE IMPORTED GLOBAL)
set_target_properties(Quarnel::FreeType PROPERTIES INTERFACE_LINK_LIBRARIES Freetype::Freetype)
quarnel_web_library(Quarnel::PugiXML libpugixml.a)
quarnel_web_library(Quarnel::Minizip libminizip.a DEPS ZLIB::ZLIB INCLUDES ${web_include} ${web_include}/minizip)
quarnel_web_library(MbedTLS::crypto libmbedcrypto.a)

quarnel_web_library(Quarnel::Lua51 liblua5.1.a INCLUDES ${web_include}/lua5.1)
quarnel_web_library(Quarnel::LuaBitOp libluabitop.a DEPS Quarnel::Lua51 INCLUDES ${web_include}/lua5.1)
add_library(Quarnel::LuaJIT INTERFACE IMPORTED GLOBAL)
set_target_properties(Quarnel::LuaJIT PROPERTIES INTERFACE_LINK_LIBRARIES "Quarnel::Lua51;Quarnel::LuaBitOp")

# tolua++: the runtime built for the web; the generator is the build machine's (Debian's tolua++5.1).
set(TOLUA_LIBRARY ${QUARNEL_WEB_DEPS}/lib/libtolua++5.1.a)
set(TOLUA_INCLUDE_DIR ${web_include}/lua5.1)
find_program(TOLUA_EXECUTABLE NAMES tolua++5.1 tolua++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(tolua STATIC IMPORTED GLOBAL)
set_target_properties(tolua PROPERTIES
  IMPORTED_LOCATION ${TOLUA_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TOLUA_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES Quarnel::LuaJIT)

# GL: WebGL 1 through emscripten's GLES 2.0 library. The engine draws from client-side vertex
# arrays, which GLES 2.0 has and WebGL lacks: FULL_ES2 copies them into buffers at each draw. EGL is
# emscripten's too (nothing in the library uses it; the web host makes its context on the canvas).
add_library(Quarnel::GLESv2 INTERFACE IMPORTED GLOBAL)
set_target_properties(Quarnel::GLESv2 PROPERTIES INTERFACE_LINK_OPTIONS "-sMAX_WEBGL_VERSION=1;-sFULL_ES2=1")
add_library(Quarnel::EGL INTERFACE IMPORTED GLOBAL)

# Threads: by default the library is built without shared memory (a page needs no cross-origin
# isolation), and the web host runs the worker pools between frames. QUARNEL_WEB_THREADS builds it
# with emscripten's pthreads (Web Workers over shared memory, which a page has only when its server
# sends the cross-origin isolation headers): every object of the module, the C libraries' too
# (QUARNEL_WEB_THREADS=1 scripts/web-deps.sh), is compiled for shared memory.
option(QUARNEL_WEB_THREADS "Build the web target with threads (emscripten's pthreads)" OFF)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
if(QUARNEL_WEB_THREADS)
  add_compile_options(-pthread)
  add_link_options(-pthread)
endif()

# JNI's types only (jni.h of the build machine's JDK): the web host is JavaScript, and the calls the
# library makes to a JVM find none.
add_library(jni_headers INTERFACE)
if(NOT DEFINED ENV{JAVA_HOME} AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64)
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
elseif(DEFINED ENV{JAVA_HOME})
  set(JAVA_HOME $ENV{JAVA_HOME})
endif()
find_path(QUARNEL_JNI_INCLUDE_DIR jni.h PATHS ${JAVA_HOME}/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
find_path(QUARNEL_JNI_MD_INCLUDE_DIR jni_md.h PATHS ${JAVA_HOME}/include/linux NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT QUARNEL_JNI_INCLUDE_DIR OR NOT QUARNEL_JNI_MD_INCLUDE_DIR)
  message(FATAL_ERROR "no jni.h: set JAVA_HOME to a JDK (scripts/deps.sh installs OpenJDK 17)")
endif()
set(JNI_INCLUDE_DIRS ${QUARNEL_JNI_INCLUDE_DIR} ${QUARNEL_JNI_MD_INCLUDE_DIR})
target_include_directories(jni_headers INTERFACE ${JNI_INCLUDE_DIRS})

# C++ exceptions are caught where the library guards its entries and its worker starts: emscripten's
# own exception support (its default drops every catch). It goes with emscripten's setjmp and
# longjmp, which Lua's errors use.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fexceptions>)
add_link_options(-fexceptions)
