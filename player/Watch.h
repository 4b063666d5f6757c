// Watching a game for changes (--watch): a look at every file's time and size, at most a few times
// a second. Polling keeps it to plain POSIX calls and sees edits made by any tool, on any file
// system.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace player {

class FileWatch {
public:
    // Watches `path` (a folder, taken whole, or a single file), leaving out what lies under `skip`
    // (the game's writable folder, when it sits inside the game).
    FileWatch(const std::string& path, const std::string& skip);

    // True once after something under the path was added, removed or changed; `what` then names
    // one changed file.
    bool changed(std::string& what);

private:
    using State = std::map<std::string, std::string>; // file -> time and size
    State scan() const;

    std::string path_, skip_;
    State state_;
    std::chrono::steady_clock::time_point next_;
};

} // namespace player
