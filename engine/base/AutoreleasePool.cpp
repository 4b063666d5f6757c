// Autorelease pools: a stack of pools with the process-wide frame pool at the bottom.
#include "engine/base/AutoreleasePool.h"

#include "engine/base/Object.h"

#include <algorithm>

namespace engine {

namespace {
AutoreleasePool* innermost = nullptr;
} // namespace

AutoreleasePool& AutoreleasePool::framePool()
{
    static AutoreleasePool* bottom = new AutoreleasePool(BottomTag{}); // lives for the process
    return *bottom;
}

AutoreleasePool& AutoreleasePool::current()
{
    framePool();
    return *innermost;
}

AutoreleasePool::AutoreleasePool(BottomTag) : outer_(nullptr)
{
    innermost = this;
}

AutoreleasePool::AutoreleasePool() : outer_(&current())
{
    innermost = this;
}

AutoreleasePool::~AutoreleasePool()
{
    drain();
    innermost = outer_;
}

void AutoreleasePool::add(Object* object)
{
    objects_.push_back(object);
}

void AutoreleasePool::drain()
{
    std::vector<Object*> draining;
    draining.swap(objects_);
    for (Object* object : draining)
        object->release();
}

bool AutoreleasePool::contains(const Object* object) const
{
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

} // namespace engine
