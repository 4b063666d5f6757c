-- Hook for the tolua++ generator (its -L option). It runs inside the generator before the package is
-- read and customises the generator through its own tables and hooks; the generated text is never
-- edited afterwards.
--   * Types listed in tracked_types.lua are pushed with identity tracking by every module; the
--     interface types listed there are forgotten with the engine object they belong to.
--   * A LUA_FUNCTION parameter is tested for a Lua function and becomes a new callback handle.
--   * A C string parameter or field must be a string (or a number): nil is refused with the usual
--     argument error instead of reaching native code as a null pointer, except for a parameter
--     declared LUA_STRING_OR_NIL, whose native side defines what null means.
--   * A fixed-size char array field accepts a string on assignment (the stock setter tests for a
--     table, then copies a string).
--   * `delete` forgets every record of the address before destroying the object, so that a later
--     object at the same address is a new object to Lua.
--   * Every Lua number converts to its C type with a range check (NaN gives 0, a value outside the
--     type's range its nearest end, a negative value for an unsigned type wraps as C's conversion
--     through a signed integer does), never through an undefined cast.
--   * A C++ exception thrown by the native call becomes a Lua error naming the function; it never
--     unwinds through the Lua VM.
--   * An object argument that the engine has destroyed raises "invalid '<type>' in argument #N of
--     '<function>'" (toluafix_isliveusertype and toluafix_error), as a destroyed self raises
--     invalid 'self'; nil still passes as a null pointer.
--   * User types (self and object arguments) are tested by toluafix_isusertype: the runtime's test
--     with the metatables that passed it remembered, so a hot setter's self test is a compare;
--     toluafix_tousertype reads the object out of a userdata inline, toluafix_isnoobj counts the
--     arguments inline.

local here = string.gsub(flags.L, "[^/]*$", "")

local tracked = dofile(here .. "tracked_types.lua")
for _, name in ipairs(tracked) do
  _push_functions[name] = "toluafix_pushtracked<" .. name .. ">"
end
for _, name in ipairs(tracked.interfaces) do
  _push_functions[name] = "toluafix_pushinterface<" .. name .. ">"
end

-- Basic types map to tolua_is<kind>, tolua_to<kind> and tolua_push<kind>, with the C type below;
-- LuaSupport.h defines the two kinds added here.
_basic["LUA_FUNCTION"] = "luafunction"
_basic_ctype["luafunction"] = "int"
-- The numeric types (pointers to numbers are not bound: the generator treats them apart).
for _, ctype in ipairs({"char", "int", "short", "long", "unsigned", "float", "double"}) do
  _basic[ctype] = "checkednumber"
end
_basic_ctype["checkednumber"] = "lua_Number"
-- lua_Number keeps the stock conversion; the generator takes only a stock number as the index of an
-- operator[] declaration (whose bindings the .pkg file then writes by hand, with a range test).
_basic["lua_Number"] = "number"
_basic["char*"] = "checkedstring"
_basic["_cstring"] = "checkedstring"
_basic_ctype["checkedstring"] = "const char*"
-- A text parameter where nil means null (LuaSupport.h).
_basic["LUA_STRING_OR_NIL"] = "stringornil"
_basic_ctype["stringornil"] = "const char*"

local stock_get_is_function = get_is_function
function get_is_function(t)
  local name = stock_get_is_function(t)
  if name == "tolua_isusertype" then
    return "toluafix_isusertype"
  end
  return name
end

local stock_get_to_function = get_to_function
function get_to_function(t)
  local name = stock_get_to_function(t)
  if name == "tolua_tousertype" then
    return "toluafix_tousertype"
  end
  return name
end

local stock_outchecktype = classDeclaration.outchecktype
-- An object argument (not self, whose test supcode writes itself) must not be a destroyed object.
function classDeclaration:outchecktype(narg)
  return (string.gsub(stock_outchecktype(self, narg), "toluafix_isusertype%(", "toluafix_isliveusertype("))
end
function classVariable:outchecktype(narg)
  if self.type == "char*" and self.dim ~= "" then
    return "!tolua_ischeckedstring(tolua_S," .. narg .. ",0,&tolua_err)"
  end
  return stock_outchecktype(self, narg)
end

function pre_call_hook(f)
  output("  try {")
  if f.name == "delete" and f:inclass() then
    output("  toluafix_forget(tolua_S,1,(void*)self);")
  end
end

function post_call_hook(f)
  output("  } catch (const std::exception& tolua_exception) {")
  output("   toluafix_keep_exception(tolua_exception.what());")
  output("  }")
  output('  if (toluafix_exception_pending()) return toluafix_raise_exception(tolua_S,"' .. f.lname .. '");')
end

-- The registration function opens the runtime through the support layer, which forgets the type
-- slots of toluafix_isusertype (a state gains classes).
function pre_register_hook(package)
  output("#define tolua_open(L) toluafix_open_bindings(L)\n")
end

-- Every generated file includes the support layer.
function pre_output_hook(package)
  output('#include "engine/script/LuaSupport.h"\n')
  output("#define tolua_isnoobj toluafix_isnoobj\n")
  output("#define tolua_error toluafix_error\n")
end
