// The quarnel-cat tool: PNG to Cat and back keeps size and alpha, and the colour within JPEG error.
#include "engine/render/Image.h"
#include "tests/support/TestPictures.h"

#include <gtest/gtest.h>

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
