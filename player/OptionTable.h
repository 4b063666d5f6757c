// Command-line options as a table: each command lists its long options with what each does, and
// getopt_long reads them (`--opt value`, `--opt=value`, `--` ending the options).
#pragma once

#include <getopt.h>

#include <cstring>
#include <string>
#include <vector>

namespace player {

// One option of a command: its long name, whether it takes a value, and what it does with it.
// `apply` returns false with a message when the value is not acceptable.
template <class Target>
struct OptionEntry {
    const char* name;
    bool hasValue;
    bool (*apply)(Target& target, const char* value, std::string& error);
};

// What getopt_long returns for the option at `index` of a table.
constexpr int kFirstOption = 1000;
constexpr int kHelp = 'h';
constexpr int kVersion = 999;

template <class Target>
inline std::vector<option> longOptions(const OptionEntry<Target>* table, size_t N)
{
    std::vector<option> options;
    for (size_t i = 0; i < N; ++i)
        options.push_back({table[i].name, table[i].hasValue ? required_argument : no_argument, nullptr,
                           kFirstOption + static_cast<int>(i)});
    options.push_back({"help", no_argument, nullptr, kHelp});
    options.push_back({"version", no_argument, nullptr, kVersion});
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// The option getopt_long could not take, as the user wrote it (without a value after `=`).
inline std::string offendingOption(char** argv, int index)
{
    std::string text = argv[index];
    size_t equals = text.find('=');
    return equals == std::string::npos ? text : text.substr(0, equals);
}

enum class Scan { Done, Help, Version, Failed };

// Reads the options of a command (argv[0] is the command's name) from `table` into `target`, and
// its other arguments, in order, into `positional`: those before `--` into `positional`, those
// after it into `rest`.
template <class Target>
Scan scanOptions(int argc, char** argv, const OptionEntry<Target>* table, size_t N, Target& target,
                 std::vector<std::string>& positional, std::vector<std::string>* rest, std::string& error)
{
    std::vector<option> options = longOptions(table, N);
    // "-": arguments that are no options come back in order (code 1); ":": a missing value is
    // reported as ':' and getopt itself prints nothing.
    opterr = 0;
    optind = 0; // a full reset: the parser may run more than once in a process
    for (;;) {
        int code = getopt_long(argc, argv, "-:h", options.data(), nullptr);
        if (code == -1)
            break;
        if (code == 1) {
            positional.push_back(optarg);
        } else if (code == kHelp) {
            return Scan::Help;
        } else if (code == kVersion) {
            return Scan::Version;
        } else if (code >= kFirstOption && code < kFirstOption + static_cast<int>(N)) {
            if (!table[code - kFirstOption].apply(target, optarg, error))
                return Scan::Failed;
        } else if (code == ':') {
            error = offendingOption(argv, optind - 1) + " needs a value";
            return Scan::Failed;
        } else if (optopt == 0) {
            error = "unknown option: " + offendingOption(argv, optind - 1);
            return Scan::Failed;
        } else if (optopt >= 256) {
            // A value given to an option that takes none (--headless=yes).
            error = offendingOption(argv, optind - 1) + " takes no value";
            return Scan::Failed;
        } else {
            error = std::string("unknown option: -") + static_cast<char>(optopt);
            return Scan::Failed;
        }
    }
    for (int i = optind; i < argc; ++i) {
        if (rest)
            rest->push_back(argv[i]);
        else
            positional.push_back(argv[i]);
    }
    return Scan::Done;
}

// True when --help or -h comes before any `--`: help wins over the other arguments.
inline bool wantsHelp(int argc, char** argv)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

} // namespace player
