// The layer: a full-window node that groups the nodes of a scene.
#pragma once

#include "engine/nodes/Node.h"

namespace engine {

class Layer : public Node {
public:
    // Returns an autoreleased layer of the window's size.
    static Layer* create();
    bool init() override;
};

} // namespace engine
