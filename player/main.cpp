// quarnel: the desktop player. `run` plays a game folder the way a device does; `test` runs script
// tests against the real library.
#include "player/Options.h"
#include "player/ScriptTests.h"
#include "player/Session.h"
#include "player/Surface.h"
#include "player/Watch.h"
#include "player/WebFolder.h"

#include "engine/platform/Director.h"
#include "io/GamePackage.h"
#include "engine/script/LuaEngine.h"

#include "engine/base/FileUtils.h"

#include <cerrno>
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

std::string defaultDataDir(const std::string& game)
{
    std::string name = game;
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

int runGame(const player::RunOptions& run)
{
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

    player::Session session;
    std::string error;
    if (!session.boot(options, error)) {
        std::fprintf(stderr, "quarnel: %s\n", error.c_str());
        return 1;
    }

    // Frames are paced at the director's interval, unless a fixed dt makes the run a simulation or
    // --unpaced asks for frames as fast as they come (frame-time measurements).
    engine::Director* director = engine::Director::getInstance();
    auto next = std::chrono::steady_clock::now();
    long drawn = 0;
    std::unique_ptr<player::FileWatch> watch;
    if (run.watch)
        watch = std::make_unique<player::FileWatch>(absolutePath(run.game), options.writablePath);
    constexpr long kStatsFrames = 60;
    double statsTime = 0; // ms spent in the frames since the last stats line
    while ((run.frames < 0 || drawn < run.frames) && session.isOpen()) {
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
                    session.restartGame();
                } else {
                    std::fprintf(stderr, "quarnel: not restarted: %s\n", error.c_str());
                }
            } else {
                session.restartGame();
            }
        }
        if (run.stats) {
            statsTime += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (drawn % kStatsFrames == 0) {
                std::printf("stats: frame %ld, %.2f ms a frame, %u draw calls\n", drawn, statsTime / kStatsFrames,
                            director->getDrawCalls());
                statsTime = 0;
            }
        }
        if (!run.unpaced && (options.fixedDt == 0 || options.window)) {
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
    if (!run.screenshot.empty() && (run.frames < 0 || drawn < run.frames)) {
        session.requestScreenshot(run.screenshot);
        session.frame();
        ++drawn;
    }

    if (!run.screenshot.empty() && drawn == 0) {
        std::fprintf(stderr, "quarnel: screenshot not written: no frame was drawn\n");
        return 1;
    }
    if (run.stats)
        std::printf("quarnel: stats: %.1f frames per second of game time, %u draw calls in the last frame\n",
                    session.overlay().averageFps(), director->getDrawCalls());
    std::printf("quarnel: %s ran %ld frames (%dx%d, %s)\n", run.game.c_str(), drawn, session.width(),
                session.height(), session.surfaceName().c_str());
    if (!run.screenshot.empty()) {
        if (!session.screenshotError().empty()) {
            std::fprintf(stderr, "quarnel: screenshot not written: %s\n", session.screenshotError().c_str());
            return 1;
        }
        std::printf("quarnel: screenshot written to %s\n", run.screenshot.c_str());
    }
    std::fflush(stdout);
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
    case player::Command::Kind::Pack:
        if (!game_package::pack(command.packFolder, command.packOutput, error)) {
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
        std::printf("quarnel: %s written to %s; serve it with python3 -m http.server --directory %s 8000 "
                    "--bind 127.0.0.1\n",
                    command.webGame.c_str(), command.webOutput.c_str(), command.webOutput.c_str());
        return 0;
    case player::Command::Kind::Run: {
        int status = runGame(command.run);
        // The Lua engine lives for the process; at the end of a run its state is closed, so that
        // what the game's scripts still hold is freed (a leak checker then sees only real leaks).
        if (engine::LuaEngine* lua = engine::LuaEngine::existingEngine())
            lua->getLuaStack()->close();
        return status;
    }
    case player::Command::Kind::Test:
        return player::runScriptTests(command.testFiles, command.javaForTests);
    }
    return 2;
}
