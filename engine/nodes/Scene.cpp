// Scene and layer.
#include "engine/nodes/Scene.h"

#include "engine/platform/Director.h"

namespace engine {

namespace {
void fillWindow(Node* node)
{
    node->setIgnoreAnchorPointForPosition(true);
    node->setAnchorPoint(Point(0.5f, 0.5f));
    node->setContentSize(Director::getInstance()->getWinSize());
}
} // namespace

Scene* Scene::create()
{
    return createAutoreleased<Scene>();
}

bool Scene::init()
{
    fillWindow(this);
    return true;
}

Layer* Layer::create()
{
    return createAutoreleased<Layer>();
}

bool Layer::init()
{
    fillWindow(this);
    return true;
}

} // namespace engine
