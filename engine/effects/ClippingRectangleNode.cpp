// Clipping to a rectangle by the scissor stack.
#include "engine/effects/ClippingRectangleNode.h"

#include "engine/render/Matrix.h"
#include "engine/render/ScissorStack.h"
#include "engine/render/Screen.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The region as the surface shows it: its corners through the node's transform, the model-view and
// the projection in force (so a zooming or 3D projection and render targets are all honoured), then
// the viewport; the bounding box, in points. Empty when a corner lies behind the eye.
Rect onSurface(const Rect& region, const AffineTransform& toParent)
{
    Mat4 m = MatrixStack::projection().top() * MatrixStack::modelView().top() * Mat4::fromAffine(toParent);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    float scale = screen::contentScaleFactor();
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    const Point corners[4] = {Point(region.getMinX(), region.getMinY()), Point(region.getMaxX(), region.getMinY()),
                              Point(region.getMinX(), region.getMaxY()), Point(region.getMaxX(), region.getMaxY())};
    for (const Point& c : corners) {
        float x = m.m[0] * c.x + m.m[4] * c.y + m.m[12];
        float y = m.m[1] * c.x + m.m[5] * c.y + m.m[13];
        float w = m.m[3] * c.x + m.m[7] * c.y + m.m[15];
        if (!(w > 0))
            return Rect();
        float px = viewport[0] + (x / w + 1) / 2 * viewport[2];
        float py = viewport[1] + (y / w + 1) / 2 * viewport[3];
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    return Rect(minX / scale, minY / scale, (maxX - minX) / scale, (maxY - minY) / scale);
}

} // namespace

ClippingRectangleNode* ClippingRectangleNode::create()
{
    return createAutoreleased<ClippingRectangleNode>();
}

ClippingRectangleNode* ClippingRectangleNode::create(const Rect& clippingRegion)
{
    ClippingRectangleNode* node = create();
    if (node)
        node->setClippingRegion(clippingRegion);
    return node;
}

void ClippingRectangleNode::visit()
{
    if (!visible_)
        return;
    if (!clippingEnabled_) {
        Node::visit();
        return;
    }
    scissor::push(onSurface(clippingRegion_, nodeToParentTransform()));
    Node::visit();
    scissor::pop();
}

} // namespace engine
