# The engine's own Lua bindings, generated at build time from script/pkg/Engine.pkg.
quarnel_tolua(quarnel_engine ${CMAKE_CURRENT_SOURCE_DIR}/script/pkg/Engine.pkg)
