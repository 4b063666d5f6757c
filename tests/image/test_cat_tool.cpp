// The quarnel-cat tool: PNG to Cat and back keeps size and alpha, and the colour within JPEG error.
#include "engine/render/Image.h"
#include "tests/support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace quarnel_test;

TEST(CatTool, RoundTripsAPngThroughCat)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            rgba.insert(rgba.end(), {200, 100, 50, static_cast<uint8_t>(x < 12 ? 255 : y * 16)});
    std::string png = writeTempFile("tool_in.png", pngOf(rgba, 24, 16));
    std::string cat = tempDir() + "/tool.cat", back = tempDir() + "/tool_back.png";
    std::string tool = QUARNEL_CAT_TOOL;
    ASSERT_EQ(std::system((tool + " encode " + png + " " + cat + " --quality 95").c_str()), 0);
    ASSERT_EQ(std::system((tool + " decode " + cat + " " + back).c_str()), 0);
    EXPECT_NE(std::system((tool + " decode " + png + " " + back + ".x.png 2>/dev/null").c_str()), 0);

    auto* decoded = new engine::Image();
    ASSERT_TRUE(decoded->initWithImageFile(cat.c_str(), engine::kFmtCat));
    EXPECT_EQ(decoded->getWidth(), 24);
    EXPECT_EQ(decoded->getHeight(), 16);
    // Premultiplied as stored: opaque colour as is, alpha exact.
    const uint8_t* opaque = decoded->getData() + 4 * (5 * 24 + 3);
    EXPECT_TRUE(near(opaque[0], 200, 4) && near(opaque[1], 100, 4) && near(opaque[2], 50, 4));
    EXPECT_EQ(decoded->getData()[4 * (9 * 24 + 20) + 3], 9 * 16);
    decoded->release();

    auto* straight = new engine::Image();
    ASSERT_TRUE(straight->initWithImageFile(back.c_str(), engine::kFmtPng));
    EXPECT_EQ(straight->getWidth(), 24);
    EXPECT_EQ(straight->getData()[4 * (9 * 24 + 20) + 3], 9 * 16);
    straight->release();
}

namespace {

// Two pictures with sharp colour edges beside transparency: saturated colours in 3-pixel cells,
// every other cell transparent (an edge within a pixel or two of every coloured pixel), and a
// sprite-like one, solid rectangles of 8 to 20 pixels on a transparent ground.
std::vector<uint8_t> edgesBesideTransparency(int width, int height, bool cells)
{
    const Rgba colours[] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                            {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    const int rects[][4] = {{4, 4, 20, 12}, {26, 6, 14, 18}, {8, 24, 10, 20}, {22, 30, 20, 8}, {44, 40, 16, 16}};
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba c{0, 0, 0, 0};
            if (cells) {
                if ((x / 3 + y / 3) % 2 == 0)
                    c = colours[(x / 3 * 5 + y / 3) % 6];
            } else {
                for (int r = 0; r < 5; ++r)
                    if (x >= rects[r][0] && x < rects[r][0] + rects[r][2] && y >= rects[r][1] &&
                        y < rects[r][1] + rects[r][3])
                        c = colours[r];
            }
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    return rgba;
}

struct ChannelError {
    int max[4] = {};
    double mean[4] = {};
};

// The error of decoded against expected pixels, per channel (both premultiplied RGBA).
ChannelError errorOf(const uint8_t* decoded, const uint8_t* expected, size_t pixels)
{
    ChannelError e;
    for (size_t i = 0; i < pixels * 4; ++i) {
        int d = std::abs(decoded[i] - expected[i]);
        e.max[i % 4] = std::max(e.max[i % 4], d);
        e.mean[i % 4] += d;
    }
    for (double& m : e.mean)
        m /= static_cast<double>(pixels);
    return e;
}

} // namespace

// Prints the error of each setting (the figures of tools/cat/README.md).
TEST(CatTool, ColourEdgesBesideTransparencySurviveHighQualities)
{
    const int w = 64, h = 64;
    struct Case {
        const char* options;
        int maxError; // per colour channel, of 255; 255 where the figure is only reported
    } cases[] = {
        {"--quality 100", 4},
        {"--quality 100 --subsampling 444", 4},
        {"--quality 100 --subsampling 422", 255},
        {"--quality 100 --subsampling 420", 255},
        {"--quality 90", 255},
        {"--quality 90 --subsampling 420", 255},
        {"--quality 75", 255},
        {"--quality 75 --subsampling 444", 255},
    };
    std::string tool = QUARNEL_CAT_TOOL;
    for (bool cells : {true, false}) {
        SCOPED_TRACE(cells ? "cells" : "rectangles");
        std::printf("%s:\n", cells ? "3-pixel cells" : "rectangles");
        auto source = pngOf(edgesBesideTransparency(w, h, cells), w, h);
        std::string png = writeTempFile("edges.png", source);
        auto* expected = new engine::Image(); // premultiplied, as the engine shows the PNG
        ASSERT_TRUE(expected->initWithImageData(source.data(), static_cast<int>(source.size()), engine::kFmtPng));
        int worstAt100 = 0, worstAt420 = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.options);
            std::string cat = tempDir() + "/edges.cat";
            ASSERT_EQ(std::system((tool + " encode " + png + " " + cat + " " + c.options).c_str()), 0);
            auto* decoded = new engine::Image();
            ASSERT_TRUE(decoded->initWithImageFile(cat.c_str(), engine::kFmtCat));
            ChannelError e = errorOf(decoded->getData(), expected->getData(), static_cast<size_t>(w) * h);
            std::printf("  %-34s max R %3d G %3d B %3d A %d, mean R %5.2f G %5.2f B %5.2f A %.2f\n", c.options,
                        e.max[0], e.max[1], e.max[2], e.max[3], e.mean[0], e.mean[1], e.mean[2], e.mean[3]);
            EXPECT_EQ(e.max[3], 0); // alpha is lossless
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_LE(e.max[channel], c.maxError) << "channel " << channel;
            int worst = std::max({e.max[0], e.max[1], e.max[2]});
            if (std::string(c.options) == "--quality 100")
                worstAt100 = worst;
            if (std::string(c.options) == "--quality 100 --subsampling 420")
                worstAt420 = worst;
            decoded->release();
        }
        // The option is honoured: at the same quality, halved chroma is far off where full is not.
        EXPECT_GT(worstAt420, 4 * worstAt100 + 16);
        expected->release();
    }
    EXPECT_NE(std::system((tool + " encode " + tempDir() + "/edges.png " + tempDir() + "/x.cat --subsampling 411 2>/dev/null").c_str()), 0);
}
