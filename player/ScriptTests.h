// `quarnel test`: script tests run against the real library, one process per test file.
#pragma once

#include <string>
#include <vector>

namespace debugger {
struct DebugOptions;
}

namespace player {

// How `quarnel test` runs and reports (its options besides the files and --no-java).
struct ScriptTestOptions {
    double timeout = 30;            // --timeout S: seconds of wall time a case may take (a case's own
                                    // `timeout` field overrides it)
    std::string filter;             // --filter TEXT: only the cases whose name contains TEXT
    std::string junit;              // --junit FILE.xml: a JUnit XML report
    bool tap = false;               // --tap: the report on standard output is TAP (version 13)
    bool updateScreenshots = false; // --update-screenshots: expectScreenshot writes its reference
    const debugger::DebugOptions* debug = nullptr; // --debug: each file's process serves the Lua debugger
};

// The test files that `paths` name: a file as given, a folder as every test file under it (see
// README.md "Script tests"), in name order. False with a message when a path cannot be read.
bool collectTestFiles(const std::vector<std::string>& paths, std::vector<std::string>& files, std::string& error);

// Runs every test file under `paths` in a child process of its own and prints one line per case,
// then the summary "N passed, N failed ...". Returns the process exit status (0 only when nothing
// failed).
int runScriptTests(const std::vector<std::string>& paths, bool java, const ScriptTestOptions& options);

} // namespace player
