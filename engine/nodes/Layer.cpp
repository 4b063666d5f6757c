// The layer.
#include "engine/nodes/Layer.h"

namespace engine {

Layer* Layer::create()
{
    return createAutoreleased<Layer>();
}

bool Layer::init()
{
    fillWindow();
    return true;
}

} // namespace engine
