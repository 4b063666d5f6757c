// Nested clipping by the GL scissor. Each push intersects its rectangle (in points, in the
// surface's coordinates, origin at the bottom left) with the one that encloses it, so a clipped area
// inside another never draws outside either; pop gives the enclosing one back, or no scissor at the
// outermost level. Quads batched so far are drawn before every change. Game thread only.
#pragma once

#include "engine/base/Geometry.h"

namespace engine::scissor {

void push(const Rect& points);
void pop();
// Whether a scissor is in force, and its rectangle in points (empty when none).
bool active();
Rect current();
// Forgets every level and switches the scissor off (after a context loss, or a frame left unbalanced).
void reset();

} // namespace engine::scissor
