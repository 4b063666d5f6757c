// The FFI fast path of Node's hot members: C functions taking the userdata's block (or the object)
// and plain numbers, and the Lua functions that call them when the arguments are the common case
// and hand every other call to the generated binding.
#include "engine/script/FastCalls.h"

#include "engine/nodes/Node.h"
#include "engine/script/LuaSupport.h"

extern "C" {
#include <lauxlib.h>
}

#include <exception>

namespace engine {

namespace {

// What a setter reports to its Lua function.
enum SetterStatus : int {
    kNoObject = 0,  // the userdata's object is gone: the binding raises invalid 'self'
    kDone = 1,
    kThrew = 2,     // the exception's message is kept: raise it as the binding would
};

Node* nodeOf(void* block)
{
    return static_cast<Node*>(*static_cast<void**>(block));
}

// Runs `call` on the node of a tolua++ userdata block, as the generated binding runs the native
// call: a C++ exception is kept for the Lua side to raise, never unwound through the FFI.
template <typename Call>
int callSetter(void* block, Call call) noexcept
{
    Node* node = nodeOf(block);
    if (!node)
        return kNoObject;
    try {
        call(node);
    } catch (const std::exception& e) {
        toluafix_keep_exception(e.what());
        return kThrew;
    } catch (...) {
        toluafix_keep_exception("unknown exception");
        return kThrew;
    }
    return kDone;
}

// The conversions are the binding's (tolua_tocheckednumber then the parameter's type).
extern "C" int fastSetPosition(void* block, double x, double y)
{
    return callSetter(block, [&](Node* n) { n->setPosition(toluafix_convert<float>(x), toluafix_convert<float>(y)); });
}
extern "C" int fastSetPositionX(void* block, double x)
{
    return callSetter(block, [&](Node* n) { n->setPositionX(toluafix_convert<float>(x)); });
}
extern "C" int fastSetPositionY(void* block, double y)
{
    return callSetter(block, [&](Node* n) { n->setPositionY(toluafix_convert<float>(y)); });
}
extern "C" int fastSetScale(void* block, double s)
{
    return callSetter(block, [&](Node* n) { n->setScale(toluafix_convert<float>(s)); });
}
extern "C" int fastSetScaleX(void* block, double s)
{
    return callSetter(block, [&](Node* n) { n->setScaleX(toluafix_convert<float>(s)); });
}
extern "C" int fastSetScaleY(void* block, double s)
{
    return callSetter(block, [&](Node* n) { n->setScaleY(toluafix_convert<float>(s)); });
}
extern "C" int fastSetRotation(void* block, double degrees)
{
    return callSetter(block, [&](Node* n) { n->setRotation(toluafix_convert<float>(degrees)); });
}
extern "C" int fastSetOpacity(void* block, double opacity)
{
    return callSetter(block, [&](Node* n) { n->setOpacity(toluafix_convert<unsigned char>(opacity)); });
}
extern "C" int fastSetTag(void* block, double tag)
{
    return callSetter(block, [&](Node* n) { n->setTag(toluafix_convert<int>(tag)); });
}
extern "C" int fastSetVisible(void* block, bool visible)
{
    return callSetter(block, [&](Node* n) { n->setVisible(visible); });
}

// Getters take the object itself (the Lua side has read it and tested it for null); they only read
// a field.
extern "C" double fastGetPositionX(const Node* n) noexcept { return n->getPositionX(); }
extern "C" double fastGetPositionY(const Node* n) noexcept { return n->getPositionY(); }
extern "C" double fastGetScale(const Node* n) noexcept { return n->getScale(); }
extern "C" double fastGetScaleX(const Node* n) noexcept { return n->getScaleX(); }
extern "C" double fastGetScaleY(const Node* n) noexcept { return n->getScaleY(); }
extern "C" double fastGetRotation(const Node* n) noexcept { return n->getRotation(); }
extern "C" double fastGetOpacity(const Node* n) noexcept { return n->getOpacity(); }
extern "C" double fastGetTag(const Node* n) noexcept { return n->getTag(); }
extern "C" bool fastIsVisible(const Node* n) noexcept { return n->isVisible(); }

struct FastMember {
    const char* name;
    const char* shape;  // the Lua wrapper's kind, see kFastChunk
    void* function;
};

const FastMember kNodeMembers[] = {
    {"setPosition", "set2", reinterpret_cast<void*>(&fastSetPosition)},
    {"setPositionX", "set1", reinterpret_cast<void*>(&fastSetPositionX)},
    {"setPositionY", "set1", reinterpret_cast<void*>(&fastSetPositionY)},
    {"setScale", "set1", reinterpret_cast<void*>(&fastSetScale)},
    {"setScaleX", "set1", reinterpret_cast<void*>(&fastSetScaleX)},
    {"setScaleY", "set1", reinterpret_cast<void*>(&fastSetScaleY)},
    {"setRotation", "set1", reinterpret_cast<void*>(&fastSetRotation)},
    {"setOpacity", "set1", reinterpret_cast<void*>(&fastSetOpacity)},
    {"setVisible", "setb", reinterpret_cast<void*>(&fastSetVisible)},
    {"setTag", "set1", reinterpret_cast<void*>(&fastSetTag)},
    {"getPositionX", "getn", reinterpret_cast<void*>(&fastGetPositionX)},
    {"getPositionY", "getn", reinterpret_cast<void*>(&fastGetPositionY)},
    {"getScale", "getn", reinterpret_cast<void*>(&fastGetScale)},
    {"getScaleX", "getn", reinterpret_cast<void*>(&fastGetScaleX)},
    {"getScaleY", "getn", reinterpret_cast<void*>(&fastGetScaleY)},
    {"getRotation", "getn", reinterpret_cast<void*>(&fastGetRotation)},
    {"getOpacity", "getn", reinterpret_cast<void*>(&fastGetOpacity)},
    {"getTag", "getn", reinterpret_cast<void*>(&fastGetTag)},
    {"isVisible", "getb", reinterpret_cast<void*>(&fastIsVisible)},
};

// Makes the wrappers. Arguments: the class table, the list of {name, shape, C function}, the
// table of metatables known to pass the binding's test (upvalue of `learn`), `learn` and `raise`.
// Every wrapper hands anything but the common case to `binding`, the member's generated function,
// with the arguments as given. A userdata whose metatable has not been seen yet goes to `learn`
// (the binding's own type test) once and then to the binding; a metatable that passed once always
// passes (the runtime only ever adds base classes).
const char kFastChunk[] = R"lua(
local ok, ffi = pcall(require, "ffi")
if not ok or type(ffi) ~= "table" or not ffi.cast then return end
local type, getmetatable, select, rawget, rawset, pairs, jit = type, getmetatable, select, rawget, rawset, pairs, jit
local cast, typeof = ffi.cast, ffi.typeof
local voidpp = typeof("void**")
local types = {
  set2 = typeof("int (*)(void*, double, double)"),
  set1 = typeof("int (*)(void*, double)"),
  setb = typeof("int (*)(void*, bool)"),
  getn = typeof("double (*)(const void*)"),
  getb = typeof("bool (*)(const void*)"),
}
local makers = {}
function makers.set2(fn, binding, kinds, learn, raise, name)
  return function(self, ...)
    local x, y = ...
    if type(self) == "userdata" and select("#", ...) == 2 and type(x) == "number" and type(y) == "number" then
      if kinds[getmetatable(self)] then
        local status = fn(self, x, y)
        if status == 1 then return end
        if status == 2 then return raise(name) end
      else
        learn(self)
      end
    end
    return binding(self, ...)
  end
end
function makers.set1(fn, binding, kinds, learn, raise, name)
  return function(self, ...)
    local x = ...
    if type(self) == "userdata" and select("#", ...) == 1 and type(x) == "number" then
      if kinds[getmetatable(self)] then
        local status = fn(self, x)
        if status == 1 then return end
        if status == 2 then return raise(name) end
      else
        learn(self)
      end
    end
    return binding(self, ...)
  end
end
function makers.setb(fn, binding, kinds, learn, raise, name)
  return function(self, ...)
    local x = ...
    if type(self) == "userdata" and select("#", ...) == 1 and type(x) == "boolean" then
      if kinds[getmetatable(self)] then
        local status = fn(self, x)
        if status == 1 then return end
        if status == 2 then return raise(name) end
      else
        learn(self)
      end
    end
    return binding(self, ...)
  end
end
local function getter(fn, binding, kinds, learn)
  return function(self, ...)
    if type(self) == "userdata" and select("#", ...) == 0 then
      if kinds[getmetatable(self)] then
        local object = cast(voidpp, self)[0]
        if object ~= nil then return fn(object) end
      else
        learn(self)
      end
    end
    return binding(self, ...)
  end
end
makers.getn, makers.getb = getter, getter

-- With the JIT off, an FFI call costs more than the binding's: the class then holds the bindings,
-- and the wrappers come back when the JIT is on again (jit.on and jit.off switch the entries that
-- are still one of the two).
local fastOf, bindingOf = {}, {}
local function place(class)
  local on = jit == nil or jit.status()
  for name, fast in pairs(fastOf) do
    local current = rawget(class, name)
    if current == fast or current == bindingOf[name] then
      rawset(class, name, on and fast or bindingOf[name])
    end
  end
end

return function(class, members, kinds, learn, raise)
  for _, m in ipairs(members) do
    local name, shape = m[1], m[2]
    local binding = rawget(class, name)
    if type(binding) == "function" then
      local fn = cast(types[shape], m[3])
      bindingOf[name] = binding
      fastOf[name] = makers[shape](fn, binding, kinds, learn, raise, name)
    end
  end
  place(class)
  if type(jit) == "table" and type(jit.on) == "function" and type(jit.off) == "function" then
    -- `true` names the calling function, which is the script's, not this one.
    local getinfo = type(debug) == "table" and debug.getinfo
    local function switching(mode)
      return function(target, ...)
        if target == true and getinfo then target = getinfo(2, "f").func end
        mode(target, ...)
        place(class)
      end
    end
    jit.on, jit.off = switching(jit.on), switching(jit.off)
  end
end
)lua";

// learn(object): the binding's type test for Node; a metatable that passes is added to the table
// of known ones (upvalue 1).
int learnKind(lua_State* L)
{
    tolua_Error err;
    if (lua_type(L, 1) == LUA_TUSERDATA && toluafix_isusertype(L, 1, "Node", 0, &err) && lua_getmetatable(L, 1)) {
        lua_pushboolean(L, 1);                        /* object, ..., mt, true */
        lua_rawset(L, lua_upvalueindex(1));
    }
    return 0;
}

// raise(name): the kept exception of a setter as the binding raises it.
int raiseKept(lua_State* L)
{
    return toluafix_raise_exception(L, luaL_checkstring(L, 1));
}

} // namespace

void installFastCalls(lua_State* L)
{
    int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "Node");      /* class */
    if (!lua_istable(L, -1) || luaL_loadbuffer(L, kFastChunk, sizeof kFastChunk - 1, "=fast calls") != 0) {
        lua_settop(L, top);
        return;
    }
    lua_call(L, 0, 1);                                /* class, install or nothing */
    if (!lua_isfunction(L, -1)) {                     /* no FFI in this Lua */
        lua_settop(L, top);
        return;
    }
    lua_pushvalue(L, top + 1);                        /* class, install, class */
    lua_createtable(L, sizeof kNodeMembers / sizeof kNodeMembers[0], 0);
    int i = 0;
    for (const FastMember& m : kNodeMembers) {
        lua_createtable(L, 3, 0);                     /* ..., members, member */
        lua_pushstring(L, m.name);
        lua_rawseti(L, -2, 1);
        lua_pushstring(L, m.shape);
        lua_rawseti(L, -2, 2);
        lua_pushlightuserdata(L, m.function);
        lua_rawseti(L, -2, 3);
        lua_rawseti(L, -2, ++i);                      /* ..., members */
    }
    lua_newtable(L);                                  /* class, install, class, members, kinds */
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, learnKind, 1);                /* ..., kinds, learn */
    lua_pushcfunction(L, raiseKept);                  /* ..., kinds, learn, raise */
    if (lua_pcall(L, 5, 0, 0) != 0)
        lua_pop(L, 1);                                /* the binding stays as it was */
    lua_settop(L, top);
}

} // namespace engine
