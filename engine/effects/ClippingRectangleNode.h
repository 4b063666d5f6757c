// The rectangle-clipping node: its children draw only inside a rectangle of its own space, cut by
// the GL scissor. Clipping nodes inside one another clip to the intersection of their rectangles
// (engine/render/ScissorStack.h). The rectangle is carried to the surface through the transforms
// and the projection in force when it is drawn (a zooming projection, a render target); under
// rotation or perspective its bounding box is used. Game thread only.
#pragma once

#include "engine/nodes/Node.h"

namespace engine {

class ClippingRectangleNode : public Node {
public:
    // Return autoreleased nodes; the first clips to an empty rectangle until one is set.
    static ClippingRectangleNode* create();
    static ClippingRectangleNode* create(const Rect& clippingRegion);

    const Rect& getClippingRegion() const { return clippingRegion_; }
    void setClippingRegion(const Rect& region) { clippingRegion_ = region; }
    bool isClippingEnabled() const { return clippingEnabled_; }
    void setClippingEnabled(bool enabled) { clippingEnabled_ = enabled; }

    void visit() override;

private:
    Rect clippingRegion_;
    bool clippingEnabled_ = true;
};

} // namespace engine
