// The Lua side of the frame profiler: callback names, the heap, and LuaJIT's sampling profiler.
#include "engine/script/LuaProfiler.h"

#include "engine/base/FileUtils.h"
#include "util/Trace.h"

extern "C" {
#include <lua.h>
#if __has_include(<luajit.h>)
#include <luajit.h>
#endif
}

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::luaprofiler {

namespace {

// Names Lua callbacks, measures the Lua heap and collects the VM's samples for the frame profiler.
// After startSampling, the VM calls onSample, which counts each sample under its source line or
// under the collector and also emits a trace instant. The counts live in one process-wide Sampling
// state that starting and stopping leave untouched, so summary can run after stopSampling and
// covers every run so far. Callback names go through a separate cache keyed by handle. Both paths
// shorten file names with gamePath.
struct CallbackName {
    const void* function = nullptr;
    const char* name = nullptr;
};

std::unordered_map<int, CallbackName>& callbackNames()
{
    static auto* names = new std::unordered_map<int, CallbackName>(); // game thread only
    return *names;
}

// `path` without "@" and without the resource root in front, as the game's own files name it.
std::string gamePath(const char* source)
{
    std::string path = source && source[0] == '@' ? source + 1 : (source ? source : "?");
    std::string root = FileUtils::getInstance().getResourceRoot();
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    // With root "res", "res/ui/a.lua" becomes "ui/a.lua", while "res2/a.lua" stays whole because
    // the character after the root must be a slash. The size test keeps a path that would be left
    // empty.
    if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        path.erase(0, root.size() + 1);
    return path;
}

struct Sampling {
    bool running = false;
    long samples = 0;
    // These samples are counted in `samples` too, but never in `places`.
    long collector = 0;
    std::unordered_map<std::string, std::pair<const char*, long>> places; // dumped text: name, samples
};

Sampling& sampling()
{
    static auto* state = new Sampling();
    return *state;
}

#if defined(LUAJIT_VERSION)
const char* vmStateName(int vmstate)
{
    switch (vmstate) {
    case 'N': return "compiled";
    case 'I': return "interpreted";
    case 'C': return "C function";
    case 'G': return "collector";
    case 'J': return "JIT compiler";
    default: return "other";
    }
}

// Runs on the game thread, between VM instructions (not in a signal handler); it may only read the
// stack through the dump function.
void onSample(void*, lua_State* L, int samples, int vmstate)
{
    Sampling& s = sampling();
    s.samples += samples;
    const char* name = nullptr;
    if (vmstate == 'G') {
        s.collector += samples;
        name = "lua collector";
    } else {
        size_t length = 0;
        const char* dumped = luaJIT_profile_dumpstack(L, "pl", 1, &length); // "path:line"
        // The dump is not zero-terminated, so the key must be built with the returned length.
        std::string key(dumped ? dumped : "", length);
        auto it = s.places.find(key);
        if (it == s.places.end()) {
            // Runs only at a place's first sample; later ones reuse the interned name stored
            // beside the count.
            std::string shown = key.empty() ? std::string("[C]") : gamePath(("@" + key).c_str());
            it = s.places.emplace(key, std::make_pair(util::trace::intern(shown), 0L)).first;
        }
        it->second.second += samples;
        name = it->second.first;
    }
    util::trace::instant(name, vmStateName(vmstate));
}
#endif

void appendJsonString(std::string& out, const char* text)
{
    out += '"';
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        // Control characters are dropped, not escaped. The cast keeps UTF-8 bytes above 0x7F from
        // counting as negative and being lost where char is signed.
        if (static_cast<unsigned char>(*p) < 0x20)
            continue;
        out += *p;
    }
    out += '"';
}

} // namespace

const char* callbackName(lua_State* L, int handle)
{
    const void* function = lua_topointer(L, -1);
    CallbackName& cached = callbackNames()[handle];
    // A handle can come to name another function, so the cached name holds only while the function
    // pointer matches.
    if (cached.name && cached.function == function)
        return cached.name;
    lua_Debug ar;
    // lua_getinfo with ">" pops the function it inspects; the copy keeps the caller's stack
    // unchanged.
    lua_pushvalue(L, -1);                                 /* fn, fn */
    if (lua_getinfo(L, ">S", &ar) == 0)                   /* fn */
        return "lua callback";
    std::string name = ar.what && ar.what[0] == 'C' ? std::string("[C]")
                                                    : gamePath(ar.source) + ":" + std::to_string(ar.linedefined);
    cached.function = function;
    cached.name = util::trace::intern(name);
    return cached.name;
}

size_t heapBytes(lua_State* L)
{
    // LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the remaining bytes: 3 and 200 make 3272.
    return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}

bool startSampling(lua_State* L, int intervalMs)
{
#if defined(LUAJIT_VERSION)
    Sampling& s = sampling();
    if (s.running)
        return true;
    // "l" samples by line and "i" sets the interval, so 10 gives "li10"; zero or less becomes
    // "li1".
    std::string mode = "li" + std::to_string(std::max(1, intervalMs));
    luaJIT_profile_start(L, mode.c_str(), onSample, nullptr);
    s.running = true;
    return true;
#else
    (void)L;
    (void)intervalMs;
    return false;
#endif
}

void stopSampling(lua_State* L)
{
#if defined(LUAJIT_VERSION)
    Sampling& s = sampling();
    if (!s.running)
        return;
    luaJIT_profile_stop(L);
    s.running = false;
#else
    (void)L;
#endif
}

Summary summary(size_t limit)
{
    Sampling& s = sampling();
    std::vector<std::pair<const char*, long>> places;
    for (const auto& [key, place] : s.places)
        places.push_back(place);
    if (s.collector > 0)
        places.emplace_back("lua collector", s.collector);
    std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
        // Ties are ordered by name, since the map's own order is unspecified.
        return a.second != b.second ? a.second > b.second : std::string(a.first) < b.first;
    });
    if (places.size() > limit)
        places.resize(limit);
    Summary result;
    result.samples = s.samples;
    result.collector = s.collector;
    result.json = "[";
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0) {
            result.json += ',';
            result.text += ", ";
        }
        result.json += "{\"where\":";
        appendJsonString(result.json, places[i].first);
        result.json += ",\"samples\":" + std::to_string(places[i].second) + "}";
        char percent[32];
        // The share is of all samples, including places cut by `limit`: 1 of 4 prints "25% ".
        std::snprintf(percent, sizeof percent, "%.0f%% ",
                      s.samples > 0 ? 100.0 * static_cast<double>(places[i].second) / static_cast<double>(s.samples) : 0.0);
        result.text += percent;
        result.text += places[i].first;
    }
    result.json += "]";
    return result;
}

} // namespace engine::luaprofiler
