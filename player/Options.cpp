// Parsing of the player's command line.
#include "player/Options.h"

#include <cstdlib>
#include <cstring>

namespace player {

const char* usageText()
{
    return "usage: quarnel run GAME [--headless | --window] [--size WxH] [--frames N] [--fixed-dt S]\n"
           "                       [--screenshot FILE.png] [--data-dir DIR] [--no-java]\n"
           "                       [--audio-out FILE.wav | --no-audio] [--device-model M] [--sdk N] [--release R]\n"
           "                       [--stats]\n"
           "       quarnel test [--no-java] FILE.lua [FILE.lua ...]\n";
}

namespace {

bool parseInt(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

bool parseSize(const char* text, int& width, int& height)
{
    long w = 0, h = 0;
    const char* x = std::strchr(text, 'x');
    if (!x)
        return false;
    std::string left(text, x);
    if (!parseInt(left.c_str(), w) || !parseInt(x + 1, h) || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace

bool parseCommandLine(int argc, char** argv, Command& command, std::string& error)
{
    if (argc < 2) {
        error = "missing command";
        return false;
    }
    std::string verb = argv[1];
    if (verb == "--help" || verb == "-h" || verb == "help") {
        command.kind = Command::Kind::Help;
        return true;
    }
    if (verb == "test") {
        command.kind = Command::Kind::Test;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--no-java")
                command.javaForTests = false;
            else if (arg.size() > 1 && arg[0] == '-')
                return error = "unknown option: " + arg, false;
            else
                command.testFiles.push_back(arg);
        }
        if (command.testFiles.empty())
            return error = "test: no test file given", false;
        return true;
    }
    if (verb != "run")
        return error = "unknown command: " + verb, false;

    command.kind = Command::Kind::Run;
    RunOptions& run = command.run;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--headless") {
            run.window = false;
            run.windowChosen = true;
        } else if (arg == "--window") {
            run.window = true;
            run.windowChosen = true;
        } else if (arg == "--size") {
            const char* v = value("--size");
            if (!v)
                return false;
            if (!parseSize(v, run.width, run.height))
                return error = std::string("--size expects WxH, got ") + v, false;
        } else if (arg == "--frames") {
            const char* v = value("--frames");
            long n = 0;
            if (!v)
                return false;
            if (!parseInt(v, n) || n < 0)
                return error = std::string("--frames expects a count, got ") + v, false;
            run.frames = n;
        } else if (arg == "--fixed-dt") {
            const char* v = value("--fixed-dt");
            if (!v)
                return false;
            char* end = nullptr;
            double dt = std::strtod(v, &end);
            if (end == v || *end != '\0' || dt <= 0 || dt > 10)
                return error = std::string("--fixed-dt expects seconds, got ") + v, false;
            run.fixedDt = static_cast<float>(dt);
        } else if (arg == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v)
                return false;
            run.screenshot = v;
        } else if (arg == "--data-dir") {
            const char* v = value("--data-dir");
            if (!v)
                return false;
            run.dataDir = v;
        } else if (arg == "--no-java") {
            run.java = false;
        } else if (arg == "--stats") {
            run.stats = true;
        } else if (arg == "--no-audio") {
            run.audio = false;
        } else if (arg == "--audio-out" || arg == "--device-model" || arg == "--release") {
            const char* v = value(arg.c_str());
            if (!v)
                return false;
            (arg == "--audio-out" ? run.audioOut : arg == "--device-model" ? run.deviceModel : run.release) = v;
        } else if (arg == "--sdk") {
            const char* v = value("--sdk");
            long n = 0;
            if (!v)
                return false;
            if (!parseInt(v, n) || n < 0 || n > 100000)
                return error = std::string("--sdk expects an API level, got ") + v, false;
            run.sdk = static_cast<int>(n);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return error = "unknown option: " + arg, false;
        } else if (run.game.empty()) {
            run.game = arg;
        } else {
            return error = "more than one game folder: " + arg, false;
        }
    }
    if (run.game.empty())
        return error = "run: no game folder given", false;
    if (!run.audio && !run.audioOut.empty())
        return error = "--audio-out and --no-audio exclude each other", false;
    return true;
}

} // namespace player
