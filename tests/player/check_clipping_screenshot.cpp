// Checks a 200x100 screenshot of tests/player/clipping (argument 1): every pixel is green in the
// upper left quarter, blue in the rest of the left half, black in the right half, exactly.
#include "engine/render/Image.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    auto* image = new engine::Image();
    if (!image->initWithImageFile(argv[1])) {
        std::printf("clipping screenshot: cannot read %s\n", argv[1]);
        return 1;
    }
    int w = image->getWidth(), h = image->getHeight(); // rows top first
    int wrong = 0;
    if (w != 200 || h != 100) {
        std::printf("clipping screenshot: %dx%d, not 200x100\n", w, h);
        wrong = -1;
    } else {
        const unsigned char* p = image->getData();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* px = p + 4 * (y * w + x);
                bool green = x < 50 && y < 50, blue = x < 100 && !green;
                int r = 0, g = green ? 255 : 0, b = blue ? 255 : 0;
                if (px[0] != r || px[1] != g || px[2] != b) {
                    if (wrong++ < 3)
                        std::printf("clipping screenshot: pixel %d,%d is %d,%d,%d, not %d,%d,%d\n", x, y, px[0], px[1],
                                    px[2], r, g, b);
                }
            }
    }
    std::printf("clipping screenshot: %s (%d pixels wrong)\n", wrong == 0 ? "as expected" : "NOT as expected", wrong);
    image->release();
    return wrong == 0 ? 0 : 1;
}
