// Helpers for writing actions (not for their users); their create functions use createWith of
// engine/base/Object.h.
#pragma once

#include "engine/base/Object.h"

namespace engine {

// Exact at both ends: lerp(a, b, 0) == a and lerp(a, b, 1) == b.
inline float lerp(float a, float b, float t)
{
    return a * (1 - t) + b * t;
}

} // namespace engine
