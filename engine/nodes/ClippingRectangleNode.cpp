// Clipping to a rectangle by the scissor stack.
#include "engine/nodes/ClippingRectangleNode.h"

#include "engine/render/ScissorStack.h"

namespace engine {

// Limits the drawing of a node and its children to a rectangle given in the node's own
// coordinates.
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
    // The region goes to world space first; the push and pop must stay paired around the visit.
    scissor::push(nodeToWorldTransform().apply(clippingRegion_));
    Node::visit();
    scissor::pop();
}

} // namespace engine
