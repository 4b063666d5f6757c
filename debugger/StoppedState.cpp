// Reading a stopped game: stacks, scopes, variables (tables a page at a time, bound classes, tracked
// objects), evaluation in a frame's context and setVariable. Game thread, while stopped (evaluation
// also between frames).
#include "debugger/DebuggerCore.h"

#include "debugger/DapJson.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace debugger {

// Undoes the id that stackTrace builds as thread * kFramesPerThread + level + 1. Id 65539 gives
// (65538 / 65536) = thread 1 and level 2, so level 2 of suspended_[0]; id 3 is level 2 of the
// stopped thread. Null means no stop, an id below 1 or a thread past the list. The level itself is
// not checked here: callers find out with lua_getstack.
lua_State* Debugger::frameThread(int frameId, int& level)
{
    if (!stoppedL_ || frameId < 1)
        return nullptr;
    size_t thread = static_cast<size_t>((frameId - 1) / kFramesPerThread);
    level = (frameId - 1) % kFramesPerThread;
    if (thread == 0)
        return stoppedL_;
    return thread <= suspended_.size() ? suspended_[thread - 1] : nullptr;
}

// Walks up from level 0 past C functions. A stack with no Lua function at all gives 0, so the
// listing still starts somewhere. Needs a stop, since it reads stoppedL_ unchecked.
int Debugger::firstLevel()
{
    // A stop in an error handler has the handler (and error) on top: the first Lua frame leads.
    lua_Debug ar;
    for (int level = 0; lua_getstack(stoppedL_, level, &ar); ++level) {
        lua_getinfo(stoppedL_, "S", &ar);
        if (std::strcmp(ar.what, "C") != 0)
            return level;
    }
    return 0;
}

// Lists one page of a thread's frames. With no stop or an unknown thread the loop does not run and
// the reply is an empty list with a total of 0.
std::string Debugger::stackTrace(const json::Object* args)
{
    const int startFrame = static_cast<int>(integerAt(args, "startFrame", 0));
    const int levels = static_cast<int>(integerAt(args, "levels", 0));
    // Thread 1 is the one that stopped; 2... the suspended coroutines.
    const size_t thread = static_cast<size_t>(std::max<long long>(integerAt(args, "threadId", kThreadId) - 1, 0));
    // Thread id 1 becomes index 0, the stopped thread; id 2 becomes index 1, which is
    // suspended_[0]. The frame ids below use the same index, so frameThread finds the same thread
    // again.
    lua_State* L = !stoppedL_ ? nullptr : thread == 0 ? stoppedL_ : thread <= suspended_.size() ? suspended_[thread - 1] : nullptr;
    std::string frames;
    int total = 0;
    lua_Debug ar;
    // The level is the real stack level and total counts from the first frame shown. If two C
    // functions are skipped at the top, the first frame has total 0 but level 2 and so id 3, which
    // keeps ids valid for later lookups.
    for (int level = L == stoppedL_ && L ? firstLevel() : 0; L && level < kFramesPerThread && lua_getstack(L, level, &ar);
         ++level, ++total) {
        // Frames outside the page are still counted, because totalFrames must cover the whole
        // stack. With startFrame 20 and levels 20, totals 20 to 39 are described; levels 0 means
        // no upper limit.
        if (total < startFrame || (levels > 0 && total >= startFrame + levels))
            continue;
        lua_getinfo(L, "nSl", &ar);
        // A function called from native code has no name: it is named by where it is defined.
        std::string name = ar.name                               ? ar.name
                           : std::strcmp(ar.what, "main") == 0 ? "main chunk"
                                                               : "function " + baseName(sourceOf(ar.source).key) + ":" +
                                                                     std::to_string(ar.linedefined);
        if (std::strcmp(ar.what, "C") == 0)
            name = ar.name ? std::string(ar.name) + " [C]" : "[C]";
        // The + 1 keeps ids above 0, as frameThread rejects anything lower. A C function has no
        // current line (-1), which is sent as 0.
        std::string frame = "{\"id\":" + std::to_string(static_cast<int>(thread) * kFramesPerThread + level + 1) + ",\"name\":" + quote(name) +
                            ",\"line\":" + std::to_string(std::max(ar.currentline, 0)) + ",\"column\":1";
        if (std::strcmp(ar.what, "C") != 0)
            frame += ",\"source\":" + sourceOf(ar.source).json;
        else
            frame += ",\"presentationHint\":\"subtle\"";
        frames += (frames.empty() ? "" : ",") + frame + "}";
    }
    return "{\"stackFrames\":[" + frames + "],\"totalFrames\":" + std::to_string(total) + "}";
}

// Makes three new references for the frame on each call. The locals and upvalues are stored as a
// thread and level and read only when variables() is asked for them, so a later change in the
// frame shows up then.
std::string Debugger::scopes(int frameId, std::string& error)
{
    lua_Debug ar;
    int level = 0;
    lua_State* thread = frameThread(frameId, level);
    if (!thread || !lua_getstack(thread, level, &ar)) {
        error = "no such frame";
        return "";
    }
    refs_.push_back({Ref::Kind::Locals, thread, level, 0});
    // A reference is the position in refs_ plus one, taken right after the push, because 0 tells
    // the client there is nothing to expand. From an empty refs_, locals get 1, upvalues 2 and
    // globals 3.
    int locals = static_cast<int>(refs_.size());
    refs_.push_back({Ref::Kind::Upvalues, thread, level, 0});
    int upvalues = static_cast<int>(refs_.size());
    // The globals go through childReference like any other table. This uses the main state, not
    // the frame's thread; the registry that holds the value is common to both.
    lua_pushvalue(L_, LUA_GLOBALSINDEX);
    int globals = childReference(L_, -1);
    lua_pop(L_, 1);
    return "{\"scopes\":[{\"name\":\"Locals\",\"presentationHint\":\"locals\",\"variablesReference\":" +
           std::to_string(locals) + ",\"expensive\":false},{\"name\":\"Upvalues\",\"variablesReference\":" +
           std::to_string(upvalues) + ",\"expensive\":false},{\"name\":\"Globals\",\"variablesReference\":" +
           std::to_string(globals) + ",\"expensive\":true}]}";
}

// Answers from a set of pointers collected on the first call, so describing many objects walks the
// registry table once. Without that table the set stays empty and no object counts as tracked.
bool Debugger::isTracked(lua_State* L, void* object)
{
    if (!tracked_) {
        tracked_ = std::make_unique<std::unordered_set<void*>>();
        lua_getfield(L, LUA_REGISTRYINDEX, "toluafix_refid_ptr_mapping"); /* mapping */
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {                                      /* mapping, key, pointer */
                // Only the pointer's value is kept and compared. The pop that follows removes the
                // value but leaves the key, which lua_next needs to find the next entry.
                tracked_->insert(lua_touserdata(L, -1));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    return tracked_->count(object) != 0;
}

// Gives the one-line text for a value and sets type to its Lua type name, or to the class name for
// a bound object. The stack is left as it was, and no metamethod such as __tostring is called, so
// showing a value runs no game code.
std::string Debugger::describe(lua_State* L, int index, std::string& type)
{
    // Makes a relative index absolute, because the pushes below would shift what -1 refers to.
    // With 5 values on the stack, -1 becomes 5.
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    type = luaL_typename(L, index);
    char buffer[64];
    switch (lua_type(L, index)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER:
        std::snprintf(buffer, sizeof buffer, "%.14g", lua_tonumber(L, index));
        return buffer;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* s = lua_tolstring(L, index, &length);
        // Built with an explicit length, so zero bytes inside the string do not end it. Longer
        // strings are cut to kMaxValueText bytes, and an ellipsis after the closing quote shows
        // the cut.
        std::string text(s, std::min(length, kMaxValueText));
        std::string out = "\"";
        for (char c : text)
            out += c == '"' ? std::string("\\\"") : c == '\n' ? std::string("\\n") : std::string(1, c);
        return out + (length > kMaxValueText ? "\"…" : "\"");
    }
    case LUA_TTABLE: {
        std::snprintf(buffer, sizeof buffer, "table: %p", lua_topointer(L, index));
        // The raw length is added only when it is not 0: a list of three shows as its address
        // followed by [3], a table with only named fields as the address alone.
        size_t n = lua_objlen(L, index);
        return n ? std::string(buffer) + " [" + std::to_string(n) + "]" : buffer;
    }
    case LUA_TFUNCTION: {
        lua_Debug ar;
        // The \">S\" form of lua_getinfo takes the function off the stack, so it is given a copy
        // and the value at index stays.
        lua_pushvalue(L, index);
        lua_getinfo(L, ">S", &ar);
        if (std::strcmp(ar.what, "C") == 0)
            return "function [C]";
        return "function " + baseName(sourceOf(ar.source).key) + ":" + std::to_string(ar.linedefined);
    }
    case LUA_TUSERDATA: {
        // A bound class: tolua++ files each class's metatable under its name in the registry.
        std::string name;
        if (lua_getmetatable(L, index)) {                  /* mt */
            // The metatable is itself the lookup key: the call replaces it with what the registry
            // holds under it. One slot is left whether a name was found or not, which the single
            // pop relies on.
            lua_rawget(L, LUA_REGISTRYINDEX);              /* name */
            if (lua_isstring(L, -1))
                name = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        if (name.empty())
            return "userdata";
        type = name;
        // Reads the userdata's block as a pointer to the object, which is why userdata without a
        // class name has returned already. The object behind the pointer is not touched; the
        // address is only compared or printed.
        void* object = *static_cast<void**>(lua_touserdata(L, index));
        // The bindings clear a tracked object's pointer when it dies.
        if (!object)
            return name + " (released)";
        if (isTracked(L, object))
            return name + " (alive)";
        std::snprintf(buffer, sizeof buffer, " %p", object);
        return name + buffer;
    }
    case LUA_TTHREAD: {
        lua_State* thread = lua_tothread(L, index);
        int status = lua_status(thread);
        lua_Debug ar;
        // The order of the tests matters. A coroutine that has not started and one that has
        // finished both have status 0 and no frames; what separates them is the stack, which still
        // holds the function before the start and is empty after the end. One with frames has
        // resumed another and waits for it.
        const char* state = status == LUA_YIELD ? "suspended"
                            : status != 0       ? "dead"
                            : thread == L       ? "running"
                            : lua_getstack(thread, 0, &ar) ? "normal"
                            : lua_gettop(thread) == 0      ? "dead"
                                                           : "suspended";
        return std::string("thread (") + state + ")";
    }
    default:
        std::snprintf(buffer, sizeof buffer, "%s: %p", luaL_typename(L, index), lua_topointer(L, index));
        return buffer;
    }
}

// Registers a value the client can open and returns its reference, or 0 when there is nothing
// inside. Only this one level is recorded, so a table that contains itself is no problem: it gets
// another reference each time it is shown.
int Debugger::childReference(lua_State* L, int index)
{
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    int type = lua_type(L, index);
    if (type == LUA_TUSERDATA) {
        // A userdata expands to its peer table when it has fields there.
        lua_getfenv(L, index);
        // Looks for a first entry only. When lua_next finds one, the key and value are popped;
        // when it finds none, it has already taken the nil. Either way the environment is on top
        // for the next pop.
        bool fields = lua_istable(L, -1) && (lua_pushnil(L), lua_next(L, -2) ? (lua_pop(L, 2), true) : false);
        lua_pop(L, 1);
        if (!fields)
            return 0;
    } else if (type != LUA_TTABLE) {
        return 0;
    }
    // Storing the value in the stop's table keeps the garbage collector from freeing it while the
    // client holds a reference. The table is in the registry, so any thread of the state can fetch
    // it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, valuesRef_);        /* values */
    lua_pushvalue(L, index);                              /* values, v */
    lua_rawseti(L, -2, ++valueCount_);                    /* values */
    lua_pop(L, 1);
    refs_.push_back({Ref::Kind::Value, nullptr, 0, valueCount_});
    return static_cast<int>(refs_.size());
}

// Builds the protocol object for one value. The name must stay first and the value second:
// setVariable cuts the name off by searching for the value field.
std::string Debugger::variableJson(lua_State* L, const std::string& name, int index)
{
    std::string type;
    std::string value = describe(L, index, type);
    int child = childReference(L, index);
    std::string out = "{\"name\":" + quote(name) + ",\"value\":" + quote(value) + ",\"type\":" + quote(type) +
                      ",\"variablesReference\":" + std::to_string(child);
    if (child && lua_istable(L, index)) {
        // Tells the client how many entries it can request in pages. A userdata with a peer table
        // gets a reference but no count.
        size_t indexed = lua_objlen(L, index);
        if (indexed > 0)
            out += ",\"indexedVariables\":" + std::to_string(indexed);
    }
    return out + "}";
}

namespace {

// Turns a table key into the name the client shows and later sends back: field, [3], [1.5] or [\"a
// b\"]. The string \"[3]\" becomes [\"[3]\"], so it stays distinct from the number 3.
std::string keyName(lua_State* L, int index)
{
    // Tests the exact type first, as lua_tostring would turn a number key into a string in place
    // and break the lua_next walk that the key belongs to.
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* s = lua_tostring(L, index);
        bool identifier = *s && !std::isdigit(static_cast<unsigned char>(*s));
        for (const char* c = s; *c && identifier; ++c)
            identifier = std::isalnum(static_cast<unsigned char>(*c)) || *c == '_';
        return identifier ? s : "[" + quote(s) + "]";
    }
    if (lua_type(L, index) == LUA_TNUMBER) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "[%.14g]", lua_tonumber(L, index));
        return buffer;
    }
    lua_pushvalue(L, index);
    std::string text = std::string("[") + luaL_typename(L, index) + "]";
    lua_pop(L, 1);
    return text;
}

// Pushes the table key a variable's name stands for ("[3]", "[\"a b\"]", "field").
void pushKeyOf(lua_State* L, const std::string& name)
{
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        std::string inner = name.substr(1, name.size() - 2);
        char* end = nullptr;
        double number = std::strtod(inner.c_str(), &end);
        // The number counts only if strtod used the whole text. \"[3]\" pushes 3, while for
        // \"[\\\"a b\\\"]\" strtod stops at the quote and the string branch takes over.
        if (!inner.empty() && end && *end == '\0') {
            lua_pushnumber(L, number);
            return;
        }
        if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') {
            // The quoted text is wrapped in brackets and parsed as a JSON array of one string,
            // which undoes the escapes made by quote. Anything else falls through and the name is
            // used literally.
            std::unique_ptr<json::Value> parsed(json::parse("[" + inner + "]"));
            if (parsed && parsed->type() == json::kArray && static_cast<json::Array*>(parsed.get())->size() == 1) {
                const json::Value* v = static_cast<json::Array*>(parsed.get())->at(0);
                if (v->type() == json::kString) {
                    const std::string& s = static_cast<const json::String*>(v)->ref();
                    lua_pushlstring(L, s.data(), s.size());
                    return;
                }
            }
        }
    }
    lua_pushlstring(L, name.data(), name.size());
}

} // namespace

// Expands one reference. Values found on the way get references of their own, so the client opens
// a structure level by level.
std::string Debugger::variables(const json::Object* args, std::string& error)
{
    const int id = static_cast<int>(integerAt(args, "variablesReference"));
    if (!stoppedL_ || id < 1 || id > static_cast<int>(refs_.size())) {
        error = "no such variables reference (the game is not stopped there)";
        return "";
    }
    // A copy, not a reference: variableJson can add to refs_ while the loops run, and a growing
    // vector would move the entry.
    const Ref ref = refs_[id - 1];
    const std::string filter = stringAt(args, "filter");
    const long start = static_cast<long>(integerAt(args, "start", 0));
    const long count = static_cast<long>(integerAt(args, "count", 0));
    lua_State* L = stoppedL_;
    lua_checkstack(L, 16);
    std::vector<std::string> out;
    lua_Debug ar;
    // A frame's values are read on its thread and described on the stopped one.
    lua_State* T = ref.thread ? ref.thread : L;
    if (ref.kind == Ref::Kind::Locals) {
        if (lua_getstack(T, ref.level, &ar)) {
            // The innermost declaration of a name is the one in scope: later ones win.
            std::map<std::string, size_t> seen;
            // Every lua_getlocal that returns a name has pushed a value on T, so it is popped even
            // for slots that are not listed. Names beginning with a parenthesis belong to Lua's
            // internal slots, such as loop control values.
            for (int i = 1;; ++i) {
                const char* name = lua_getlocal(T, &ar, i);   /* value */
                if (!name)
                    break;
                if (T != L)
                    lua_xmove(T, L, 1);
                if (name[0] != '(') {
                    std::string json = variableJson(L, name, -1);
                    auto it = seen.find(name);
                    if (it != seen.end())
                        out[it->second] = json;
                    else {
                        // Remembers where a name was first put. A later slot of the same name
                        // replaces that entry in place, so an outer x = 1 and an inner x = 2 show
                        // as one x with value 2.
                        seen[name] = out.size();
                        out.push_back(json);
                    }
                }
                lua_pop(L, 1);
            }
        }
    } else if (ref.kind == Ref::Kind::Upvalues) {
        if (lua_getstack(T, ref.level, &ar) && lua_getinfo(T, "f", &ar)) { /* fn */
            if (T != L)
                lua_xmove(T, L, 1);
            for (int i = 1;; ++i) {
                const char* name = lua_getupvalue(L, -1, i);                  /* fn, value */
                if (!name)
                    break;
                out.push_back(variableJson(L, *name ? name : "?", -1));
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, valuesRef_);                       /* values */
        lua_rawgeti(L, -1, ref.slot);                                         /* values, v */
        lua_remove(L, -2);                                                    /* v */
        // Both branches leave two values, the inspected one and the table to list, which the final
        // pop of 2 removes. For a plain table the second is a copy of the first.
        if (lua_type(L, -1) == LUA_TUSERDATA)
            lua_getfenv(L, -1);                                               /* v, peer */
        else
            lua_pushvalue(L, -1);                                             /* v, t */
        int table = lua_gettop(L);
        long indexed = lua_istable(L, table) ? static_cast<long>(lua_objlen(L, table)) : 0;
        if (filter != "indexed") {
            // Named entries: every key that is not 1..#t, in the order of their names.
            std::vector<std::pair<std::string, std::string>> named;
            lua_pushnil(L);
            while (lua_istable(L, table) && lua_next(L, table)) {            /* ..., key, value */
                // With a length of 3, key 2 is an array entry, while 0, 7 and 2.5 are named ones.
                // The same length bounds the indexed loop below, so no key is listed twice or lost
                // between the two.
                bool arrayKey = lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) >= 1 &&
                                lua_tonumber(L, -2) <= indexed &&
                                lua_tonumber(L, -2) == static_cast<double>(static_cast<long>(lua_tonumber(L, -2)));
                if (!arrayKey) {
                    std::string name = keyName(L, -2);
                    named.emplace_back(name, variableJson(L, name, -1));
                }
                lua_pop(L, 1);
            }
            // lua_next gives no useful order, and pages need a fixed one. The order is by text, so
            // [10] comes before [2].
            std::sort(named.begin(), named.end());
            for (auto& entry : named)
                out.push_back(std::move(entry.second));
            if (filter == "named" && (start > 0 || count > 0)) {
                // Both ends are clamped to the list: with 120 entries, start 100 and count 50 give
                // entries 100 to 119, and a start past the end gives none. A count of 0 runs to
                // the end.
                long from = std::min<long>(start, static_cast<long>(out.size()));
                long to = count > 0 ? std::min<long>(from + count, static_cast<long>(out.size())) : static_cast<long>(out.size());
                out = std::vector<std::string>(out.begin() + from, out.begin() + to);
            }
        }
        if (filter != "named") {
            // The start is an offset from 0 but Lua keys begin at 1: start 100 and count 50 read
            // keys 101 to 150. Without the indexed filter, the range is ignored and every array
            // entry is sent.
            long from = filter == "indexed" ? start : 0;
            long to = filter == "indexed" && count > 0 ? std::min(indexed, start + count) : indexed;
            for (long i = from + 1; i <= to; ++i) {
                // A raw read, so no __index runs. A hole below the table's length is listed as
                // nil.
                lua_rawgeti(L, table, static_cast<int>(i));
                out.push_back(variableJson(L, "[" + std::to_string(i) + "]", -1));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 2);
    }
    std::string list;
    for (const std::string& v : out)
        list += (list.empty() ? "" : ",") + v;
    return "{\"variables\":[" + list + "]}";
}

// Builds the table an expression runs in when it is tied to a frame. On success exactly one table
// is added to L; false means the level does not exist, and nothing was pushed.
bool Debugger::pushFrameEnvironment(lua_State* L, lua_State* frame, int level)
{
    // The frame's values are read on its own thread and moved to L, where the table is built.
    lua_Debug ar;
    if (!lua_getstack(frame, level, &ar))
        return false;
    lua_checkstack(frame, 4);
    lua_newtable(L);                                      /* env */
    if (lua_getinfo(frame, "f", &ar)) {                   /* frame: fn */
        if (frame != L)
            lua_xmove(frame, L, 1);                       /* env, fn */
        for (int i = 1;; ++i) {
            const char* name = lua_getupvalue(L, -1, i);  /* env, fn, value */
            if (!name)
                break;
            if (*name)
                lua_setfield(L, -3, name);                /* env, fn */
            else
                lua_pop(L, 1);
        }
        lua_newtable(L);                                  /* env, fn, mt */
        // Takes the environment of the frame's function rather than the state's globals, so a
        // function given its own with setfenv has its names looked up there.
        lua_getfenv(L, -2);                               /* env, fn, mt, globals */
        lua_setfield(L, -2, "__index");                   /* env, fn, mt */
        lua_getfenv(L, -2);
        lua_setfield(L, -2, "__newindex");
        lua_setmetatable(L, -3);                          /* env, fn */
        lua_pop(L, 1);                                    /* env */
    }
    for (int i = 1;; ++i) {
        const char* name = lua_getlocal(frame, &ar, i);   /* frame: value */
        if (!name)
            break;
        if (frame != L)
            lua_xmove(frame, L, 1);                       /* env, value */
        if (name[0] != '(')
            lua_setfield(L, -2, name);                    /* env */
        else
            lua_pop(L, 1);
    }
    return true;
}

// On success the single result is left on top of L for the caller to pop; on failure the stack is
// back to its old height and error is set. A negative level runs the code without a frame, with
// L's globals. Code for a suspended coroutine's frame runs on L too, so the coroutine is not
// resumed.
bool Debugger::evaluate(lua_State* L, int level, const std::string& expression, std::string& error, lua_State* frame)
{
    lua_checkstack(L, 20);
    int top = lua_gettop(L);
    std::string asExpression = "return " + expression;
    // Tried as an expression first: \"x + 1\" compiles with the return in front. \"x = 1\" does
    // not, so it is compiled again as a statement, and the error reported is the one from this
    // second try.
    if (luaL_loadbuffer(L, asExpression.data(), asExpression.size(), "=eval") != 0) {
        lua_pop(L, 1);
        if (luaL_loadbuffer(L, expression.data(), expression.size(), "=eval") != 0) {
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot compile";
            lua_settop(L, top);
            return false;
        }
    }                                                     /* chunk */
    // The environment is built before the call, while the levels of the frame's stack are still
    // those the client was given.
    if (level >= 0) {
        if (!pushFrameEnvironment(L, frame ? frame : L, level)) {
            error = "no such frame";
            lua_settop(L, top);
            return false;
        }                                                 /* chunk, env */
        lua_setfenv(L, -2);                               /* chunk */
    }
    evaluating_ = true;
    // Asks for one result, so a statement yields nil and extra results are dropped. The protected
    // call also returns here after a Lua error, so evaluating_ is cleared in both cases.
    int status = lua_pcall(L, 0, 1, 0);                   /* result or error */
    evaluating_ = false;
    if (status != 0) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(an error object that is not a string)";
        lua_settop(L, top);
        return false;
    }
    return true;
}

// Evaluates the new value, then writes it to the local, upvalue or table entry that the reference
// and name point to. On each way out, the value is removed from L's stack.
bool Debugger::setVariable(const json::Object* args, std::string& body, std::string& error)
{
    const int id = static_cast<int>(integerAt(args, "variablesReference"));
    if (!stoppedL_ || id < 1 || id > static_cast<int>(refs_.size())) {
        error = "no such variables reference";
        return false;
    }
    const Ref ref = refs_[id - 1];
    const std::string name = stringAt(args, "name");
    lua_State* L = stoppedL_;
    lua_State* T = ref.thread ? ref.thread : L;
    // The value text is an expression in the frame that owns the variable, so \"count + 1\" works.
    // A table entry has no frame, so the first Lua frame of the stop is used. If evaluation fails,
    // the assignment is not attempted.
    if (!evaluate(L, ref.kind == Ref::Kind::Value ? firstLevel() : ref.level, stringAt(args, "value"), error, T))
        return false;                                     /* value */
    int value = lua_gettop(L);
    bool done = false;
    lua_Debug ar;
    if (ref.kind == Ref::Kind::Locals && lua_getstack(T, ref.level, &ar)) {
        int slot = 0;
        // Runs through all slots instead of stopping at the first match, so the last one of that
        // name is changed, the same one that variables() shows.
        for (int i = 1;; ++i) {
            const char* local = lua_getlocal(T, &ar, i);
            if (!local)
                break;
            lua_pop(T, 1);
            if (name == local)
                slot = i;
        }
        if (slot) {
            lua_pushvalue(L, value);
            if (T != L)
                lua_xmove(L, T, 1);
            // Takes the value from T's own stack, hence the move above when the frame belongs to
            // another coroutine. The original stays on L for the reply.
            done = lua_setlocal(T, &ar, slot) != nullptr;
        }
    } else if (ref.kind == Ref::Kind::Upvalues && lua_getstack(T, ref.level, &ar) && lua_getinfo(T, "f", &ar)) {
        if (T != L)
            lua_xmove(T, L, 1);
        for (int i = 1;; ++i) {                           /* value, fn */
            const char* up = lua_getupvalue(L, -1, i);
            if (!up)
                break;
            lua_pop(L, 1);
            if (name == up) {
                lua_pushvalue(L, value);
                // Writes the upvalue itself, so other closures that share it see the new value as
                // well.
                done = lua_setupvalue(L, -2, i) != nullptr;
                break;
            }
        }
        lua_pop(L, 1);
    } else if (ref.kind == Ref::Kind::Value) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, valuesRef_);    /* value, values */
        lua_rawgeti(L, -1, ref.slot);                     /* value, values, t */
        if (lua_type(L, -1) == LUA_TUSERDATA)
            lua_getfenv(L, -1);                           /* value, values, u, peer */
        if (lua_istable(L, -1)) {
            pushKeyOf(L, name);                           /* ..., t, key */
            lua_pushvalue(L, value);                      /* ..., t, key, value */
            // A raw write: __newindex does not run, a missing key is created, and nil removes the
            // entry.
            lua_rawset(L, -3);
            done = true;
        }
        lua_settop(L, value);
    }
    if (!done) {
        lua_settop(L, value - 1);
        error = "cannot set " + name;
        return false;
    }
    // Describes the value after the change; a table gets a new reference the client can open. The
    // reply drops the name, so {\"name\":\"x\",\"value\":\"3\",...} becomes {\"value\":\"3\",...}.
    std::string json = variableJson(L, name, value);
    lua_settop(L, value - 1);
    // The same object without the name: value, type, variablesReference.
    body = "{" + json.substr(json.find(",\"value\"") + 1);
    return true;
}

} // namespace debugger
