// The draw node's triangles.
#include "engine/effects/DrawNode.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine {

namespace {

// One count shared by every draw node; draw adds to it only after issuing its GL call, so an empty
// node leaves it unchanged.
unsigned drawCalls = 0;
constexpr float kPi = 3.14159265358979f;

Color4B bytesOf(const Color4F& c)
{
    // Clamping comes before scaling so that the cast stays within a byte; the added 0.5 rounds to
    // nearest, so 0.5 becomes 128 and 1 stays 255.
    auto b = [](float v) { return static_cast<GLubyte>(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f); };
    return Color4B(b(c.r), b(c.g), b(c.b), b(c.a));
}

// Segments of a circle of `radius`: enough that no edge is much longer than two points.
unsigned segmentsFor(float radius)
{
    // Radius 10 gives 20 segments; the count stays at 8 up to radius 4 and at 64 from radius 32
    // on.
    return static_cast<unsigned>(std::min(64.0f, std::max(8.0f, radius * 2)));
}

} // namespace

DrawNode* DrawNode::create()
{
    return createAutoreleased<DrawNode>();
}

void DrawNode::triangle(const Point& a, const Point& b, const Point& c, const Color4F& color)
{
    Color4B bytes = bytesOf(color);
    vertices_.push_back({a.x, a.y, bytes});
    vertices_.push_back({b.x, b.y, bytes});
    vertices_.push_back({c.x, c.y, bytes});
}

void DrawNode::drawDot(const Point& position, float radius, const Color4F& color)
{
    // Written as a negation so that a NaN radius is turned away along with zero and negative ones.
    if (!(radius > 0))
        return;
    unsigned segments = segmentsFor(radius);
    Point previous = position + Point(radius, 0);
    // Builds a fan around the centre, each triangle starting at the rim point where the last one
    // ended; the step with i equal to segments comes full circle and closes it.
    for (unsigned i = 1; i <= segments; ++i) {
        float a = 2 * kPi * i / segments;
        Point next = position + Point(std::cos(a), std::sin(a)) * radius;
        triangle(position, previous, next, color);
        previous = next;
    }
}

void DrawNode::drawSegment(const Point& from, const Point& to, float radius, const Color4F& color)
{
    if (!(radius > 0))
        return;
    Point d = to - from;
    float length = d.length();
    if (length > 0) {
        // The direction turned a quarter turn and scaled to the radius: from (0, 0) to (10, 0)
        // with radius 2, n is (0, 2), so the body's corners are (0, ±2) and (10, ±2).
        Point n(-d.y / length * radius, d.x / length * radius); // across the segment
        triangle(from + n, from - n, to + n, color);
        triangle(to + n, from - n, to - n, color);
    }
    // The dots give the round ends, and are all that is drawn when both points coincide and there
    // is no direction to divide by.
    drawDot(from, radius, color);
    drawDot(to, radius, color);
}

void DrawNode::drawPolygon(const Point* vertices, unsigned count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor)
{
    if (!vertices || count < 3)
        return;
    // A fan from the first vertex, count - 2 triangles (5 points give 3), which is why the polygon
    // has to be convex.
    if (fillColor.a > 0)
        for (unsigned i = 1; i + 1 < count; ++i)
            triangle(vertices[0], vertices[i], vertices[i + 1], fillColor);
    // The modulo joins the last vertex back to the first.
    if (borderWidth > 0 && borderColor.a > 0)
        for (unsigned i = 0; i < count; ++i)
            drawSegment(vertices[i], vertices[(i + 1) % count], borderWidth, borderColor);
}

void DrawNode::clear()
{
    vertices_.clear();
}

unsigned DrawNode::drawCallsSinceReset()
{
    return drawCalls;
}

void DrawNode::resetDrawCalls()
{
    drawCalls = 0;
}

void DrawNode::draw()
{
    if (vertices_.empty())
        return;
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionColor);
    if (!program)
        return;
    // Quads batched earlier must reach GL before this direct draw, or they would appear over it.
    QuadBatcher::getInstance().flush();
    const std::vector<Vertex>* vertices = &vertices_;
    // The tint goes into a copy, so vertices_ keeps the colours as given and repeated draws do not
    // darken them further.
    if (!(color_ == Color3B()) || opacity_ != 255) {
        tinted_ = vertices_;
        for (Vertex& v : tinted_) {
            v.color.r = static_cast<GLubyte>(v.color.r * color_.r / 255);
            v.color.g = static_cast<GLubyte>(v.color.g * color_.g / 255);
            v.color.b = static_cast<GLubyte>(v.color.b * color_.b / 255);
            v.color.a = static_cast<GLubyte>(v.color.a * opacity_ / 255);
        }
        vertices = &tinted_;
    }
    program->use();
    program->setUniformsForBuiltins();
    gl::enableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_Color);
    gl::blendFunc(blendFunc_.src, blendFunc_.dst);
    // With no buffer bound, GL reads the attribute pointers as client memory addresses instead of
    // buffer offsets; the chosen vector must stay unchanged until glDrawArrays returns.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const char* base = reinterpret_cast<const char*>(vertices->data());
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, x));
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          base + offsetof(Vertex, color));
    engine::render::countDrawCall();
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices->size()));
    ++drawCalls;
}

} // namespace engine
