// The armature batch node: a node whose armature children draw inside one quad-batcher scope, so
// many armatures of one sheet become one draw call. Other children draw as usual (they only split
// the batch). Game thread only.
#pragma once

#include "engine/nodes/Node.h"
#include "engine/render/Texture2D.h"

namespace armature {

class ArmatureBatchNode : public engine::Node {
public:
    // Autoreleased.
    static ArmatureBatchNode* create();
    ArmatureBatchNode() = default;
    bool init() override;

    void addChild(engine::Node* child) override;
    void addChild(engine::Node* child, int zOrder) override;
    void addChild(engine::Node* child, int zOrder, int tag) override;
    void removeChild(engine::Node* child, bool cleanup = true) override;
    void visit() override;
    void draw() override {}
    // The texture when an armature child draws with it, otherwise null.
    engine::Texture2D* getTexureAtlasWithTexture(engine::Texture2D* texture) const;
};

} // namespace armature
