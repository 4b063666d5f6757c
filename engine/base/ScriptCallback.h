// A script function held by native code, and the values passed to it. The engine below the script
// layer knows no Lua: the script layer installs the hooks through which handles are called and
// released, and learns through them when a tracked object dies. Game thread only.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace engine {

class Object;
class LuaValue;

// One argument of a call into a script function. Strings and values are borrowed for the call.
struct ScriptArg {
    enum class Kind : unsigned char { Nil, Int, Number, Boolean, String, Object, Value };

    ScriptArg() = default;
    ScriptArg(int v) : kind(Kind::Int), number(v) {}
    ScriptArg(float v) : kind(Kind::Number), number(v) {}
    ScriptArg(double v) : kind(Kind::Number), number(v) {}
    ScriptArg(bool v) : kind(Kind::Boolean), number(v ? 1 : 0) {}
    ScriptArg(const char* v);
    static ScriptArg string(const char* bytes, size_t length);
    // An engine object pushed with identity tracking as the user type `typeName` (nil for null).
    static ScriptArg object(Object* object, const char* typeName);
    // A value or table built by native code (see LuaValue).
    static ScriptArg value(const LuaValue& value);

    Kind kind = Kind::Nil;
    double number = 0;
    const char* text = nullptr; // String: the bytes; Object: the type name
    size_t length = 0;
    const void* pointer = nullptr; // Object: the object; Value: the LuaValue
};

// What the script layer provides. Every entry may be null (no script layer, as in native tests).
struct ScriptHooks {
    // Calls the function of `handle` with the arguments in protected mode; errors are reported by
    // the script layer and never reach the caller. Returns the first result as an integer (0 when
    // there is none, it is no number or boolean, or the call failed).
    int (*call)(int handle, const ScriptArg* args, size_t count) = nullptr;
    // Removes the reference of `handle`.
    void (*release)(int handle) = nullptr;
    // Called from the destructor of an object that has been pushed to Lua with tracking.
    void (*objectDestroyed)(Object* object) = nullptr;
};

void installScriptHooks(const ScriptHooks& hooks);
const ScriptHooks& scriptHooks();

// The one owner of a Lua callback handle (a positive integer made by the binding that received the
// function; 0 is none). The handle is released when the owner is destroyed, reset or assigned.
// Move-only.
class ScriptCallback {
public:
    ScriptCallback() = default;
    // Takes over `handle`; 0 or a negative value holds nothing.
    explicit ScriptCallback(int handle) : handle_(handle > 0 ? handle : 0) {}
    ~ScriptCallback() { reset(); }

    ScriptCallback(ScriptCallback&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    ScriptCallback& operator=(ScriptCallback&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, 0);
        }
        return *this;
    }
    ScriptCallback(const ScriptCallback&) = delete;
    ScriptCallback& operator=(const ScriptCallback&) = delete;

    explicit operator bool() const { return handle_ != 0; }
    // The handle, 0 when none; it stays owned by this object.
    int handle() const { return handle_; }

    // Releases the held handle and takes over `handle` (0 for none).
    void reset(int handle = 0);

    // Calls the function (nothing when none is held). The call may destroy this object's holder: the
    // handle is read before the call and nothing of this object is touched after it.
    int call(std::initializer_list<ScriptArg> args = {}) const { return call(args.begin(), args.size()); }
    int call(const ScriptArg* args, size_t count) const;

private:
    int handle_ = 0;
};

} // namespace engine
