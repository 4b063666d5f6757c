// XLineShape: a node that draws a polyline through a queue of points, oldest first, with a
// horizontal offset and a vertical scale applied when drawing. Points are pushed at the newest end
// and popped at the oldest. It draws with the current primitive colour and line width. Game thread
// only.
#pragma once

#include "engine/nodes/Node.h"

#include <deque>
#include <utility>

class XLineShape : public engine::Node {
public:
    // A new line with no points. Not autoreleased: the caller owns its one reference.
    static XLineShape* create();
    ~XLineShape() override;

    void pushPoint(float x, float y);
    // Removes the oldest point; nothing on an empty line.
    void popPoint();
    unsigned pointCount() const { return static_cast<unsigned>(points_.size()); }
    void setOffsetX(float x) { offsetX_ = x; }
    void setScaleY(float y) { scaleY_ = y; }
    float getOffsetX() const { return offsetX_; }
    float getScaleY() const { return scaleY_; }
    // The i-th point as stored (0 is the oldest).
    const std::pair<float, float>& pointAt(unsigned i) const { return points_[i]; }

    // One segment between each pair of neighbouring points, in the node's own space.
    void draw() override;

private:
    std::deque<std::pair<float, float>> points_;
    float offsetX_ = 0;
    float scaleY_ = 1.0f;
};
