// HSV and RGB conversions.
#include "engine/ui/ControlUtils.h"

#include <algorithm>
#include <cmath>

namespace engine {

// The largest channel picks the base of the hue (red 0, green 2, blue 4, in sixths of the circle)
// and the other two shift it by at most one. Alpha is dropped.
HSV ControlUtils::HSVfromRGB(RGBA in)
{
    HSV out;
    double mn = std::min({in.r, in.g, in.b});
    double mx = std::max({in.r, in.g, in.b});
    double delta = mx - mn;
    out.v = mx;
    if (mx <= 0 || delta <= 0) {
        out.s = 0;
        out.h = 0; // grey: no hue
        return out;
    }
    out.s = delta / mx;
    if (in.r >= mx)
        out.h = (in.g - in.b) / delta;
    else if (in.g >= mx)
        out.h = 2.0 + (in.b - in.r) / delta;
    else
        out.h = 4.0 + (in.r - in.g) / delta;
    out.h *= 60.0;
    // Red with more blue than green gives a negative hue: (1, 0, 0.5) yields -0.5, then -30, and
    // is stored as 330.
    if (out.h < 0.0)
        out.h += 360.0;
    return out;
}

RGBA ControlUtils::RGBfromHSV(HSV in)
{
    RGBA out;
    out.a = 1;
    if (in.s <= 0.0) {
        out.r = out.g = out.b = in.v;
        return out;
    }
    double hh = std::fmod(in.h, 360.0);
    // fmod keeps the sign of the hue, so -30 becomes 330; an infinite or NaN hue falls back to 0.
    if (hh < 0 || !std::isfinite(hh))
        hh = hh < 0 ? hh + 360.0 : 0.0;
    hh /= 60.0;
    long i = static_cast<long>(hh);
    // Hue 90 with s = v = 1 gives hh 1.5, sector 1 and ff 0.5, so q is 0.5 and the result is (0.5,
    // 1, 0).
    double ff = hh - static_cast<double>(i);
    double p = in.v * (1.0 - in.s);
    double q = in.v * (1.0 - (in.s * ff));
    double t = in.v * (1.0 - (in.s * (1.0 - ff)));
    switch (i) {
    case 0: out.r = in.v, out.g = t, out.b = p; break;
    case 1: out.r = q, out.g = in.v, out.b = p; break;
    case 2: out.r = p, out.g = in.v, out.b = t; break;
    case 3: out.r = p, out.g = q, out.b = in.v; break;
    case 4: out.r = t, out.g = p, out.b = in.v; break;
    default: out.r = in.v, out.g = p, out.b = q; break;
    }
    return out;
}

Rect ControlUtils::RectUnion(const Rect& a, const Rect& b)
{
    return a.unionWithRect(b);
}

} // namespace engine
