// quarnel: the desktop player. `run` plays a game folder the way a device does; `test` runs script
// tests against the real library.
#include "debugger/Debugger.h"
#include "player/ConsoleLog.h"
#include "player/Options.h"
#include "player/Profile.h"
#include "player/ScriptTests.h"
#include "player/Session.h"
#include "player/Surface.h"
#include "player/Version.h"
#include "player/Watch.h"
#include "player/WebFolder.h"
#include "player/WebServe.h"

#include "engine/platform/Director.h"
#include "io/GamePackage.h"
#include "host/Lifecycle.h"
#include "engine/base/Log.h"
#include "engine/script/LuaEngine.h"

#include "engine/base/FileUtils.h"
#include "util/Trace.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <malloc.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `path` made absolute against the current folder (which the player never changes), so that what
// the game writes under it and what it reads back name the same files: the engine resolves a
// relative name against the game's folder, not against the current one.
std::string absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr)
        return path;
    std::string folder = cwd;
    std::free(cwd);
    std::string relative = path;
    while (relative.compare(0, 2, "./") == 0)
        relative.erase(0, 2);
    if (relative == ".")
        relative.clear();
    return folder == "/" ? "/" + relative : folder + "/" + relative;
}

// The game's data folder is named after its folder (or package) as the path resolves, so that
// `quarnel run .` inside a game's folder keeps the data of that game, not of a game called ".".
std::string defaultDataDir(const std::string& game)
{
    std::string name = absolutePath(game);
    if (char* resolved = ::realpath(name.c_str(), nullptr)) {
        name = resolved;
        std::free(resolved);
    }
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    // A game and its package share their data.
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".zip") == 0 || name.compare(name.size() - 4, 4, ".apk") == 0))
        name.resize(name.size() - 4);
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.local/share/quarnel/" + (name.empty() ? "game" : name);
}

// The signal that asked the run to end (SIGINT or SIGTERM), 0 while none did. The handler only
// records it; the frame loop ends the game as a device stops an application.
volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal)
{
    // A second Ctrl-C ends the player at once, without waiting for the game to stop.
    if (stopSignal != 0 && signal == SIGINT)
        _exit(128 + SIGINT);
    stopSignal = signal;
}

void handleStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Ends the debugger's session when a run ends, however it ends.
struct DebuggerScope {
    ~DebuggerScope() { debugger::stop(); }
};

// The debugger's options from --debug and --debug-wait; false with a message on a bad address.
bool debugOptions(const player::RunOptions& run, debugger::DebugOptions& options, std::string& error)
{
    if (!debugger::parseAddress(run.debug, options, error))
        return false;
    options.wait = run.debugWait;
    return true;
}

int runGame(const player::RunOptions& run)
{
    handleStopSignals();
    player::SessionOptions options;
    if (isRegularFile(run.game)) {
        // A package: read in place, nothing of it is unpacked.
        std::string error;
        options.package = game_package::open(run.game, error, &options.packageAssets);
        if (!options.package) {
            std::fprintf(stderr, "quarnel: %s\n", error.c_str());
            return 1;
        }
    } else if (struct stat st; ::stat(run.game.c_str(), &st) != 0) {
        std::fprintf(stderr, "quarnel: cannot read %s: %s\n", run.game.c_str(), std::strerror(errno));
        return 1;
    } else if (!isRegularFile(run.game + "/script/Main.lua")) {
        std::fprintf(stderr, "quarnel: %s is not a game folder: it has no script/Main.lua\n", run.game.c_str());
        return 1;
    }
    options.resourceRoot = run.game;
    options.overlay = true;
    options.stats = run.stats;
    options.writablePath = absolutePath(run.dataDir.empty() ? defaultDataDir(run.game) : run.dataDir);
    options.width = run.width;
    options.height = run.height;
    options.window = run.windowChosen ? run.window : player::hasDisplay();
    // A window's GL calls go through Mesa's GL worker thread (the driver's own work on the calls then
    // runs beside the game thread's), unless the environment says otherwise. Set here, before any
    // other thread of the process exists.
    if (options.window)
        setenv("mesa_glthread", "true", 0);
    options.fixedDt = run.fixedDt;
    options.unpaced = run.unpaced;
    options.contextApi = run.context;
    options.java = run.java;
    options.audio.enabled = run.audio;
    options.audio.outFile = run.audioOut;
    options.audio.maxEffectBytes = run.maxEffectBytes;
    // A window plays to the sound device; so does a headless run that names an SDL audio driver.
    options.audio.device = run.audioOut.empty() && (options.window || std::getenv("SDL_AUDIODRIVER"));
    options.deviceModel = run.deviceModel;
    options.sdk = run.sdk;
    options.release = run.release;
    options.designWidth = run.designWidth;
    options.designHeight = run.designHeight;
    options.designFit = run.fit == "fill" ? engine::kDesignFitFill : run.fit == "stretch" ? engine::kDesignFitStretch
                                                                                          : engine::kDesignFitLetterbox;

    if (run.logLevel >= 0)
        engine::setLogLevel(run.logLevel);
    player::ConsoleLog console(run.logQuiet);
    options.onLuaError = [&console](const std::string& text) { console.luaError(text); };
    // Headless, the first Lua error ends the run unless --keep-going asks for every frame (or
    // --watch waits for the fix).
    const bool stopAtError = !options.window && !run.keepGoing && !run.watch;

    // The game's arguments: arg[0] the game as given, then what followed `--`.
    std::vector<std::string> arguments{run.game};
    arguments.insert(arguments.end(), run.gameArgs.begin(), run.gameArgs.end());
    quarnel::setScriptArguments(arguments);
    engine::log(1, "%s", player::versionLine().c_str());

    DebuggerScope debuggerScope;
    std::string error;
    if (!run.debug.empty()) {
        debugger::DebugOptions debug;
        if (!debugOptions(run, debug, error) || !debugger::start(debug, error)) {
            std::fprintf(stderr, "quarnel: %s\n", error.c_str());
            return 1;
        }
    }
    player::Session session;
    std::unique_ptr<player::Profile> profile;
    if (!run.profile.empty() && !(profile = player::Profile::open(run.profile, run.profileFrames, error))) {
        std::fprintf(stderr, "quarnel: %s\n", error.c_str());
        return 1;
    }
    bool booted = false;
    {
        QUARNEL_TRACE_SCOPE("boot");
        booted = session.boot(options, error);
    }
    if (!booted) {
        std::fprintf(stderr, "quarnel: %s\n", error.c_str());
        return 1;
    }
    if (profile)
        profile->luaStateReady();

    debugger::setPauseHooks({[&session] { return session.isOpen(); },
                             [&session](bool stopped) { session.setStopped(stopped); }});

    // Frames are paced at the director's interval, unless a fixed dt makes the run a simulation or
    // --unpaced asks for frames as fast as they come (frame-time measurements).
    engine::Director* director = engine::Director::getInstance();
    auto next = std::chrono::steady_clock::now();
    long drawn = 0;
    std::unique_ptr<player::FileWatch> watch;
    if (run.watch)
        watch = std::make_unique<player::FileWatch>(absolutePath(run.game), options.writablePath);
    auto restart = [&] {
        if (profile)
            profile->beforeRestart();
        session.restartGame();
        if (profile)
            profile->luaStateReady();
    };
    constexpr long kStatsFrames = 60;
    double statsTime = 0; // ms spent in the frames since the last stats line
    bool windowClosed = false;
    bool stoppedAtError = false;
    while (run.frames < 0 || drawn < run.frames) {
        if (stopSignal != 0)
            break;
        if (stopAtError && console.luaErrors() > 0) {
            stoppedAtError = true;
            break;
        }
        // A frame's slice holds the window's events (touches and keys reach the game there).
        const std::uint64_t frameBegan = profile ? profile->frameBegin() : 0;
        if (!session.isOpen()) {
            windowClosed = true;
            break;
        }
        if (!run.screenshot.empty() && drawn + 1 == run.frames)
            session.requestScreenshot(run.screenshot);
        auto started = std::chrono::steady_clock::now();
        session.frame();
        ++drawn;
        std::string changed;
        if (watch && watch->changed(changed)) {
            std::printf("quarnel: %s changed: restarting the game\n", changed.c_str());
            std::fflush(stdout);
            if (options.package) {
                std::string error;
                bool assets = false;
                auto package = game_package::open(run.game, error, &assets);
                if (package) {
                    if (assets)
                        engine::FileUtils::getInstance().setAssetsPackage(package);
                    else
                        engine::FileUtils::getInstance().setResourcePackage(run.game, package);
                    restart();
                } else {
                    std::fprintf(stderr, "quarnel: not restarted: %s\n", error.c_str());
                }
            } else {
                restart();
            }
        }
        if (run.stats) {
            statsTime += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (drawn % kStatsFrames == 0) {
                std::printf("stats: frame %ld, %.2f ms a frame, %u draw calls, Lua heap %.2f MB, texture memory %.2f MB\n",
                            drawn, statsTime / kStatsFrames, director->getDrawCalls(), player::megabytes(player::luaHeapBytes()),
                            player::megabytes(player::textureMemoryBytes()));
                statsTime = 0;
            }
        }
        if (profile)
            profile->frameEnd(frameBegan);
        if (!run.unpaced && (options.fixedDt == 0 || options.window)) {
            QUARNEL_TRACE_SCOPE("pacing");
            const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(director->getAnimationInterval()));
            next += interval;
            // More than a frame behind (the process was stopped, or a frame stalled): pace on from
            // now instead of catching up with a burst of unpaced frames.
            const auto now = std::chrono::steady_clock::now();
            if (now - next > interval)
                next = now;
            std::this_thread::sleep_until(next);
        }
    }
    // A window closed early, or no frame count: the last frame is the one to keep.
    if (!run.screenshot.empty() && (run.frames < 0 || drawn < run.frames) && !windowClosed) {
        session.requestScreenshot(run.screenshot);
        session.frame();
        ++drawn;
    }

    // A signal or the window's close stops the game as a device stops an application: its pause,
    // stop and destroy hooks run, then the user defaults it set are written.
    if (stopSignal != 0 || windowClosed)
        session.shutDown();
    if (stopSignal != 0)
        std::printf("quarnel: %s: the game was stopped\n", stopSignal == SIGINT ? "interrupted" : "terminated");

    console.printSummary();
    if (!run.screenshot.empty() && drawn == 0) {
        std::fprintf(stderr, "quarnel: screenshot not written: no frame was drawn\n");
        return 1;
    }
    if (run.stats)
        std::printf("quarnel: stats: %.1f frames per second of game time, %u draw calls in the last frame, "
                    "Lua heap %.2f MB, texture memory %.2f MB\n",
                    session.overlay().averageFps(), director->getDrawCalls(),
                    player::megabytes(player::luaHeapBytes()), player::megabytes(player::textureMemoryBytes()));
    std::printf("quarnel: %s ran %ld frames (%dx%d, %s)\n", run.game.c_str(), drawn, session.width(),
                session.height(), session.surfaceName().c_str());
    if (!run.screenshot.empty()) {
        if (!session.screenshotError().empty()) {
            std::fprintf(stderr, "quarnel: screenshot not written: %s\n", session.screenshotError().c_str());
            return 1;
        }
        std::printf("quarnel: screenshot written to %s\n", run.screenshot.c_str());
    }
    if (profile) {
        std::string error;
        if (!profile->finish(error)) {
            std::fprintf(stderr, "quarnel: profile: %s\n", error.c_str());
            return 1;
        }
    }
    std::fflush(stdout);
    if (stopSignal != 0)
        return 128 + stopSignal;
    if (!options.window && console.luaErrors() > 0) {
        std::fprintf(stderr, "quarnel: the run failed: %s\n",
                     stoppedAtError ? "stopped at the first Lua error (--keep-going runs every frame)"
                                    : "Lua errors happened");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A game's frames allocate and free the same large blocks again and again (the GL driver's
    // vertex and command storage above all). With glibc's defaults each free of such a block gives
    // its pages back to the kernel (an unmap, or trimming the top of the heap), and the next frame
    // faults them in again: a quarter of a 10,000-sprite frame went to that. The heap keeps them.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    player::Command command;
    std::string error;
    if (!player::parseCommandLine(argc, argv, command, error)) {
        std::fprintf(stderr, "quarnel: %s\n%s", error.c_str(), player::usageText());
        return 2;
    }
    switch (command.kind) {
    case player::Command::Kind::Help:
        std::printf("%s", command.helpText.c_str());
        return 0;
    case player::Command::Kind::Version:
        std::printf("%s", player::versionText().c_str());
        return 0;
    case player::Command::Kind::Pack:
        if (!game_package::pack(command.packFolder, command.packOutput, error, command.packBytecode)) {
            std::fprintf(stderr, "quarnel: pack: %s\n", error.c_str());
            return 1;
        }
        std::printf("quarnel: %s packed into %s\n", command.packFolder.c_str(), command.packOutput.c_str());
        return 0;
    case player::Command::Kind::Web:
        if (!player::writeWebFolder(command.webGame, command.webOutput, error)) {
            std::fprintf(stderr, "quarnel: web: %s\n", error.c_str());
            return 1;
        }
        std::printf("quarnel: %s written to %s; play it with quarnel serve %s\n", command.webGame.c_str(),
                    command.webOutput.c_str(), command.webOutput.c_str());
        return 0;
    case player::Command::Kind::Serve:
        return player::serveWebFolder(command.serveFolder, command.servePort);
    case player::Command::Kind::Run: {
        int status = runGame(command.run);
        // The Lua engine lives for the process; at the end of a run its state is closed, so that
        // what the game's scripts still hold is freed (a leak checker then sees only real leaks).
        if (engine::LuaEngine* lua = engine::LuaEngine::existingEngine())
            lua->getLuaStack()->close();
        return status;
    }
    case player::Command::Kind::Test: {
        debugger::DebugOptions debug;
        if (!command.run.debug.empty()) {
            if (!debugOptions(command.run, debug, error)) {
                std::fprintf(stderr, "quarnel: %s\n", error.c_str());
                return 2;
            }
            command.testOptions.debug = &debug;
        }
        return player::runScriptTests(command.testFiles, command.javaForTests, command.testOptions);
    }
    }
    return 2;
}
