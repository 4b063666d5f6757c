-- Hook for the tolua++ generator (its -L option). The generator writes its C++ through `write`;
-- we collect the text and rewrite it before it reaches the file:
--   * a parameter of type LUA_FUNCTION is tested with toluafix_isfunction and becomes a new
--     callback handle (toluafix_ref_function) instead of a user type;
--   * results of tracked types are pushed with identity tracking (toluafix_pushtracked);
--   * a fixed-size char array field accepts a string on assignment (the stock setter tests for a
--     table, then copies a string).

local here = string.gsub(flags.L, "[^/]*$", "")
local tracked_by_module = dofile(here .. "tracked_types.lua")

local collected = nil
local target_file = nil
local stock_write = write
local stock_writeto = writeto

local function tracked_set()
  local set = {}
  for _, name in ipairs(tracked_by_module[flags.n] or {}) do
    set[name] = true
  end
  return set
end

local function rewrite(text)
  local tracked = tracked_set()

  text = string.gsub(text,
    "!tolua_isusertype%(tolua_S,(%-?%d+),\"LUA_FUNCTION\",(%d+),&tolua_err%)",
    "!toluafix_isfunction(tolua_S,%1,\"LUA_FUNCTION\",%2,&tolua_err)")
  text = string.gsub(text,
    "%*%(%(LUA_FUNCTION%*%)%s*tolua_tousertype%(tolua_S,(%-?%d+),0%)%)",
    "toluafix_ref_function(tolua_S,%1,0)")

  text = string.gsub(text,
    "tolua_pushusertype%(tolua_S,%(void%*%)([^;]-),\"([%w_:<>]+)\"%)",
    function(value, type)
      if tracked[type] then
        return "toluafix_pushtracked(tolua_S," .. value .. ",(void*)" .. value .. ",\"" .. type .. "\")"
      end
    end)

  -- Setters of char[N] fields: "... tolua_istable(tolua_S,2,0,&tolua_err) ... strncpy(...".
  text = string.gsub(text,
    "(static int tolua_set_[%w_]+%(lua_State%* tolua_S%)\n{.-\n}\n)",
    function(setter)
      if string.find(setter, "strncpy", 1, true) then
        return (string.gsub(setter, "tolua_istable%(tolua_S,2,0,&tolua_err%)",
                            "tolua_isstring(tolua_S,2,0,&tolua_err)"))
      end
    end)
  return text
end

function writeto(name)
  if name then
    target_file = name
    collected = {}
    return true
  end
  if collected and target_file then
    local out = assert(io.open(target_file, "w"))
    out:write(rewrite(table.concat(collected)))
    out:close()
    collected, target_file = nil, nil
    return true
  end
  return stock_writeto()
end

function write(...)
  if collected then
    for _, piece in ipairs({...}) do
      collected[#collected + 1] = piece
    end
  else
    stock_write(...)
  end
end

-- Every generated file includes the support layer.
function pre_output_hook(package)
  output('#include "engine/script/LuaSupport.h"\n')
end
