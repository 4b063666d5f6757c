// The armature batch node.
#include "armature/ArmatureBatchNode.h"

#include "armature/Armature.h"

namespace armature {

// Leaves child handling and drawing to the plain node and keeps no batching state of its own; the
// one thing it adds is a lookup that asks the armature children about a texture.
ArmatureBatchNode* ArmatureBatchNode::create()
{
    return engine::createWith<ArmatureBatchNode>([&](ArmatureBatchNode* node) {
        node->init();
        return true;
    });
}

bool ArmatureBatchNode::init()
{
    return Node::init();
}

void ArmatureBatchNode::addChild(engine::Node* child)
{
    Node::addChild(child);
}

void ArmatureBatchNode::addChild(engine::Node* child, int zOrder)
{
    Node::addChild(child, zOrder);
}

void ArmatureBatchNode::addChild(engine::Node* child, int zOrder, int tag)
{
    Node::addChild(child, zOrder, tag);
}

void ArmatureBatchNode::removeChild(engine::Node* child, bool cleanup)
{
    Node::removeChild(child, cleanup);
}

void ArmatureBatchNode::visit()
{
    Node::visit(); // consecutive quads of one sheet join in the quad batcher by themselves
}

engine::Texture2D* ArmatureBatchNode::getTexureAtlasWithTexture(engine::Texture2D* texture) const
{
    // Children that are not armatures fail the cast and are skipped. The first armature that
    // answers non-null ends the search; the pointer returned is the caller's own.
    for (engine::Node* child : children_)
        if (auto* armature = dynamic_cast<Armature*>(child))
            if (armature->getTexureAtlasWithTexture(texture))
                return texture;
    return nullptr;
}

} // namespace armature
