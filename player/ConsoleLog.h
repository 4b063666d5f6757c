// What a run writes to the console: the engine's log lines, less those of the tags asked to be quiet,
// and each distinct Lua error once with its traceback (the engine's "[LUA ERROR]" line of an error
// already shown is dropped and counted). Installed for the life of a run.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace player {

class ConsoleLog {
public:
    // Installs the console filter of the engine's log.
    explicit ConsoleLog(std::vector<std::string> quietTags);
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // A Lua error as the script engine reports it (its message, then its traceback): the first of
    // each message is printed in full on standard error, later ones are counted.
    void luaError(const std::string& textWithTraceback);
    // Lua errors so far, repeats included.
    int luaErrors() const;
    // The count, and each message that came more than once with its count, on standard error.
    void printSummary() const;

    // The message of an error report: its text before the traceback.
    static std::string messageOf(const std::string& textWithTraceback);

private:
    bool passes(const std::string& line);

    std::vector<std::string> quiet_;
    mutable std::mutex mutex_;
    std::vector<std::string> order_;      // distinct messages, first seen first
    std::map<std::string, int> counts_;   // reports by message
    std::map<std::string, bool> logged_;  // messages whose "[LUA ERROR]" line the console showed
    int total_ = 0;
};

} // namespace player
