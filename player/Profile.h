// `quarnel run --profile FILE`: the run recorded as a trace (util/Trace.h) of the game thread's
// frames and the workers' jobs, with the Lua heap, texture memory, draw calls and quads a frame as
// counters and the Lua sampling profiler's samples, written to FILE when the run ends or after
// `--profile-frames` frames. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace player {

// The Lua heap of the game's state (0 when there is none) and the texture cache's pixels, in bytes;
// and bytes as the MB (2^20 bytes) that --stats shows.
size_t luaHeapBytes();
size_t textureMemoryBytes();
inline double megabytes(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

class Profile {
public:
    // Starts recording for `path` (made empty now, so that a file that cannot be written is
    // refused before the run); `frames` < 0 records until finish(). Null with a message when the
    // file cannot be written.
    static std::unique_ptr<Profile> open(const std::string& path, long frames, std::string& error);
    Profile(std::string path, long frames);
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Once the game's Lua state exists (after boot, and after a restart made a new one): the Lua
    // sampling profiler runs on it. beforeRestart() stops it on the state that goes.
    void luaStateReady();
    void beforeRestart();

    // The start of a frame (0 once the recording is over), and its end: the frame's slice, its
    // counters; after the last frame asked for, the trace is written.
    std::uint64_t frameBegin() const;
    void frameEnd(std::uint64_t began);

    // Stops recording and writes the trace (once). False with a message when it cannot be written.
    bool finish(std::string& error);
    bool active() const { return !finished_; }

private:
    std::string path_;
    long frames_;
    long recorded_ = 0;
    bool sampling_ = false;
    bool finished_ = false;
};

} // namespace player
