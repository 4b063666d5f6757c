// Immediate drawing of points, lines, rectangles, polygons and circles in the current model-view
// space, with a current colour, point size and line width. Game thread with a current context.
// Segment counts (they may come from a script as anything up to 2^32 - 1) are clamped to
// 1..kMaxPrimitiveSegments: more segments than that make no visible difference on any screen.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/render/RenderTypes.h"

namespace engine {

constexpr unsigned kMaxPrimitiveSegments = 4096;

// Looks the program up again (after the context was re-created, or on first use).
void drawPrimitivesInit();

void drawColor4B(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void drawColor4F(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void drawPointSize(GLfloat size);
void drawLineWidth(GLfloat width);

void drawPoint(const Point& point);
void drawPoints(const Point* points, unsigned count);
void drawLine(const Point& origin, const Point& destination);
void drawRect(const Point& origin, const Point& destination);
void drawSolidRect(const Point& origin, const Point& destination, const Color4F& color);
void drawPoly(const Point* vertices, unsigned count, bool closePolygon);
void drawSolidPoly(const Point* vertices, unsigned count, const Color4F& color);
// angle in radians; segments around the circle (0 draws nothing; more than kMaxPrimitiveSegments
// draw kMaxPrimitiveSegments); drawLineToCenter adds the radius at the angle.
void drawCircle(const Point& center, float radius, float angle, unsigned segments, bool drawLineToCenter);

} // namespace engine
