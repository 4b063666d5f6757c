// The polling watch.
#include "player/Watch.h"

#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace player {

namespace {

// A snapshot maps each file found to a text made of its time and size, and a change is any
// difference between two snapshots. The constructor takes the first; changed() takes another once
// the interval has passed, names one differing path and keeps the new snapshot as the base for the
// next comparison.
constexpr auto kInterval = std::chrono::milliseconds(250);

void collect(const std::string& path, const std::string& skip, std::map<std::string, std::string>& out, int depth)
{
    struct stat st;
    // stat follows symbolic links, so the depth limit is what ends a link that loops back to a
    // parent folder.
    if (::stat(path.c_str(), &st) != 0 || depth > 32)
        return;
    // The closing slash matters: "game/save/" leaves out "game/save/a" but not "game/saves/a".
    if (!skip.empty() && path.compare(0, skip.size(), skip) == 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return;
        // Names are gathered and the folder closed before descending, so only one folder is open
        // at a time.
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names)
            collect(path + "/" + name, skip, out, depth + 1);
        return;
    }
    out[path] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
                std::to_string(st.st_size);
}

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

} // namespace

// scan() reads path_ and skip_, so both must stay declared before state_.
FileWatch::FileWatch(const std::string& path, const std::string& skip)
    : path_(path), skip_(skip.empty() ? "" : withSlash(skip)), state_(scan()),
      next_(std::chrono::steady_clock::now() + kInterval)
{
}

FileWatch::State FileWatch::scan() const
{
    State files;
    collect(path_, skip_, files, 0);
    return files;
}

bool FileWatch::changed(std::string& what)
{
    auto now = std::chrono::steady_clock::now();
    if (now < next_)
        return false;
    next_ = now + kInterval;
    State state = scan();
    if (state == state_)
        return false;
    what.clear();
    for (const auto& entry : state) {
        auto before = state_.find(entry.first);
        if (before == state_.end() || before->second != entry.second) {
            what = entry.first;
            break;
        }
    }
    if (what.empty()) // only removals
        for (const auto& entry : state_)
            if (!state.count(entry.first)) {
                what = entry.first;
                break;
            }
    state_ = std::move(state);
    return true;
}

} // namespace player
