// The polyline node.
#include "scene/XLineShape.h"

#include "engine/render/DrawPrimitives.h"

XLineShape* XLineShape::create()
{
    auto* line = new XLineShape();
    line->init();
    return line;
}

XLineShape::~XLineShape() = default;

void XLineShape::pushPoint(float x, float y)
{
    points_.emplace_back(x, y);
}

void XLineShape::popPoint()
{
    // Callers are meant to check pointCount first; an empty line stays empty rather than failing.
    if (!points_.empty())
        points_.pop_front();
}

void XLineShape::draw()
{
    if (points_.size() < 2)
        return;
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        engine::Point from(points_[i].first + offsetX_, points_[i].second * scaleY_);
        engine::Point to(points_[i + 1].first + offsetX_, points_[i + 1].second * scaleY_);
        engine::drawLine(from, to);
    }
}
