// The stencil clipping node: its children draw only where its stencil node draws (or, inverted,
// only where it does not). Any node can be the stencil; with an alpha threshold below 1 the
// stencil's sprites count only where their texture's alpha is above the threshold, otherwise every
// pixel they cover counts. The stencil is drawn into the stencil buffer only, never on screen.
// Clipping nodes nest, up to one per stencil bit (8 with the usual buffer); deeper ones draw their
// children unclipped, with a log line. Needs a surface with a stencil buffer. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"

namespace engine {

class ClippingNode : public Node {
public:
    // Return autoreleased nodes; the first has no stencil until one is set.
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);

    // The stencil (retained), placed in this node's space. It runs (enters and exits) with the node.
    Node* getStencil() const { return stencil_.get(); }
    void setStencil(Node* stencil);
    // 1 (the default) counts every drawn pixel of the stencil; lower values only those above it.
    float getAlphaThreshold() const { return alphaThreshold_; }
    void setAlphaThreshold(float threshold) { alphaThreshold_ = threshold; }
    bool isInverted() const { return inverted_; }
    void setInverted(bool inverted) { inverted_ = inverted; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void visit() override;

private:
    void drawStencil();

    RefPtr<Node> stencil_;
    float alphaThreshold_ = 1;
    bool inverted_ = false;
};

} // namespace engine
