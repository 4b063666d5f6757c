// The surface size and content scale shared by the engine's layers.
#include "engine/render/Screen.h"

#include <cmath>

namespace engine::screen {

namespace {
Size pixels;
float scale = 1;
} // namespace

void setPixelSize(const Size& size)
{
    pixels = size;
}

Size pixelSize()
{
    return pixels;
}

void setContentScaleFactor(float factor)
{
    if (factor > 0 && std::isfinite(factor))
        scale = factor;
}

float contentScaleFactor()
{
    return scale;
}

Size winSize()
{
    return Size(pixels.width / scale, pixels.height / scale);
}

} // namespace engine::screen
