// Scene and layer: full-window nodes. A scene is the root that the director runs; layers group
// the nodes of a scene.
#pragma once

#include "engine/nodes/Node.h"

namespace engine {

class Scene : public Node {
public:
    // Returns an autoreleased scene of the window's size.
    static Scene* create();
    bool init() override;
};

class Layer : public Node {
public:
    // Returns an autoreleased layer of the window's size.
    static Layer* create();
    bool init() override;
};

} // namespace engine
