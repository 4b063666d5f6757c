// The player's command line: `quarnel run GAME [options]` and `quarnel test FILE.lua ...`.
#pragma once

#include "player/ScriptTests.h"

#include <string>
#include <vector>

namespace player {

struct RunOptions {
    std::string game;           // folder holding script/Main.lua, or a game package (zip)
    bool window = false;        // a real window instead of a headless surface
    bool windowChosen = false;  // --headless or --window was given
    int width = 960;
    int height = 640;
    long frames = -1;           // -1: until the window closes or a script exits
    float fixedDt = 0;          // 0: measured frame time
    bool unpaced = false;       // --unpaced: each frame starts when the last one ends (no vsync in a window)
    std::string context;        // --context egl|glx: the window's GL context API; empty picks one
    std::string screenshot;     // PNG of the last frame
    std::string dataDir;        // writable path
    bool java = true;

    // Sound and the device the host reports (player/Audio.h).
    bool audio = true;              // --no-audio: every audio call is a silent success
    std::string audioOut;           // --audio-out: the WAV file that receives the mix
    size_t maxEffectBytes = 0;      // --max-effect-mb: the mixer's effect limit (0: its default)
    std::string deviceModel = "Quarnel Desktop"; // --device-model
    int sdk = 33;                   // --sdk: android.os.Build.VERSION.SDK_INT
    std::string release = "13";     // --release: android.os.Build.VERSION.RELEASE

    bool watch = false;             // --watch: restart the game when a file of its folder (or its package) changes
    bool stats = false;             // --stats: frame rate and draw calls on screen, logged every 60 frames and at the end
    std::string profile;            // --profile: the trace file to write (player/Profile.h)
    long profileFrames = -1;        // --profile-frames: the frames to record (-1: the whole run)

    bool keepGoing = false;         // --keep-going: a headless run goes on to its last frame after a Lua error
    int logLevel = -1;              // --log-level: the engine's log level at start (-1: the engine's default)
    std::vector<std::string> logQuiet; // --log-quiet: tags whose log lines stay off the console
    int designWidth = 0;            // --design WxH: the game's design resolution (0: the surface's size)
    int designHeight = 0;
    std::string fit = "letterbox";  // --fit letterbox|fill|stretch: how the design fills the surface
    std::vector<std::string> gameArgs; // after `--`: the game's own arguments, its `arg` table
    std::string debug;              // --debug [HOST:]PORT: serve the Lua debugger there (run and test)
    bool debugWait = false;         // --debug-wait: hold the game until a debugger client is configured
};

struct Command {
    enum class Kind { Run, Test, Pack, Web, Serve, Help, Version } kind = Kind::Help;
    RunOptions run;
    std::string packFolder, packOutput; // quarnel pack DIR GAME.zip
    bool packBytecode = false;          // quarnel pack --bytecode: scripts stored compiled
    std::string webGame, webOutput;     // quarnel web GAME OUT/
    std::string serveFolder;            // quarnel serve OUT/ [--port N]
    int servePort = 8000;
    std::string helpText;               // what Help prints
    std::vector<std::string> testFiles;
    bool javaForTests = true;
    ScriptTestOptions testOptions;      // the test runner's other options (player/TestOptions.cpp)
};

// Parses argv; on a bad command line returns false with a message for the user. Options take
// their value as `--opt value` or `--opt=value`; `--` ends the options (for `run`, what follows is
// the game's own arguments).
bool parseCommandLine(int argc, char** argv, Command& command, std::string& error);
// The arguments of `quarnel test` (argv[0] is "test"), into the command's test fields
// (player/TestOptions.cpp).
bool parseTestArguments(int argc, char** argv, Command& command, std::string& error);

// The short usage of every command, and the full description of each one's options.
const char* usageText();
const char* runHelpText();
const char* testHelpText();
const char* packHelpText();
const char* webHelpText();
const char* serveHelpText();

} // namespace player
