# Project-wide warnings, sanitizers, and the helpers that subsystem folders use.

add_library(quarnel_warnings INTERFACE)
target_compile_options(quarnel_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# Fuzzing builds the whole library with coverage for libFuzzer and with ASan+UBSan; only the fuzz
# targets themselves link libFuzzer (fuzz/CMakeLists.txt).
if(QUARNEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUARNEL_FUZZ needs clang: configure a fresh build folder with CC=clang CXX=clang++")
  endif()
  if(QUARNEL_SANITIZE STREQUAL "")
    set(QUARNEL_SANITIZE address)
  elseif(NOT QUARNEL_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "QUARNEL_FUZZ builds with QUARNEL_SANITIZE=address, not ${QUARNEL_SANITIZE}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# With the address sanitizer, leak checking is on and the JVM's own allocations are suppressed
# (tests/lsan.supp); with the thread sanitizer, the JVM's own system calls (tests/tsan.supp). The
# GoogleTest cases get QUARNEL_SANITIZER_ENV, the player has the file built in.
set(QUARNEL_SANITIZER_ENV "")
if(QUARNEL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(QUARNEL_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
  # One variable: the test discovery splits lists. Leak checking is on by default with ASan.
  set(QUARNEL_SANITIZER_ENV "LSAN_OPTIONS=suppressions=${QUARNEL_LSAN_SUPPRESSIONS}:print_suppressions=0")
elseif(QUARNEL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(QUARNEL_TSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/tsan.supp)
  set(QUARNEL_SANITIZER_ENV "TSAN_OPTIONS=suppressions=${QUARNEL_TSAN_SUPPRESSIONS}")
endif()

set(QUARNEL_LIBRARIES "" CACHE INTERNAL "subsystem libraries linked into libquarnel")

# The layers: every folder of ours declares the folders it stands on, and may include nothing else of
# the tree. quarnel_layer(DEPS ...) records the calling folder and the quarnel_* targets among DEPS;
# quarnel_write_layers() writes them for the layer test (cmake/CheckLayers.cmake).
set_property(GLOBAL PROPERTY QUARNEL_LAYERS "")
function(quarnel_layer)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(below "")
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^quarnel_")
      list(APPEND below ${dep})
    endif()
  endforeach()
  string(REPLACE ";" "," below "${below}")
  set_property(GLOBAL APPEND PROPERTY QUARNEL_LAYERS "${folder}=${QUARNEL_LAYER_TARGET}:${below}")
endfunction()

function(quarnel_write_layers file)
  get_property(layers GLOBAL PROPERTY QUARNEL_LAYERS)
  string(REPLACE ";" "\n" text "${layers}")
  file(WRITE ${file} "${text}\n")
endfunction()

# quarnel_library(NAME SOURCES ... [DEPS ...]): the static library of the folder that calls it,
# linked whole into libquarnel. DEPS are the folders' targets it stands on and imported targets.
function(quarnel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE quarnel_warnings)
  set(QUARNEL_LIBRARIES ${QUARNEL_LIBRARIES} ${name} CACHE INTERNAL "")
  set(QUARNEL_LAYER_TARGET ${name})
  quarnel_layer(DEPS ${ARG_DEPS})
endfunction()

# quarnel_tolua(TARGET PKG): runs the tolua++ generator on PKG at build time (with our hook file) and
# adds the generated C++ to TARGET. The output lives only in the build tree.
function(quarnel_tolua target pkg)
  get_filename_component(pkg_abs ${pkg} ABSOLUTE)
  get_filename_component(pkg_dir ${pkg_abs} DIRECTORY)
  get_filename_component(pkg_name ${pkg_abs} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/lua_${pkg_name}.cpp)
  file(GLOB_RECURSE pkg_deps CONFIGURE_DEPENDS ${pkg_dir}/*.pkg)
  set(hook ${PROJECT_SOURCE_DIR}/engine/script/tolua_hook.lua)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${TOLUA_EXECUTABLE} -L ${hook} -n ${pkg_name} -o ${out} ${pkg_name}.pkg
    WORKING_DIRECTORY ${pkg_dir}
    DEPENDS ${pkg_deps} ${hook} ${PROJECT_SOURCE_DIR}/engine/script/tracked_types.lua
    COMMENT "tolua++ ${pkg_name}.pkg"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # Generated code is not ours to warn about.
  set_source_files_properties(${out} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()

# quarnel_gtest(NAME SOURCES ... [LIBS ...]): a GoogleTest executable registered with ctest.
function(quarnel_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quarnel quarnel_desktop Quarnel::LuaJIT GTest::gtest_main GTest::gmock quarnel_warnings ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE QUARNEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT "${QUARNEL_SANITIZER_ENV}")
endfunction()

# quarnel_lua_test(FILE): a script test run by `quarnel test FILE`, named lua/<path under tests/>.
# tests/support is on LUA_PATH, so a test may `require "testlib"`.
function(quarnel_lua_test file)
  get_filename_component(abs ${file} ABSOLUTE)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${abs})
  # Under an emulator or a sanitizer a case takes many times its native time: the runner's 30 s a
  # case (what a game's own tests get) is raised there; ctest's limit still bounds the file.
  set(case_timeout)
  if(CMAKE_CROSSCOMPILING OR QUARNEL_SANITIZE)
    set(case_timeout --timeout 240)
  endif()
  add_test(NAME lua/${rel} COMMAND quarnel_player test ${case_timeout} ${abs})
  set_tests_properties(lua/${rel} PROPERTIES TIMEOUT 300
    ENVIRONMENT "LUA_PATH=${PROJECT_SOURCE_DIR}/tests/support/?.lua\;\;")
endfunction()

# quarnel_lua_tests(): every <unit>.lua of the calling test folder, and every <name>/<name>.lua (the
# test of a small game folder whose script/Main.lua the launch runs first).
function(quarnel_lua_tests)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.lua)
  file(GLOB games LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(game IN LISTS games)
    get_filename_component(name ${game} NAME)
    if(IS_DIRECTORY ${game} AND EXISTS ${game}/${name}.lua)
      list(APPEND files ${game}/${name}.lua)
    endif()
  endforeach()
  foreach(file IN LISTS files)
    quarnel_lua_test(${file})
  endforeach()
endfunction()

# quarnel_target_command(VAR TARGET): the file a test runs to start TARGET's program, in VAR: the
# program itself, or in a cross build a script beside the build's root that runs it under the
# emulator (CMAKE_CROSSCOMPILING_EMULATOR), for tests that start it through a shell or from C++.
function(quarnel_target_command var target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(script ${PROJECT_BINARY_DIR}/emulated/${target})
    get_property(made GLOBAL PROPERTY QUARNEL_EMULATED_${target})
    if(NOT made)
      list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
      file(GENERATE OUTPUT ${script}
        CONTENT "#!/bin/sh\nexec '${emulator}' '$<TARGET_FILE:${target}>' \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      set_property(GLOBAL PROPERTY QUARNEL_EMULATED_${target} TRUE)
    endif()
    set(${var} ${script} PARENT_SCOPE)
  else()
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()
