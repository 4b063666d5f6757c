// What the frame profiler learns from the Lua state: callbacks named by their function's source and
// line, the heap's size, and the VM's sampling profiler (LuaJIT's; without it, sampling is
// skipped). Game thread only.
#pragma once

#include <cstddef>
#include <string>

struct lua_State;

namespace engine::luaprofiler {

// The trace name of the callback `handle` whose function is on top of the stack: "FILE:LINE" of
// its definition, the file relative to the game's resource root ("[C]" for a C function). Looked
// up once per handle (and again when the handle names another function); the stack is unchanged.
const char* callbackName(lua_State* L, int handle);

// Bytes the Lua heap takes now.
size_t heapBytes(lua_State* L);

// Starts the VM's sampling profiler on `L`, every `intervalMs` milliseconds: each sample becomes an
// instant on the game thread's track, named by the sampled function's file and line, and counts
// toward the summary. False (and nothing started) when the VM has no sampling profiler.
bool startSampling(lua_State* L, int intervalMs);
// Stops it (nothing when it does not run). The samples stay for the summary.
void stopSampling(lua_State* L);
// The sampled places by samples taken, most first, at most `limit`: a JSON array of
// {"where": ..., "samples": N}, and as text for a log line. Also the samples in all and those
// taken in the collector.
struct Summary {
    std::string json;
    std::string text;
    long samples = 0;
    long collector = 0;
};
Summary summary(size_t limit);

} // namespace engine::luaprofiler
