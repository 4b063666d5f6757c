// `quarnel test`: script tests run against the real library, one process per test file.
#pragma once

#include <string>
#include <vector>

namespace debugger {
struct DebugOptions;
}

namespace player {

// Runs every file in a child process of its own and prints one line per case, then the line
// "N passed, N failed". Returns the process exit status (0 only when nothing failed). With `debug`,
// each file's process serves the Lua debugger while it runs.
int runScriptTests(const std::vector<std::string>& files, bool java, const debugger::DebugOptions* debug = nullptr);

} // namespace player
