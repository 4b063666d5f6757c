// Parsing of the player's command line.
#include "player/Options.h"
#include "player/OptionTable.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace player {

// Turns the argument vector into a filled Command, or into an error message and a false result.
// For run, serve, web and pack, parseCommandLine picks the option table by the first argument and
// lets scanOptions walk the rest; the table's lambdas check each value and store it. Positional
// arguments are collected on the way and counted only once the options are read, and so are the
// rules that join two options. A request for help or the version ends the work early with a true
// result, before those checks.
const char* usageText()
{
    return "usage: quarnel run GAME [--headless | --window] [--size WxH] [--frames N] [--fixed-dt S]\n"
           "                       [--screenshot FILE.png] [--data-dir DIR] [--no-java] [--unpaced] [--context egl|glx]\n"
           "                       [--audio-out FILE.wav | --no-audio] [--max-effect-mb N] [--device-model M]\n"
           "                       [--sdk N] [--release R] [--watch] [--stats] [--profile FILE [--profile-frames N]]\n"
           "                       [--keep-going] [--debug [HOST:]PORT [--debug-wait]]\n"
           "                       [--log-level N] [--log-quiet TAG,...] [--design WxH] [--fit POLICY]\n"
           "                       [-- GAME-ARGUMENTS...]\n"
           "       quarnel test [--no-java] [--timeout S] [--filter TEXT] [--junit FILE.xml] [--tap]\n"
           "                    [--debug [HOST:]PORT [--debug-wait]]\n"
           "                    [--update-screenshots] PATH [PATH ...]\n"
           "       quarnel pack [--bytecode] DIR GAME.zip\n"
           "       quarnel web GAME OUT/\n"
           "       quarnel serve OUT/ [--port N]\n"
           "       quarnel --version\n"
           "       quarnel COMMAND --help describes a command's options\n";
}

// Written by hand beside kRunOptions, with nothing that ties the two together: an option, a range
// or a default that changes there has to be changed here too, and in the short form that usageText
// returns.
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
           "  --profile FILE      write the run as a trace to FILE (trace-event JSON, for Perfetto,\n"
           "                      chrome://tracing or speedscope): frames, their phases, workers' jobs,\n"
           "                      counters and Lua samples (docs/profiling.md)\n"
           "  --profile-frames N  record the first N frames only, then write the trace\n"
           "  --unpaced           start each frame as soon as the last one ends (in a window: no\n"
           "                      vsync); for measuring frame times\n"
           "  --context egl|glx   the window's GLES 2.0 context API (default GLX where there is one)\n"
           "  --keep-going        headless: after a Lua error run on to the last of --frames (the\n"
           "                      default stops at the first error); the status is 1 either way\n"
           "  --log-level N       the engine's log level: lines below N are not written (default 1;\n"
           "                      the game's print is level 1, the engine's debug lines 0)\n"
           "  --log-quiet TAGS    keep the log lines of these tags (comma-separated) off the console:\n"
           "                      a line's tag is the word it starts with, as in timemeasure,XHTTPRequest\n"
           "  --design WxH        the game's design resolution in points: the scene is WxH whatever\n"
           "                      the surface's size, and touches arrive in design points\n"
           "  --fit POLICY        how the design fills the surface: letterbox (default: all of it\n"
           "                      shown, bands at two sides), fill (the surface covered, two sides\n"
           "                      cut) or stretch (both axes scaled apart)\n"
           "  --debug [HOST:]PORT serve the Lua debugger (the Debug Adapter Protocol) on HOST:PORT\n"
           "                      (default host 127.0.0.1; port 0 picks one); docs/debugging.md\n"
           "  --debug-wait        with --debug: run no Lua until a client has set its breakpoints\n"
           "  --version           the player's version and those of LuaJIT, tolua++, GL and the JVM\n"
           "  --help              this text\n"
           "  -- ARGS...          the game's own arguments, in its global table arg (arg[1], ...;\n"
           "                      arg[0] is the game)\n"
           "Options take their value as --opt value or --opt=value.\n"
           "\n"
           "Headless, the run ends with status 1 after a Lua error (a syntax or runtime error of a\n"
           "script, or of any callback): each distinct error is printed once with its traceback, and\n"
           "repeats are counted. In a window the game keeps drawing and the error is shown on screen.\n"
           "SIGINT, SIGTERM and closing the window stop the game as a device does (its stop and\n"
           "destroy hooks run, user defaults are saved); the status is then 130 (SIGINT) or 143\n"
           "(SIGTERM). A second SIGINT ends the player at once.\n"
           "\n"
           "In a window: F12 writes a screenshot (quarnel-screenshot-N.png in the current folder); the\n"
           "window may be resized; a Lua error is shown on screen with its traceback.\n";
}

// The web and pack commands share one branch of parseCommandLine, which chooses between this text
// and webHelpText by the verb.
const char* packHelpText()
{
    return "usage: quarnel pack [--bytecode] DIR GAME.zip\n"
           "Writes every file of the game folder DIR (which holds script/Main.lua) into the package\n"
           "GAME.zip, for `quarnel run GAME.zip`. A link to a file inside DIR is stored as that file;\n"
           "links to folders, outside DIR or to nothing are refused. Files that DIR/.quarnelignore\n"
           "names (gitignore patterns: globs, **, a trailing / for folders, ! to take a file back,\n"
           "# comments) are left out; without that file .git/, .*.swp, *~ and .DS_Store are. The\n"
           "package holds a manifest (quarnel-manifest.txt) with every entry's SHA-256, which\n"
           "`quarnel run` checks: a package whose entry changed is refused.\n"
           "\n"
           "  --bytecode          store the .lua files as LuaJIT bytecode (with line information),\n"
           "                      loaded by the same require and dofile\n"
           "  --help              this text\n";
}

const char* webHelpText()
{
    return "usage: quarnel web GAME OUT/\n"
           "Writes the folder OUT/ that plays GAME in a web browser: the page (index.html), its loader,\n"
           "the library as WebAssembly (quarnel.js, quarnel.wasm), the game's package (game.zip: GAME\n"
           "packed as by `quarnel pack`, or GAME itself when it is a package) and the page's fonts\n"
           "(fonts/). The web build comes from $QUARNEL_WEB_DIR, by default the one that\n"
           "scripts/web-build.sh makes. Serve OUT/ with `quarnel serve OUT/` (see docs/web.md).\n"
           "\n"
           "  --help              this text\n";
}

// The port named in this text is only words; the one in use comes from Command::servePort unless
// --port replaces it.
const char* serveHelpText()
{
    return "usage: quarnel serve OUT/ [--port N]\n"
           "Serves the web folder OUT/ (written by `quarnel web`) at http://127.0.0.1:N/ until\n"
           "interrupted: this machine only, GET and HEAD, the files' types (application/wasm for the\n"
           "library) and the cross-origin isolation headers that a page with threads needs.\n"
           "\n"
           "  --port N            the port (8000 by default; 0: any free one, printed)\n"
           "  --help              this text\n";
}

namespace {

// Reads a whole decimal number. The result is false for an empty text and for one with anything
// after the digits, but value is written in either case, so callers must look at the result before
// they use it.
bool parseInt(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // For "12x" strtol stops at the x, so *end is not the terminator and the text is refused. For
    // "" or "abc" nothing is consumed and end still equals text.
    return end != text && *end == '\0';
}

// Splits WxH at the first x and wants both sides to be whole numbers from 1 to 16384. Used by
// --size and --design. The outputs are left alone when the text is refused, so a failed parse
// never leaves half a size behind.
bool parseSize(const char* text, int& width, int& height)
{
    long w = 0, h = 0;
    const char* x = std::strchr(text, 'x');
    if (!x)
        return false;
    // "960x640" gives "960" here and "640" from x + 1. With "1x2x3" the right side is "2x3", which
    // parseInt refuses, so a second x needs no check of its own.
    std::string left(text, x);
    if (!parseInt(left.c_str(), w) || !parseInt(x + 1, h) || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    // Both values are at most 16384 by now, so the casts to int lose nothing.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

using RunOption = OptionEntry<RunOptions>;

// Sets the message and always returns false, so that an option's lambda can refuse its value in a
// single return. The value is appended as the user wrote it; it must not be null, which holds for
// the callers here because their entries all take a value.
bool fail(std::string& error, const char* what, const char* value)
{
    error = std::string(what) + value;
    return false;
}

// An entry's index becomes its getopt code (kFirstOption + index), and scanOptions uses the code
// to find the entry again, so entries may be added or moved freely. The lambdas capture nothing,
// as they must to convert to plain function pointers. Those of the form `a = x, true` store and
// report success in one expression. Options apply in the order given, so the last of --headless
// and --window wins. getopt_long also takes unique prefixes (--data for --data-dir), which a new
// name can make ambiguous.
const RunOption kRunOptions[] = {
    {"headless", false, [](RunOptions& run, const char*, std::string&) { return run.window = false, run.windowChosen = true; }},
    {"window", false, [](RunOptions& run, const char*, std::string&) { return run.window = true, run.windowChosen = true; }},
    {"size", true, [](RunOptions& run, const char* v, std::string& error) {
         // fail runs only when parseSize has returned false, so a good size leaves the error text
         // untouched.
         return parseSize(v, run.width, run.height) || fail(error, "--size expects WxH, got ", v);
     }},
    {"frames", true, [](RunOptions& run, const char* v, std::string& error) {
         // Parsed into a local first, so run.frames changes only when the count is accepted. Zero
         // passes; a negative count does not.
         long n = 0;
         if (!parseInt(v, n) || n < 0)
             return fail(error, "--frames expects a count, got ", v);
         run.frames = n;
         return true;
     }},
    {"fixed-dt", true, [](RunOptions& run, const char* v, std::string& error) {
         char* end = nullptr;
         double dt = std::strtod(v, &end);
         // strtod also reads "nan" and "inf". The test is written as !(dt > 0) because every
         // comparison with NaN is false, so dt <= 0 would let it through; infinity falls to the
         // upper limit of 10 seconds.
         if (end == v || *end != '\0' || !(dt > 0) || dt > 10)
             return fail(error, "--fixed-dt expects seconds, got ", v);
         run.fixedDt = static_cast<float>(dt);
         return true;
     }},
    {"screenshot", true, [](RunOptions& run, const char* v, std::string&) { return run.screenshot = v, true; }},
    {"data-dir", true, [](RunOptions& run, const char* v, std::string&) { return run.dataDir = v, true; }},
    {"no-java", false, [](RunOptions& run, const char*, std::string&) { return run.java = false, true; }},
    {"unpaced", false, [](RunOptions& run, const char*, std::string&) { return run.unpaced = true; }},
    {"context", true, [](RunOptions& run, const char* v, std::string& error) {
         // The match is exact and case-sensitive: "EGL" is refused.
         if (std::strcmp(v, "egl") != 0 && std::strcmp(v, "glx") != 0)
             return fail(error, "--context expects egl or glx, got ", v);
         run.context = v;
         return true;
     }},
    {"no-audio", false, [](RunOptions& run, const char*, std::string&) { return run.audio = false, true; }},
    {"watch", false, [](RunOptions& run, const char*, std::string&) { return run.watch = true; }},
    {"stats", false, [](RunOptions& run, const char*, std::string&) { return run.stats = true; }},
    {"debug", true, [](RunOptions& run, const char* v, std::string&) { return run.debug = v, true; }},
    {"debug-wait", false, [](RunOptions& run, const char*, std::string&) { return run.debugWait = true; }},
    {"profile", true, [](RunOptions& run, const char* v, std::string&) { return run.profile = v, true; }},
    {"profile-frames", true, [](RunOptions& run, const char* v, std::string& error) {
         // Parses straight into the option's field, which therefore holds the refused number after
         // a failure; parseCommandLine then returns false. The least accepted value is 1, and the
         // check against --profile further down relies on this by testing for a count above 0.
         if (!parseInt(v, run.profileFrames) || run.profileFrames < 1)
             return fail(error, "--profile-frames expects a count, got ", v);
         return true;
     }},
    {"audio-out", true, [](RunOptions& run, const char* v, std::string&) { return run.audioOut = v, true; }},
    {"device-model", true, [](RunOptions& run, const char* v, std::string&) { return run.deviceModel = v, true; }},
    {"release", true, [](RunOptions& run, const char* v, std::string&) { return run.release = v, true; }},
    {"max-effect-mb", true, [](RunOptions& run, const char* v, std::string& error) {
         long n = 0;
         if (!parseInt(v, n) || n < 1 || n > 65536)
             return fail(error, "--max-effect-mb expects megabytes from 1 to 65536, got ", v);
         run.maxEffectBytes = static_cast<size_t>(n) * 1000 * 1000;
         return true;
     }},
    {"sdk", true, [](RunOptions& run, const char* v, std::string& error) {
         long n = 0;
         if (!parseInt(v, n) || n < 0 || n > 100000)
             return fail(error, "--sdk expects an API level, got ", v);
         // The limit of 100000 above keeps the value within an int.
         run.sdk = static_cast<int>(n);
         return true;
     }},
    {"keep-going", false, [](RunOptions& run, const char*, std::string&) { return run.keepGoing = true; }},
    {"log-level", true, [](RunOptions& run, const char* v, std::string& error) {
         long n = 0;
         if (!parseInt(v, n) || n < 0 || n > 100)
             return fail(error, "--log-level expects a level from 0 to 100, got ", v);
         run.logLevel = static_cast<int>(n);
         return true;
     }},
    {"log-quiet", true, [](RunOptions& run, const char* v, std::string& error) {
         // Splits the list at its commas. Tags are appended, so giving --log-quiet twice joins
         // both lists, and the tags before a faulty one are already stored when the option fails.
         std::string list = v;
         size_t start = 0;
         // The comparison includes list.size() so that a trailing comma is caught. For "a,b" the
         // tags are "a" (start 0) and "b" (start 2). For "a," start becomes 2, the size of the
         // list, and the empty tag found there is refused; with < the loop would end and accept
         // it. An empty list fails in the same way on the first pass.
         while (start <= list.size()) {
             size_t comma = list.find(',', start);
             std::string tag = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
             if (tag.empty())
                 return fail(error, "--log-quiet expects tags separated by commas, got ", v);
             run.logQuiet.push_back(tag);
             // No comma after this tag means it was the last one.
             if (comma == std::string::npos)
                 break;
             start = comma + 1;
         }
         return true;
     }},
    {"design", true, [](RunOptions& run, const char* v, std::string& error) {
         // Same form and limits as --size, but kept in fields of its own, so the two can be given
         // together.
         return parseSize(v, run.designWidth, run.designHeight) || fail(error, "--design expects WxH, got ", v);
     }},
    {"fit", true, [](RunOptions& run, const char* v, std::string& error) {
         // A new policy has to be added to this test, to the message below and to the help text.
         if (std::strcmp(v, "letterbox") != 0 && std::strcmp(v, "fill") != 0 && std::strcmp(v, "stretch") != 0)
             return fail(error, "--fit expects letterbox, fill or stretch, got ", v);
         run.fit = v;
         return true;
     }},
};

// A command whose only option is --help.
struct NoOptions {};

struct PackOptions {
    bool bytecode = false;
};
struct ServeOptions {
    int port = 8000;
};
// The limits on the port are those of a 16-bit port number, and 0 is let through on purpose, as
// the help text explains.
const OptionEntry<ServeOptions> kServeOptions[] = {
    {"port", true, [](ServeOptions& serve, const char* v, std::string& error) {
         long port = -1;
         if (!parseInt(v, port) || port < 0 || port > 65535)
             return fail(error, "serve: --port expects a port from 0 to 65535, got ", v);
         serve.port = static_cast<int>(port);
         return true;
     }},
};

// A flag's lambda gets no value to check; the assignment itself yields true, which scanOptions
// takes as success.
const OptionEntry<PackOptions> kPackOptions[] = {
    {"bytecode", false, [](PackOptions& pack, const char*, std::string&) { return pack.bytecode = true; }},
};

} // namespace

// On true, command.kind tells which of the other fields matter. On false only error is meant to be
// read, because options before the faulty one have already been stored and kind may be set. The
// error text can be filled even on true, when a help request overrides a failed scan. List options
// append, so each call should start from a fresh Command.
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
    if (verb == "--version") {
        command.kind = Command::Kind::Version;
        return true;
    }
    // The command's own arguments, with the command's name where getopt expects the program's.
    int commandArgc = argc - 1;
    // getopt skips element 0 as the program's name. Shifted by one, `quarnel run GAME --watch`
    // becomes run, GAME, --watch with a count of 3, and the verb is not taken for a positional
    // argument.
    char** commandArgv = argv + 1;
    std::vector<std::string> positional;
    // Settles help and version for the commands below, and passes Done and Failed through
    // unchanged. It has to see the result before the caller tests for Failed, since it can turn a
    // failure into help.
    auto scanned = [&](Scan scan, const char* helpText) {
        // scanOptions stops at the first bad option, so in `run --size big --help` it never
        // reaches --help. Looking through the arguments again finds it, and the user gets the help
        // text and not the error. After -- the word belongs to the game and is not counted.
        if (wantsHelp(commandArgc, commandArgv) || scan == Scan::Help) {
            scan = Scan::Help;
            command.kind = Command::Kind::Help;
            command.helpText = helpText;
        } else if (scan == Scan::Version) {
            command.kind = Command::Kind::Version;
        }
        return scan;
    };

    if (verb == "serve") {
        ServeOptions serve;
        // Starts from the command's own port, so that writing serve.port back after the scan
        // changes nothing when --port was not given.
        serve.port = command.servePort;
        // No list is passed for arguments after --, so scanOptions adds them to the positional
        // ones.
        Scan scan = scanned(scanOptions(commandArgc, commandArgv, kServeOptions, std::size(kServeOptions), serve,
                                        positional, nullptr, error),
                            serveHelpText());
        if (scan == Scan::Failed)
            return false;
        // Help or Version: scanned has already filled in the command. Returning here keeps
        // `quarnel serve --help` from failing for want of a folder.
        if (scan != Scan::Done)
            return true;
        command.kind = Command::Kind::Serve;
        command.servePort = serve.port;
        // Element 1 is the first argument too many, so that is the one the message names.
        if (positional.size() > 1)
            return error = "serve: more than one folder given: " + positional[1], false;
        if (positional.empty())
            return error = "serve: expects the web folder to serve", false;
        command.serveFolder = positional[0];
        return true;
    }
    if (verb == "web" || verb == "pack") {
        bool web = verb == "web";
        PackOptions pack;
        NoOptions none;
        // web has no options of its own, hence the null table of length 0; --help and --version
        // still work because longOptions adds them to every table. The template argument is
        // spelled out because it cannot be deduced from nullptr.
        Scan scan = web ? scanOptions<NoOptions>(commandArgc, commandArgv, nullptr, 0, none, positional, nullptr, error)
                        : scanOptions(commandArgc, commandArgv, kPackOptions, std::size(kPackOptions), pack, positional,
                                      nullptr, error);
        scan = scanned(scan, web ? webHelpText() : packHelpText());
        if (scan == Scan::Failed)
            return false;
        if (scan != Scan::Done)
            return true;
        if (positional.size() > 2)
            return error = (web ? "web: more than a game and a folder given: " : "pack: more than a folder and a package given: ") +
                           positional[2],
                   false;
        // Runs after the check for too many, so past this point there are exactly two arguments
        // and both indexes below are valid.
        if (positional.size() < 2)
            return error = web ? "web: expects a game and the folder to write" : "pack: expects a game folder and the package to write",
                   false;
        // The two conditional expressions below select the field to assign to, so the same two
        // arguments land in the web or the pack fields.
        command.kind = web ? Command::Kind::Web : Command::Kind::Pack;
        (web ? command.webGame : command.packFolder) = positional[0];
        (web ? command.webOutput : command.packOutput) = positional[1];
        // Stays false for web, whose scan never touches pack.
        command.packBytecode = pack.bytecode;
        return true;
    }
    // Takes the shifted arguments too, but does its own parsing and bypasses the scanned helper.
    if (verb == "test")
        return parseTestArguments(commandArgc, commandArgv, command, error);
    // Every other verb has returned by now, so the rest of the function deals with run alone.
    if (verb != "run")
        return error = "unknown command: " + verb, false;

    RunOptions& run = command.run;
    // Here arguments after -- go to a list of their own: `run GAME -- a b` leaves only GAME in
    // positional and puts a and b in run.gameArgs, so they do not count as extra game folders.
    Scan scan = scanned(scanOptions(commandArgc, commandArgv, kRunOptions, std::size(kRunOptions), run, positional,
                                    &run.gameArgs, error),
                        runHelpText());
    if (scan == Scan::Failed)
        return false;
    if (scan != Scan::Done)
        return true;
    command.kind = Command::Kind::Run;
    if (positional.size() > 1)
        return error = "more than one game folder: " + positional[1] + " (the game's own arguments follow --)", false;
    if (positional.empty())
        return error = "run: no game folder given", false;
    run.game = positional[0];
    // Rules between two options wait until the whole line is read, so they hold whichever option
    // comes first.
    if (!run.audio && !run.audioOut.empty())
        return error = "--audio-out and --no-audio exclude each other", false;
    if (run.profileFrames > 0 && run.profile.empty())
        return error = "--profile-frames needs --profile FILE", false;
    return true;
}

} // namespace player
