// Checks a screenshot of the showcase taken while a level plays (argument 1; arguments 2-4 are the
// level's background colour): the background fills most of the picture, stars are falling, and the
// runner stands on the ground, drawn at 1/1.2 of its size because the screen scale factor pulled the
// camera back (its blue body is 34 pixels high at a factor of 1, 28 at 1.2).
#include "engine/render/Image.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool near(const unsigned char* px, int r, int g, int b, int tolerance)
{
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    int bgR = std::atoi(argv[2]), bgG = std::atoi(argv[3]), bgB = std::atoi(argv[4]);
    auto* image = new engine::Image();
    if (!image->initWithImageFile(argv[1])) {
        std::printf("showcase screenshot: cannot read %s\n", argv[1]);
        return 1;
    }
    int w = image->getWidth(), h = image->getHeight(); // rows top first
    int channels = image->hasAlpha() ? 4 : 3;
    const unsigned char* data = image->getData();
    long background = 0, star = 0;
    int bodyTop = h, bodyBottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = data + channels * (y * w + x);
            if (near(px, bgR, bgG, bgB, 4))
                ++background;
            if (near(px, 255, 215, 40, 12))
                ++star;
            if (y > h / 2 && near(px, 40, 110, 230, 8)) {
                bodyTop = y < bodyTop ? y : bodyTop;
                bodyBottom = y > bodyBottom ? y : bodyBottom;
            }
        }
    int body = bodyBottom - bodyTop + 1;
    double share = static_cast<double>(background) / (static_cast<double>(w) * h);
    std::printf("showcase screenshot: %dx%d background %.0f %%, star pixels %ld, runner's body %d pixels high\n", w, h,
                share * 100, star, body);
    bool ok = share > 0.6 && star > 100 && body >= 26 && body <= 30;
    std::printf("showcase screenshot: %s\n", ok ? "as expected" : "NOT as expected");
    image->release();
    return ok ? 0 : 1;
}
