// The scene: the full-window root node that the director runs.
#pragma once

#include "engine/nodes/Node.h"

namespace engine {

class Scene : public Node {
public:
    // Returns an autoreleased scene of the window's size.
    static Scene* create();
    bool init() override;
};

} // namespace engine
