// Small functions of the binding layer that scripts call.
#pragma once

// Calls the global Lua function `name` with no arguments through the current script engine and
// returns its integer result.
int executeGlobalLuaFunction(const char* name);

// Does nothing; kept for scripts that call it.
void registLuaGCMethod();
