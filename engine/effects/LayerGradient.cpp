// The gradient layer's corner colours.
#include "engine/effects/LayerGradient.h"

#include <cmath>

namespace engine {

LayerGradient* LayerGradient::create()
{
    return createAutoreleased<LayerGradient>();
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end)
{
    return create(start, end, Point(0, -1));
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Point& vector)
{
    return createWith<LayerGradient>([&](LayerGradient* layer) { return layer->initWithColor(start, end, vector); });
}

bool LayerGradient::init()
{
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255), Point(0, -1));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Point& vector)
{
    startColor_ = Color3B(start.r, start.g, start.b);
    endColor_ = Color3B(end.r, end.g, end.b);
    startOpacity_ = start.a;
    endOpacity_ = end.a;
    // A zero vector leaves the member's default direction, (0, -1), in place.
    if (vector.x != 0 || vector.y != 0)
        vector_ = vector;
    // The base gets full alpha because the two alphas live in their own fields, where updateColor
    // blends them per corner and scales them by the displayed opacity.
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

void LayerGradient::setStartColor(const Color3B& color)
{
    // The corner colours are derived values, so this and the other setters recompute them at once.
    startColor_ = color;
    updateColor();
}

void LayerGradient::setEndColor(const Color3B& color)
{
    endColor_ = color;
    updateColor();
}

void LayerGradient::setStartOpacity(GLubyte opacity)
{
    startOpacity_ = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(GLubyte opacity)
{
    endOpacity_ = opacity;
    updateColor();
}

void LayerGradient::setVector(const Point& vector)
{
    // NaN compares unequal to 0 and would pass the first test, hence the finite checks; a refused
    // vector leaves the direction and colours as they were.
    if (!(vector.x != 0 || vector.y != 0) || !std::isfinite(vector.x) || !std::isfinite(vector.y))
        return;
    vector_ = vector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compressed)
{
    compressedInterpolation_ = compressed;
    updateColor();
}

void LayerGradient::updateColor()
{
    float length = vector_.length();
    // Only the direction counts: (0, -5) gives the same gradient as (0, -1). The fallback avoids
    // dividing by a length of 0.
    Point u = length > 0 ? vector_ * (1.0f / length) : Point(0, -1);
    // A corner at (±1, ±1) lies s = corner·u along the direction; s spans ±(|ux| + |uy|), at most
    // ±√2 (a diagonal).
    float reach = compressedInterpolation_ ? std::fabs(u.x) + std::fabs(u.y) : std::sqrt(2.0f);
    const Point corners[4] = {Point(-1, -1), Point(1, -1), Point(-1, 1), Point(1, 1)}; // bl, br, tl, tr
    float opacity = getDisplayedOpacity() / 255.0f;
    for (int i = 0; i < 4; ++i) {
        float s = corners[i].x * u.x + corners[i].y * u.y;
        // For (0, -1) compressed, reach is 1: the top corners have s = -1 and t = 0, the bottom
        // ones t = 1. Uncompressed, reach is about 1.414 and t runs only from about 0.15 to 0.85.
        float t = 0.5f + s / (2 * reach); // 0 at the start, 1 at the end
        auto mix = [t](float a, float b) { return (a + (b - a) * t) / 255.0f; };
        // The layer's opacity scales alpha alone; the colour channels are not multiplied by it.
        colors_[i] = Color4F(mix(startColor_.r, endColor_.r), mix(startColor_.g, endColor_.g),
                             mix(startColor_.b, endColor_.b), mix(startOpacity_, endOpacity_) * opacity);
    }
}

} // namespace engine
