// The scene.
#include "engine/nodes/Scene.h"

#include "engine/platform/Director.h"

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
