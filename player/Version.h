// `quarnel --version`: the player's version and those of what it runs on.
#pragma once

#include <string>

namespace player {

// "quarnel 0.1.0", the first line of the version text and of a run's log.
std::string versionLine();
// The player's version, LuaJIT's, tolua++'s, the GL strings of a headless context (Mesa) and the
// JVM's; a part that cannot be found says so on its line.
std::string versionText();

} // namespace player
