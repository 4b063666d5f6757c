# Buffers, zlib helpers and the file and zip-member readers.
list(APPEND IO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/zlib_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_readers.cpp)
list(APPEND IO_DEPS ZLIB::ZLIB PkgConfig::MINIZIP)
