// Pixels of a screenshot the player wrote, for tests that check an example's last frame.
#pragma once

#include "engine/render/Image.h"

#include <gtest/gtest.h>

namespace quarnel_test {

struct Rgb {
    int r, g, b;
};

// The pixel at x and at y counted from the top row (as the PNG stores it).
inline Rgb pixel(const engine::Image& image, int x, int yFromTop)
{
    int channels = image.hasAlpha() ? 4 : 3;
    const unsigned char* p = image.getData() + channels * (yFromTop * image.getWidth() + x);
    return {p[0], p[1], p[2]};
}

// Each channel within 6 of the expected one (the rasteriser's rounding).
inline void expectNear(const Rgb& got, const Rgb& want, const char* what)
{
    EXPECT_NEAR(got.r, want.r, 6) << what;
    EXPECT_NEAR(got.g, want.g, 6) << what;
    EXPECT_NEAR(got.b, want.b, 6) << what;
}

} // namespace quarnel_test
