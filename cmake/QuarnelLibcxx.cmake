# QUARNEL_LIBCXX: everything (library, player, tests) is built against LLVM's libc++, the C++ library
# a device has, with clang. Debian's GoogleTest is compiled against libstdc++, so the tests then build
# GoogleTest and GoogleMock from the sources Debian ships in /usr/src/googletest (QUARNEL_GTEST_SOURCE).
option(QUARNEL_LIBCXX "Build against LLVM's libc++ (needs clang and libc++-dev)" OFF)
set(QUARNEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built with libc++")
if(QUARNEL_LIBCXX)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUARNEL_LIBCXX needs clang: configure a fresh build folder with CC=clang CXX=clang++")
  endif()
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-stdlib=libc++>)
  add_link_options(-stdlib=libc++)
endif()

# The GoogleTest targets the tests link (GTest::gtest_main, GTest::gmock): Debian's build, or the
# sources built here with the project's C++ library.
macro(quarnel_find_gtest)
  if(QUARNEL_LIBCXX)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${QUARNEL_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # The sources define GTest::gtest_main and GTest::gmock themselves.
    include(GoogleTest)
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()
