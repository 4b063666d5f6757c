// Script callback handles and the hooks of the script layer.
#include "engine/base/ScriptCallback.h"

#include <cstring>

namespace engine {

namespace {
// Builds tagged script arguments and routes the calls and releases of callback handles through one
// shared set of hooks; with no hook set, a call returns 0 and a reset only forgets its handle.
ScriptHooks hooks;
} // namespace

ScriptArg::ScriptArg(const char* v) : kind(v ? Kind::String : Kind::Nil), text(v), length(v ? std::strlen(v) : 0) {}

ScriptArg ScriptArg::string(const char* bytes, size_t length)
{
    ScriptArg arg;
    arg.kind = bytes ? Kind::String : Kind::Nil;
    arg.text = bytes;
    arg.length = bytes ? length : 0;
    return arg;
}

ScriptArg ScriptArg::object(Object* object, const char* typeName)
{
    ScriptArg arg;
    arg.kind = object ? Kind::Object : Kind::Nil;
    arg.pointer = object;
    arg.text = typeName;
    return arg;
}

ScriptArg ScriptArg::value(const LuaValue& value)
{
    ScriptArg arg;
    arg.kind = Kind::Value;
    arg.pointer = &value;
    return arg;
}

void installScriptHooks(const ScriptHooks& installed)
{
    hooks = installed;
}

const ScriptHooks& scriptHooks()
{
    return hooks;
}

void ScriptCallback::reset(int handle)
{
    // The member changes before the hook runs, so a reset made from inside it cannot release the
    // old handle twice; resetting 7 to 7 releases nothing.
    int old = std::exchange(handle_, handle > 0 ? handle : 0);
    if (old != 0 && old != handle_ && hooks.release)
        hooks.release(old);
}

int ScriptCallback::call(const ScriptArg* args, size_t count) const
{
    if (handle_ == 0 || !hooks.call)
        return 0;
    return hooks.call(handle_, args, count);
}

} // namespace engine
