// Checks the screenshot that the effects example leaves (argument 1): the fountain's blue particles
// rise from its emitter, the warm explosion clouds are there, and the scrolling stripes show only
// inside their clipping window (with the zoom moving everything about the centre, the checks look
// at whole regions rather than exact pixels).
#include "engine/render/Image.h"

#include <cstdio>

namespace {

struct Count {
    int blue = 0, warm = 0, stripe = 0;
};

Count countIn(const engine::Image& image, int x0, int y0, int x1, int y1)
{
    Count c;
    const unsigned char* p = image.getData();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* px = p + 4 * (y * image.getWidth() + x);
            int r = px[0], g = px[1], b = px[2];
            if (b > 150 && b > r + 60)
                ++c.blue;
            if (r > 120 && r > b + 50 && g < r)
                ++c.warm;
            if ((r > 180 && g > 150 && b < 100) || (g > 140 && r < 100 && b < 120)) // yellow or green stripes
                ++c.stripe;
        }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    auto* image = new engine::Image();
    if (!image->initWithImageFile(argv[1])) {
        std::printf("effects screenshot: cannot read %s\n", argv[1]);
        return 1;
    }
    int w = image->getWidth(), h = image->getHeight(); // rows top first
    Count fountain = countIn(*image, 0, h / 2, w / 2, h); // lower left quarter
    Count all = countIn(*image, 0, 0, w, h);
    Count topRight = countIn(*image, w / 2, 0, w, h / 2);
    Count bottom = countIn(*image, 0, h / 2, w, h);
    std::printf("effects screenshot: %dx%d fountain blue %d, warm %d, stripes top right %d, stripes bottom %d\n", w, h,
                fountain.blue, all.warm, topRight.stripe, bottom.stripe);
    bool ok = fountain.blue > 500 && all.warm > 50 && topRight.stripe > 2000 && bottom.stripe == 0;
    std::printf("effects screenshot: %s\n", ok ? "as expected" : "NOT as expected");
    image->release();
    return ok ? 0 : 1;
}
