// The scene.
#include "engine/nodes/Scene.h"

namespace engine {

Scene* Scene::create()
{
    return createAutoreleased<Scene>();
}

bool Scene::init()
{
    fillWindow();
    return true;
}

} // namespace engine
