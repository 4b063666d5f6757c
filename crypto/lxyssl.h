// The lxyssl script module: message digests, HMAC, RC4, AES and random bytes on mbedTLS.
#pragma once

extern "C" {
#include <lua.h>
}

// Opens the module into L: leaves the module table on the stack (and, as Lua 5.1 modules do, sets
// the global `lxyssl` and package.loaded.lxyssl). Registered as the preload of "lxyssl".
extern "C" int luaopen_lxyssl(lua_State* L);
