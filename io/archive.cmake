# Archive extraction service (XCompress): zip through minizip, 7z through libarchive.
list(APPEND IO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/archive_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_7z.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XCompress.cpp)
list(APPEND IO_DEPS PkgConfig::MINIZIP LibArchive::LibArchive)
