// Draw primitives through the position + uniform-colour program.
#include "engine/render/DrawPrimitives.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {

// Draws points, lines, polygons and circles in one flat colour, straight from client memory. The
// shapes are turned into a flat list of x, y floats and go through drawVertices, which calls
// prepare to set up the program, uniforms and blending before the draw call. The shared state
// holds the program with its uniform locations, and the colour and point size that the setters
// leave for later draws; the solid shapes take their colour as an argument instead. Everything
// here needs a current GL context.
struct PrimitiveState {
    ShaderProgram* program = nullptr;
    // -1 is GL's own value for a uniform that was not found.
    GLint colorLocation = -1;
    GLint pointSizeLocation = -1;
    Color4F color = Color4F(1, 1, 1, 1);
    GLfloat pointSize = 1;
};

PrimitiveState state;

// Makes GL ready for one draw, or returns false when there is no usable program, and the shape is
// then skipped. The batcher is flushed first, so quads queued earlier are drawn before this shape
// and before the GL state changes.
bool prepare(const Color4F& color)
{
    QuadBatcher::getInstance().flush();
    if (!state.program)
        drawPrimitivesInit();
    if (!state.program || !state.program->getProgram())
        return false;
    // The program has to be in use before its uniforms are set, because glUniform calls act on the
    // current program.
    state.program->use();
    state.program->setUniformsForBuiltins();
    state.program->setUniformLocationWith4f(state.colorLocation, color.r, color.g, color.b, color.a);
    state.program->setUniformLocationWith1f(state.pointSizeLocation, state.pointSize);
    gl::enableVertexAttribs(kVertexAttribFlag_Position);
    gl::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With a buffer bound, glVertexAttribPointer would take the address of the vertex data as an
    // offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void drawVertices(GLenum mode, const std::vector<GLfloat>& xy, const Color4F& color)
{
    if (xy.empty() || !prepare(color))
        return;
    // GL reads this memory during glDrawArrays, so `xy` must stay alive and unchanged until that
    // call returns.
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, xy.data());
    engine::render::countDrawCall();
    // Two floats make one vertex: a line has 4 floats and so 2 vertices.
    glDrawArrays(mode, 0, static_cast<GLsizei>(xy.size() / 2));
}

std::vector<GLfloat> flatten(const Point* points, unsigned count)
{
    std::vector<GLfloat> xy;
    xy.reserve(count * 2);
    for (unsigned i = 0; i < count; ++i) {
        xy.push_back(points[i].x);
        xy.push_back(points[i].y);
    }
    return xy;
}

} // namespace

// Runs on the first draw if nobody called it earlier. While the program is missing, each further
// draw tries again.
void drawPrimitivesInit()
{
    state.program = ShaderCache::getInstance()->programForKey(kShader_PositionUColor);
    if (state.program) {
        state.colorLocation = state.program->getUniformLocationForName(kUniformColor);
        state.pointSizeLocation = state.program->getUniformLocationForName(kUniformPointSize);
    }
}

void drawColor4B(GLubyte r, GLubyte g, GLubyte b, GLubyte a)
{
    // Maps bytes to the range 0 to 1: 255 gives 1.0 and 51 gives 0.2.
    state.color = Color4F(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
}

void drawColor4F(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    state.color = Color4F(r, g, b, a);
}

void drawPointSize(GLfloat size)
{
    // Only stored here; prepare sends it to the program with the next draw.
    state.pointSize = size;
}

void drawLineWidth(GLfloat width)
{
    // Unlike the colour and the point size, this goes directly into GL's state.
    glLineWidth(width);
}

void drawPoint(const Point& point)
{
    drawPoints(&point, 1);
}

void drawPoints(const Point* points, unsigned count)
{
    if (points && count)
        drawVertices(GL_POINTS, flatten(points, count), state.color);
}

void drawLine(const Point& origin, const Point& destination)
{
    drawVertices(GL_LINES, {origin.x, origin.y, destination.x, destination.y}, state.color);
}

void drawRect(const Point& origin, const Point& destination)
{
    // The corners go round the outline: (0,0) and (10,5) give (0,0), (10,0), (10,5), (0,5). Taken
    // in another order, the edges would cross.
    Point corners[4] = {origin, Point(destination.x, origin.y), destination, Point(origin.x, destination.y)};
    drawPoly(corners, 4, true);
}

void drawSolidRect(const Point& origin, const Point& destination, const Color4F& color)
{
    Point corners[4] = {origin, Point(destination.x, origin.y), destination, Point(origin.x, destination.y)};
    drawSolidPoly(corners, 4, color);
}

void drawPoly(const Point* vertices, unsigned count, bool closePolygon)
{
    if (vertices && count)
        drawVertices(closePolygon ? GL_LINE_LOOP : GL_LINE_STRIP, flatten(vertices, count), state.color);
}

// The fan joins every triangle to the first vertex, so it fills convex outlines correctly; a
// concave one can spill over its edge. Fewer than 3 points draw nothing.
void drawSolidPoly(const Point* vertices, unsigned count, const Color4F& color)
{
    if (vertices && count >= 3)
        drawVertices(GL_TRIANGLE_FAN, flatten(vertices, count), color);
}

void drawCircle(const Point& center, float radius, float angle, unsigned segments, bool drawLineToCenter)
{
    if (segments == 0)
        return;
    segments = std::min(segments, kMaxPrimitiveSegments);
    std::vector<GLfloat> xy;
    xy.reserve(2 * (segments + 2));
    const float step = 2.0f * 3.14159265358979f / segments;
    // Runs to `segments` inclusive, so the last point repeats the first and closes the strip. With
    // 4 segments that is 5 points, and the centre makes 6, which is the 12 floats reserved above.
    for (unsigned i = 0; i <= segments; ++i) {
        float a = angle + step * i;
        xy.push_back(center.x + radius * std::cos(a));
        xy.push_back(center.y + radius * std::sin(a));
    }
    // The strip ends back at the angle `angle`, so this adds a radius from there to the centre.
    if (drawLineToCenter) {
        xy.push_back(center.x);
        xy.push_back(center.y);
    }
    drawVertices(GL_LINE_STRIP, xy, state.color);
}

} // namespace engine
