// The drawing surface as the layers below the director see it: its size in pixels and the content
// scale (pixels per point). The GL view and the director keep them current. Game thread only.
#pragma once

#include "engine/base/Geometry.h"

namespace engine::screen {

void setPixelSize(const Size& pixels);
Size pixelSize();

// Ignores a scale of 0 or less, NaN and infinity.
void setContentScaleFactor(float scale);
float contentScaleFactor();

// The surface in points: the pixel size divided by the content scale.
Size winSize();

} // namespace engine::screen
