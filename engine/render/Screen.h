// The drawing surface as the layers below the director see it: its size in pixels and the content
// scale (pixels per point). The GL view and the director keep them current. Game thread only.
#pragma once

#include "engine/base/Geometry.h"

namespace engine {

// How a design resolution covers the surface (setDesignResolution).
enum DesignFit {
    kDesignFitLetterbox = 0, // the whole design, as large as fits; bands at two sides
    kDesignFitFill = 1,      // the surface covered; the design's overflow at two sides is cut
    kDesignFitStretch = 2,   // the design scaled to the surface on each axis apart
};

} // namespace engine

namespace engine::screen {

void setPixelSize(const Size& pixels);
Size pixelSize();

// Ignores a scale of 0 or less, NaN and infinity.
void setContentScaleFactor(float scale);
float contentScaleFactor();

// The game's design resolution: the scene is `design` points wide and high whatever the surface's
// size, and `fit` says how it covers the surface. A size with a side that is not above 0 (NaN too)
// or an unknown fit removes it.
void setDesignResolution(const Size& design, int fit);
bool hasDesignResolution();
Size designResolution(); // zero without one
int designFit();

// Where points land on the surface: pixel x = x + point x * scaleX, pixel y (from the bottom) =
// y + point y * scaleY. Without a design resolution: no offset and the content scale on both axes.
struct PointMapping {
    float x, y, scaleX, scaleY;
};
PointMapping pointMapping();

// The surface in points: the design resolution when there is one, else the pixel size divided by
// the content scale.
Size winSize();

} // namespace engine::screen
