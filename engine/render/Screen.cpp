// The surface size and content scale shared by the engine's layers.
#include "engine/render/Screen.h"

#include <algorithm>
#include <cmath>

namespace engine::screen {

namespace {
Size pixels;
float scale = 1;
Size design;
int fitPolicy = kDesignFitLetterbox;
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
    // NaN fails the comparison too. A refused factor leaves the previous scale in force, so
    // winSize() never divides by zero.
    if (factor > 0 && std::isfinite(factor))
        scale = factor;
}

float contentScaleFactor()
{
    return scale;
}

void setDesignResolution(const Size& size, int fit)
{
    const bool valid = size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height) &&
                       (fit == kDesignFitLetterbox || fit == kDesignFitFill || fit == kDesignFitStretch);
    // Size and fit change together, so a refused call also drops an earlier design resolution.
    design = valid ? size : Size();
    fitPolicy = valid ? fit : kDesignFitLetterbox;
}

bool hasDesignResolution()
{
    return design.width > 0 && design.height > 0;
}

Size designResolution()
{
    return design;
}

int designFit()
{
    return fitPolicy;
}

PointMapping pointMapping()
{
    // Written as negated comparisons so that a NaN size also falls back to the content scale.
    if (!hasDesignResolution() || !(pixels.width > 0) || !(pixels.height > 0))
        return {0, 0, scale, scale};
    // A 960 x 640 design on 1920 x 1080 pixels gives sx = 2 and sy = 1.6875. Letterbox takes
    // 1.6875 for both, so the design is 1620 pixels wide and x = 150. Fill takes 2, so it is 1280
    // high and y = -100.
    float sx = pixels.width / design.width;
    float sy = pixels.height / design.height;
    if (fitPolicy == kDesignFitLetterbox)
        sx = sy = std::min(sx, sy);
    else if (fitPolicy == kDesignFitFill)
        sx = sy = std::max(sx, sy);
    // Centred: the bands (letterbox) or the cut parts (fill) are the same at both sides.
    return {(pixels.width - design.width * sx) / 2, (pixels.height - design.height * sy) / 2, sx, sy};
}

Size winSize()
{
    if (hasDesignResolution())
        return design;
    return Size(pixels.width / scale, pixels.height / scale);
}

} // namespace engine::screen
