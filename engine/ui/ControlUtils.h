// Colour records of the controls (RGBA and HSV, components from 0 to 1, hue in degrees) and the
// helpers that convert between them, plus the union of two rectangles. Pure; any thread.
#pragma once

#include "engine/base/Geometry.h"

namespace engine {

struct RGBA {
    double r = 0, g = 0, b = 0, a = 0;
};

struct HSV {
    double h = 0, s = 0, v = 0;
};

class ControlUtils {
public:
    static HSV HSVfromRGB(RGBA value);
    static RGBA RGBfromHSV(HSV value);
    // The smallest rectangle holding both.
    static Rect RectUnion(const Rect& a, const Rect& b);
};

} // namespace engine
