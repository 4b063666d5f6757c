// Parsing of the player's command line.
#include "player/Options.h"

#include <cstdlib>
#include <cstring>

namespace player {

const char* usageText()
{
    return "usage: quarnel run GAME [--headless | --window] [--size WxH] [--frames N] [--fixed-dt S]\n"
           "                       [--screenshot FILE.png] [--data-dir DIR] [--no-java] [--unpaced] [--context egl|glx]\n"
           "                       [--audio-out FILE.wav | --no-audio] [--max-effect-mb N] [--device-model M]\n"
           "                       [--sdk N] [--release R] [--watch] [--stats]\n"
           "                       [--debug [HOST:]PORT [--debug-wait]]\n"
           "       quarnel test [--no-java] [--debug [HOST:]PORT [--debug-wait]] FILE.lua [FILE.lua ...]\n"
           "       quarnel pack DIR GAME.zip\n"
           "       quarnel web GAME OUT/\n"
           "       quarnel COMMAND --help describes a command's options\n";
}

const char* runHelpText()
{
    return "usage: quarnel run GAME [options]\n"
           "Runs a game: GAME is a folder holding script/Main.lua and its resources, or a package made by\n"
           "`quarnel pack` (a zip holding the same), or an application package (a zip whose game is under\n"
           "assets/, as in an APK), read in place without unpacking.\n"
           "\n"
           "  --window            open a window (the default when a display is there)\n"
           "  --headless          draw off screen (the default without a display)\n"
           "  --size WxH          surface size in pixels (default 960x640)\n"
           "  --frames N          stop after N frames (default: until the window closes)\n"
           "  --fixed-dt S        every frame advances S seconds of game time, as fast as it can\n"
           "                      (headless); without it frames are paced at the game's interval\n"
           "  --screenshot F.png  write the last frame to F.png\n"
           "  --data-dir DIR      the game's writable folder (default ~/.local/share/quarnel/NAME)\n"
           "  --no-java           run without the JVM (the host's Java services are then missing)\n"
           "  --audio-out F.wav   write the sound mix to F.wav instead of the sound device\n"
           "  --no-audio          no sound: every audio call succeeds silently\n"
           "  --max-effect-mb N   refuse (and log) a sound effect whose decoded samples pass N MB\n"
           "                      (default 32 MiB: about 3 minutes; music streams and has no limit)\n"
           "  --device-model M    the device model the host reports (default \"Quarnel Desktop\")\n"
           "  --sdk N             the API level the host reports (default 33)\n"
           "  --release R         the system release the host reports (default 13)\n"
           "  --watch             restart the game (a fresh Lua state and scene, the same window)\n"
           "                      whenever a file of its folder, or its package, changes\n"
           "  --stats             show the frame rate and the draw calls of the last frame on\n"
           "                      screen, log them every 60 frames (with the mean frame time), and\n"
           "                      print them when the run ends\n"
           "  --unpaced           start each frame as soon as the last one ends (in a window: no\n"
           "                      vsync); for measuring frame times\n"
           "  --context egl|glx   the window's GLES 2.0 context API (default GLX where there is one)\n"
           "  --debug [HOST:]PORT serve the Lua debugger (the Debug Adapter Protocol) on HOST:PORT\n"
           "                      (default host 127.0.0.1; port 0 picks one); docs/debugging.md\n"
           "  --debug-wait        with --debug: run no Lua until a client has set its breakpoints\n"
           "  --help              this text\n"
           "\n"
           "In a window: F12 writes a screenshot (quarnel-screenshot-N.png in the current folder); the\n"
           "window may be resized; a Lua error is shown on screen with its traceback.\n";
}

const char* testHelpText()
{
    return "usage: quarnel test [--no-java] [--debug [HOST:]PORT [--debug-wait]] FILE.lua [FILE.lua ...]\n"
           "Runs script tests against the real library, each file in a process of its own, headless.\n"
           "A file registers cases with test(name, fn) and may step frames with frame(n); a file beside\n"
           "a game folder of its name (NAME/NAME.lua next to NAME/script/Main.lua) runs with that game.\n"
           "Prints one line per case and a summary; the exit status is 1 when a case failed.\n"
           "\n"
           "  --no-java           run without the JVM (host.* services of Java are then missing)\n"
           "  --debug [HOST:]PORT serve the Lua debugger there while each file runs (as for run)\n"
           "  --debug-wait        with --debug: each file waits for a client before its Lua runs\n"
           "  --help              this text\n";
}

const char* packHelpText()
{
    return "usage: quarnel pack DIR GAME.zip\n"
           "Writes every file of the game folder DIR (which holds script/Main.lua) into the package\n"
           "GAME.zip, for `quarnel run GAME.zip`. A link to a file inside DIR is stored as that file;\n"
           "links to folders, outside DIR or to nothing are refused.\n"
           "\n"
           "  --help              this text\n";
}

const char* webHelpText()
{
    return "usage: quarnel web GAME OUT/\n"
           "Writes the folder OUT/ that plays GAME in a web browser: the page (index.html), its loader,\n"
           "the library as WebAssembly (quarnel.js, quarnel.wasm), the game's package (game.zip: GAME\n"
           "packed as by `quarnel pack`, or GAME itself when it is a package) and the page's fonts\n"
           "(fonts/). The web build comes from $QUARNEL_WEB_DIR, by default the one that\n"
           "scripts/web-build.sh makes. Serve OUT/ with any static server, for instance\n"
           "python3 -m http.server --directory OUT 8000 --bind 127.0.0.1 (see docs/web.md).\n"
           "\n"
           "  --help              this text\n";
}

namespace {

bool wantsHelp(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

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
        command.helpText = usageText();
        return true;
    }
    if ((verb == "run" || verb == "test" || verb == "pack" || verb == "web") && wantsHelp(argc, argv)) {
        command.kind = Command::Kind::Help;
        command.helpText = verb == "run"    ? runHelpText()
                           : verb == "test" ? testHelpText()
                           : verb == "pack" ? packHelpText()
                                            : webHelpText();
        return true;
    }
    if (verb == "web") {
        command.kind = Command::Kind::Web;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg.size() > 1 && arg[0] == '-')
                return error = "unknown option: " + arg, false;
            if (command.webGame.empty())
                command.webGame = arg;
            else if (command.webOutput.empty())
                command.webOutput = arg;
            else
                return error = "web: more than a game and a folder given: " + arg, false;
        }
        if (command.webOutput.empty())
            return error = "web: expects a game and the folder to write", false;
        return true;
    }
    if (verb == "pack") {
        command.kind = Command::Kind::Pack;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg.size() > 1 && arg[0] == '-')
                return error = "unknown option: " + arg, false;
            if (command.packFolder.empty())
                command.packFolder = arg;
            else if (command.packOutput.empty())
                command.packOutput = arg;
            else
                return error = "pack: more than a folder and a package given: " + arg, false;
        }
        if (command.packOutput.empty())
            return error = "pack: expects a game folder and the package to write", false;
        return true;
    }
    if (verb == "test") {
        command.kind = Command::Kind::Test;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--no-java")
                command.javaForTests = false;
            else if (arg == "--debug" && i + 1 >= argc)
                return error = "--debug needs a value", false;
            else if (arg == "--debug")
                command.run.debug = argv[++i];
            else if (arg == "--debug-wait")
                command.run.debugWait = true;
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
        } else if (arg == "--unpaced") {
            run.unpaced = true;
        } else if (arg == "--context") {
            const char* v = value("--context");
            if (!v)
                return false;
            if (std::strcmp(v, "egl") != 0 && std::strcmp(v, "glx") != 0)
                return error = std::string("--context expects egl or glx, got ") + v, false;
            run.context = v;
        } else if (arg == "--no-audio") {
            run.audio = false;
        } else if (arg == "--watch") {
            run.watch = true;
        } else if (arg == "--stats") {
            run.stats = true;
        } else if (arg == "--debug") {
            const char* v = value("--debug");
            if (!v)
                return false;
            run.debug = v;
        } else if (arg == "--debug-wait") {
            run.debugWait = true;
        } else if (arg == "--audio-out" || arg == "--device-model" || arg == "--release") {
            const char* v = value(arg.c_str());
            if (!v)
                return false;
            (arg == "--audio-out" ? run.audioOut : arg == "--device-model" ? run.deviceModel : run.release) = v;
        } else if (arg == "--max-effect-mb") {
            const char* v = value("--max-effect-mb");
            long n = 0;
            if (!v)
                return false;
            if (!parseInt(v, n) || n < 1 || n > 65536)
                return error = std::string("--max-effect-mb expects megabytes from 1 to 65536, got ") + v, false;
            run.maxEffectBytes = static_cast<size_t>(n) * 1000 * 1000;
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
