// What `quarnel run` draws over a game, read back from its screenshots: a Lua error with its
// traceback on a panel over the upper screen, the frame rate and draw calls with --stats (and below
// them the Lua heap and texture memory), and nothing at all otherwise.
#include "engine/render/Image.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct PlayerRun {
    int status = -1;
    std::string output;
};

PlayerRun runGame(const std::string& env, const std::string& args)
{
    PlayerRun run;
    std::string game = std::string(QUARNEL_SOURCE_DIR) + "/tests/player/lua_error";
    std::string command = env + " '" + QUARNEL_PLAYER + "' run '" + game +
                          "' --headless --no-java --no-audio --size 800x600 --frames 10 --fixed-dt 0.0166667 " + args +
                          " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Looks {
    int panel = 0;      // the error panel's dark red
    int panelLow = 0;   // of it, in the lowest 30% of the screen
    int yellow = 0;     // the statistics text
    int yellowCorner = 0; // of it, in the lower left corner (320 x 64 pixels)
    int yellowLines = 0;  // bands of rows with yellow in them (lines of the statistics)
    int other = 0;      // anything not black
    int textLines = 0;  // bands of light pixels (lines of text) in the upper 60%
    int width = 0, height = 0;
};

Looks look(const std::string& path)
{
    Looks l;
    auto* image = new engine::Image();
    if (!image->initWithImageFile(path.c_str())) {
        image->release();
        return l;
    }
    l.width = image->getWidth();
    l.height = image->getHeight();
    const unsigned char* p = image->getData();
    bool inLine = false, inYellow = false;
    for (int y = 0; y < l.height; ++y) { // rows top first
        bool light = false, yellow = false;
        for (int x = 0; x < l.width; ++x) {
            const unsigned char* px = p + 4 * (y * l.width + x);
            int r = px[0], g = px[1], b = px[2];
            if (r > 50 && r < 110 && g < 20 && b < 20) {
                ++l.panel;
                if (y >= l.height * 7 / 10)
                    ++l.panelLow;
            }
            else if (r > 150 && g > 150 && b < 80) {
                ++l.yellow;
                yellow = true;
                if (x < 320 && y >= l.height - 64)
                    ++l.yellowCorner;
            }
            else if (r + g + b > 0)
                ++l.other;
            if (y < l.height * 6 / 10 && r > 150 && g > 150 && b > 150)
                light = true;
        }
        if (light && !inLine)
            ++l.textLines;
        inLine = light;
        // A line's glyphs leave no yellow-free row inside it; the gap between lines does.
        if (yellow && !inYellow)
            ++l.yellowLines;
        inYellow = yellow;
    }
    image->release();
    return l;
}

} // namespace

TEST(PlayerOverlay, ALuaErrorIsShownWithItsTraceback)
{
    quarnel_test::ScratchDir scratch("quarnel-overlay");
    const std::string shot = scratch / "error.png";
    // Every frame drawn after the error; the error still fails the run.
    PlayerRun run = runGame("", "--keep-going --screenshot '" + shot + "' --data-dir '" + (scratch / "data") + "'");
    ASSERT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the timer failed on purpose"), std::string::npos) << run.output;
    Looks l = look(shot);
    ASSERT_EQ(l.width, 800);
    // The panel covers the upper 60% (minus the text on it), and the text fits in it here.
    EXPECT_GT(l.panel, 800 * 360 * 8 / 10);
    EXPECT_EQ(l.panelLow, 0);
    // "Lua error:", the message, "stack traceback:" and at least the failing frames: more lines
    // than the message alone would take.
    EXPECT_GE(l.textLines, 6);
    EXPECT_EQ(l.yellow, 0);
}

TEST(PlayerOverlay, StatsShowOnRequestAndNothingIsDrawnOtherwise)
{
    quarnel_test::ScratchDir scratch("quarnel-overlay");
    const std::string stats = scratch / "stats.png", plain = scratch / "plain.png";
    PlayerRun withStats = runGame("QUARNEL_FAIL=no", "--stats --screenshot '" + stats + "' --data-dir '" + (scratch / "data") + "'");
    ASSERT_EQ(withStats.status, 0) << withStats.output;
    // Every frame advanced 1/60 s of game time.
    EXPECT_NE(withStats.output.find("quarnel: stats: 60.0 frames per second of game time, "), std::string::npos)
        << withStats.output;
    Looks s = look(stats);
    EXPECT_GT(s.yellow, 50);
    EXPECT_EQ(s.yellowLines, 2) << "the rate and draw calls, then the Lua heap and texture memory";
    EXPECT_EQ(s.panel, 0);
    // The log's summary has the two memory figures too.
    EXPECT_NE(withStats.output.find(", Lua heap "), std::string::npos) << withStats.output;
    EXPECT_NE(withStats.output.find(" MB, texture memory "), std::string::npos) << withStats.output;

    PlayerRun without = runGame("QUARNEL_FAIL=no", "--screenshot '" + plain + "' --data-dir '" + (scratch / "data") + "'");
    ASSERT_EQ(without.status, 0) << without.output;
    EXPECT_EQ(without.output.find("quarnel: stats:"), std::string::npos);
    Looks p = look(plain);
    ASSERT_EQ(p.width, 800);
    EXPECT_EQ(p.panel + p.yellow + p.other, 0) << "the game's black screen, and nothing over it";
}

TEST(PlayerOverlay, StatsStayInTheLowerLeftCornerWhateverTheGamesZoom)
{
    quarnel_test::ScratchDir scratch("quarnel-overlay");
    const std::string plain = scratch / "plain.png";
    PlayerRun base = runGame("QUARNEL_FAIL=no", "--stats --screenshot '" + plain + "' --data-dir '" + (scratch / "data") + "'");
    ASSERT_EQ(base.status, 0) << base.output;
    Looks b = look(plain);
    ASSERT_GT(b.yellow, 50);
    EXPECT_EQ(b.yellowCorner, b.yellow);
    for (const char* zoom : {"2", "0.8"}) {
        const std::string shot = scratch / (std::string("zoom-") + zoom + ".png");
        PlayerRun run = runGame(std::string("QUARNEL_FAIL=no QUARNEL_ZOOM=") + zoom,
                                "--stats --screenshot '" + shot + "' --data-dir '" + (scratch / "data") + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        Looks z = look(shot);
        EXPECT_EQ(z.yellowCorner, z.yellow) << "zoom " << zoom;
        // The same text at the same size: the same pixels, give or take the rate's digits.
        EXPECT_NEAR(z.yellow, b.yellow, b.yellow / 5) << "zoom " << zoom;
    }
}
