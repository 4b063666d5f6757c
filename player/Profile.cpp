// The player's profile: frame slices and counters around the library's frames, the trace written
// at the end.
#include "player/Profile.h"

#include "engine/platform/Director.h"
#include "engine/render/RenderStats.h"
#include "engine/render/TextureCache.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaProfiler.h"
#include "util/Trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace player {

namespace {

// Records a run with the shared trace recorder and the Lua sampler, and writes both into one file.
// The constructor starts the trace, each frameBegin() and frameEnd() pair adds a slice and
// counters, and finish() ends it once, whether the frame limit, a caller or the destructor gets
// there first. Sampling is tied to one Lua state, so a restart needs beforeRestart() before the
// old state goes and luaStateReady() after the new one exists.
constexpr int kSampleIntervalMs = 1;
constexpr size_t kSummaryPlaces = 10;

lua_State* gameLuaState()
{
    // Looked up on each call and not kept, because a restart replaces the state.
    engine::LuaEngine* lua = engine::LuaEngine::existingEngine();
    return lua ? lua->getLuaStack()->getLuaState() : nullptr;
}

} // namespace

size_t luaHeapBytes()
{
    lua_State* L = gameLuaState();
    return L ? engine::luaprofiler::heapBytes(L) : 0;
}

size_t textureMemoryBytes()
{
    return engine::TextureCache::getInstance()->memoryBytes();
}

std::unique_ptr<Profile> Profile::open(const std::string& path, long frames, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot write the profile " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fclose(file);
    return std::make_unique<Profile>(path, frames);
}

Profile::Profile(std::string path, long frames) : path_(std::move(path)), frames_(frames)
{
    // Names the calling thread, so the object has to be made on the game thread.
    util::trace::nameThread("game");
    util::trace::start();
}

Profile::~Profile()
{
    // Writes the trace of a run that ended before its frame limit; after an earlier finish() this
    // does nothing. A failure can only be printed here.
    std::string error;
    if (!finish(error))
        std::fprintf(stderr, "quarnel: profile: %s\n", error.c_str());
}

void Profile::luaStateReady()
{
    lua_State* L = gameLuaState();
    // A repeated call while the sampler runs changes nothing, and a finished recording is not
    // started again.
    if (finished_ || !L || sampling_)
        return;
    sampling_ = engine::luaprofiler::startSampling(L, kSampleIntervalMs);
    if (!sampling_)
        std::printf("quarnel: profile: this Lua has no sampling profiler: the trace has no Lua samples\n");
}

void Profile::beforeRestart()
{
    if (sampling_)
        engine::luaprofiler::stopSampling(gameLuaState());
    // Cleared so that luaStateReady() starts the sampler on the next state.
    sampling_ = false;
}

std::uint64_t Profile::frameBegin() const
{
    return finished_ ? 0 : util::trace::now();
}

void Profile::frameEnd(std::uint64_t began)
{
    // A zero start marks a frame begun after the recording ended; it gets no slice.
    if (finished_ || began == 0)
        return;
    engine::Director* director = engine::Director::getInstance();
    util::trace::counter("lua heap (KB)", static_cast<double>(luaHeapBytes()) / 1024.0);
    util::trace::counter("texture memory (KB)", static_cast<double>(textureMemoryBytes()) / 1024.0);
    util::trace::counter("draw calls", director->getDrawCalls());
    util::trace::counter("quads", static_cast<double>(engine::render::lastFrameQuads()));
    // The end time is read here, so the slice includes the time spent gathering the counters
    // above.
    util::trace::complete("frame", began, util::trace::now());
    // With a limit of 3, the third call writes the trace; a limit of 0 still records one frame. A
    // negative limit skips the count.
    if (frames_ >= 0 && ++recorded_ >= frames_) {
        std::string error;
        if (!finish(error))
            std::fprintf(stderr, "quarnel: profile: %s\n", error.c_str());
    }
}

bool Profile::finish(std::string& error)
{
    if (finished_)
        return true;
    // Set before the write, so a failed write is not tried again: later calls, the destructor's
    // included, return true at once.
    finished_ = true;
    util::trace::stop();
    if (sampling_)
        engine::luaprofiler::stopSampling(gameLuaState());
    sampling_ = false;
    // Read after the sampler has stopped, so the counts no longer change.
    const engine::luaprofiler::Summary lua = engine::luaprofiler::summary(kSummaryPlaces);
    // A run of JSON members without outer braces, such as
    // "luaSamples":120,"luaCollectorSamples":8; lua.json goes in unquoted, as a JSON value of its
    // own.
    std::string metadata = "\"luaSamples\":" + std::to_string(lua.samples) +
                           ",\"luaCollectorSamples\":" + std::to_string(lua.collector) + ",\"luaTop\":" + lua.json +
                           ",\"droppedEvents\":" + std::to_string(util::trace::droppedCount());
    if (!util::trace::write(path_, error, metadata))
        return false;
    std::printf("quarnel: profile: %zu events written to %s", util::trace::eventCount(), path_.c_str());
    if (util::trace::droppedCount() > 0)
        std::printf(" (%zu more dropped past the limit)", util::trace::droppedCount());
    std::printf("\n");
    if (lua.samples > 0)
        std::printf("quarnel: profile: %ld Lua samples (%ld in the collector): %s\n", lua.samples, lua.collector,
                    lua.text.c_str());
    std::fflush(stdout);
    return true;
}

} // namespace player
