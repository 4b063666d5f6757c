// quarnel: the desktop player. `run` plays a game folder the way a device does; `test` runs script
// tests against the real library.
#include "player/Options.h"
#include "player/ScriptTests.h"
#include "player/Session.h"
#include "player/Surface.h"

#include "engine/platform/Director.h"
#include "engine/script/LuaEngine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string defaultDataDir(const std::string& game)
{
    std::string name = game;
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.local/share/quarnel/" + (name.empty() ? "game" : name);
}

int runGame(const player::RunOptions& run)
{
    if (!isRegularFile(run.game + "/script/Main.lua")) {
        std::fprintf(stderr, "quarnel: %s is not a game folder: it has no script/Main.lua\n", run.game.c_str());
        return 1;
    }
    player::SessionOptions options;
    options.resourceRoot = run.game;
    options.writablePath = run.dataDir.empty() ? defaultDataDir(run.game) : run.dataDir;
    options.width = run.width;
    options.height = run.height;
    options.window = run.windowChosen ? run.window : player::hasDisplay();
    options.fixedDt = run.fixedDt;
    options.java = run.java;
    options.audio.enabled = run.audio;
    options.audio.outFile = run.audioOut;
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

    // Frames are paced at the director's interval, unless a fixed dt makes the run a simulation.
    engine::Director* director = engine::Director::getInstance();
    auto next = std::chrono::steady_clock::now();
    long drawn = 0;
    constexpr long kStatsFrames = 60;
    double statsTime = 0; // ms spent in the frames since the last stats line
    while ((run.frames < 0 || drawn < run.frames) && session.isOpen()) {
        if (!run.screenshot.empty() && drawn + 1 == run.frames)
            session.requestScreenshot(run.screenshot);
        auto started = std::chrono::steady_clock::now();
        session.frame();
        ++drawn;
        if (run.stats) {
            statsTime += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (drawn % kStatsFrames == 0) {
                std::printf("stats: frame %ld, %.2f ms a frame, %u draw calls\n", drawn, statsTime / kStatsFrames,
                            director->getDrawCalls());
                statsTime = 0;
            }
        }
        if (options.fixedDt == 0 || options.window) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(director->getAnimationInterval()));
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
    std::printf("quarnel: %s ran %ld frames (%dx%d, %s)\n", run.game.c_str(), drawn, run.width, run.height,
                options.window ? "window" : "headless");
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
    player::Command command;
    std::string error;
    if (!player::parseCommandLine(argc, argv, command, error)) {
        std::fprintf(stderr, "quarnel: %s\n%s", error.c_str(), player::usageText());
        return 2;
    }
    switch (command.kind) {
    case player::Command::Kind::Help:
        std::printf("%s", player::usageText());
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
