// The scissor stack.
#include "engine/render/ScissorStack.h"

#include "engine/render/QuadBatcher.h"
#include "engine/render/Screen.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine::scissor {

namespace {

// Outermost level first. An entry is already cut by those below it, so back() alone is the clip in
// force.
std::vector<Rect>& levels()
{
    static std::vector<Rect>* stack = new std::vector<Rect>(); // lives for the process
    return *stack;
}

// A negative extent is clamped to 0: x spans 0..10 and 20..30 give minX 20, maxX 10 and width 0.
Rect intersection(const Rect& a, const Rect& b)
{
    float minX = std::max(a.getMinX(), b.getMinX());
    float minY = std::max(a.getMinY(), b.getMinY());
    float maxX = std::min(a.getMaxX(), b.getMaxX());
    float maxY = std::min(a.getMaxY(), b.getMaxY());
    return Rect(minX, minY, std::max(0.0f, maxX - minX), std::max(0.0f, maxY - minY));
}

// At scale 1.5, x from 1 to 3 points is 1.5 to 4.5 pixels, widened to 1 and 5, so the width is 4.
void apply(const Rect& r)
{
    float scale = screen::contentScaleFactor();
    // Whole pixels that cover the rectangle's inside; NaN or negative sizes clip everything. Edges
    // far beyond any framebuffer are pulled in to a range that GLint holds: they clip the same.
    const float limit = 1 << 29;
    auto edge = [&](float v) { return std::clamp(v, -limit, limit); };
    float x0 = edge(std::floor(r.getMinX() * scale)), y0 = edge(std::floor(r.getMinY() * scale));
    float x1 = edge(std::ceil(r.getMaxX() * scale)), y1 = edge(std::ceil(r.getMaxY() * scale));
    float w = x1 - x0, h = y1 - y0;
    if (!(w > 0) || !(h > 0))
        x0 = y0 = w = h = 0;
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
}

} // namespace

void push(const Rect& points)
{
    QuadBatcher::getInstance().flush();
    std::vector<Rect>& stack = levels();
    Rect r = points;
    // A negative or NaN size becomes an empty clip before it is stored, so deeper levels intersect
    // with a valid one.
    if (!(r.size.width >= 0) || !(r.size.height >= 0))
        r = Rect(r.origin.x, r.origin.y, 0, 0);
    stack.push_back(stack.empty() ? r : intersection(stack.back(), r));
    apply(stack.back());
}

// A pop without a push returns before the flush and leaves GL untouched.
void pop()
{
    std::vector<Rect>& stack = levels();
    if (stack.empty())
        return;
    QuadBatcher::getInstance().flush();
    stack.pop_back();
    if (stack.empty())
        glDisable(GL_SCISSOR_TEST);
    else
        apply(stack.back());
}

bool active()
{
    return !levels().empty();
}

Rect current()
{
    return levels().empty() ? Rect() : levels().back();
}

// Calls glDisable even with no levels, because the GL state need not match the stack at this
// point.
void reset()
{
    levels().clear();
    glDisable(GL_SCISSOR_TEST);
}

} // namespace engine::scissor
