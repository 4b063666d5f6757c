# Lua host globals (readFile, readDataFromZip, zipString) and the qvdebug module.
list(APPEND HOST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LuaGlobals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qvdebug.cpp)
list(APPEND HOST_DEPS quarnel_io PkgConfig::LUAJIT)
