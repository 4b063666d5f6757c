// Geometry of points, rectangles and affine transforms.
#include "engine/base/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

// Rect derives its edges from origin and size, and the tests, the union and the transformed
// bounding box all work on those edges. The transform methods build a new value through make and
// leave the receiver unchanged. translate, rotate and scale act in local space, before the
// existing mapping, whereas concat places the other transform after it.
float Point::length() const
{
    return std::sqrt(x * x + y * y);
}

bool Rect::containsPoint(const Point& p) const
{
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
}

// Touching edges count as an intersection: x ranges 0 to 10 and 10 to 15 meet, because 10 < 10 is
// false.
bool Rect::intersectsRect(const Rect& o) const
{
    return !(getMaxX() < o.getMinX() || o.getMaxX() < getMinX() || getMaxY() < o.getMinY() ||
             o.getMaxY() < getMinY());
}

// A rectangle of zero size still counts through its origin: a default one joined with (10, 10, 5,
// 5) gives (0, 0, 15, 15).
Rect Rect::unionWithRect(const Rect& o) const
{
    float minX = std::min(getMinX(), o.getMinX());
    float minY = std::min(getMinY(), o.getMinY());
    float maxX = std::max(getMaxX(), o.getMaxX());
    float maxY = std::max(getMaxY(), o.getMaxY());
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform AffineTransform::make(float a, float b, float c, float d, float tx, float ty)
{
    AffineTransform t;
    t.a = a;
    t.b = b;
    t.c = c;
    t.d = d;
    t.tx = tx;
    t.ty = ty;
    return t;
}

Point AffineTransform::apply(const Point& p) const
{
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Rect AffineTransform::apply(const Rect& r) const
{
    // All four corners are needed because a rotation changes which ones are extreme. A quarter
    // turn (a=0, b=1, c=-1, d=0) takes (0, 0, 10, 20) to (-20, 0, 20, 10).
    Point corners[4] = {apply(Point(r.getMinX(), r.getMinY())), apply(Point(r.getMaxX(), r.getMinY())),
                        apply(Point(r.getMinX(), r.getMaxY())), apply(Point(r.getMaxX(), r.getMaxY()))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform AffineTransform::translate(float x, float y) const
{
    // The offset passes through the linear part first: with a = 2 and c = 0, translate(5, 0) adds
    // 10 to tx.
    return make(a, b, c, d, tx + a * x + c * y, ty + b * x + d * y);
}

AffineTransform AffineTransform::rotate(float radians) const
{
    float s = std::sin(radians), co = std::cos(radians);
    return make(a * co + c * s, b * co + d * s, c * co - a * s, d * co - b * s, tx, ty);
}

AffineTransform AffineTransform::scale(float sx, float sy) const
{
    return make(a * sx, b * sx, c * sy, d * sy, tx, ty);
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const
{
    return make(a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty);
}

AffineTransform AffineTransform::invert() const
{
    float det = a * d - b * c;
    if (det == 0) {
        // A node scaled to nothing has no inside: every point maps to NaN and no test hits it.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return make(nan, nan, nan, nan, nan, nan);
    }
    float inv = 1.0f / det;
    // With a = d = 2, b = c = 0 and tx = 10, det is 4 and the result has a = 0.5 and tx = -5, so x
    // = 10 maps back to 0.
    return make(inv * d, -inv * b, -inv * c, inv * a, inv * (c * ty - d * tx), inv * (b * tx - a * ty));
}

// Exact comparison without tolerance; a NaN transform is not equal even to itself.
bool AffineTransform::operator==(const AffineTransform& o) const
{
    return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
}

} // namespace engine
