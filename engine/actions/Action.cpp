// The action base classes.
#include "engine/actions/Action.h"

namespace engine {

void Action::startWithTarget(Object* target)
{
    originalTarget_ = target_ = target;
}

void Action::stop()
{
    target_ = nullptr;
}

} // namespace engine
