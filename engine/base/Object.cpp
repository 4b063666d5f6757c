// Reference counting and identity of engine objects.
#include "engine/base/Object.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/NotificationCenter.h"

#include <cassert>

namespace engine {

namespace {
std::atomic<unsigned> nextObjectId{1};
Object::TrackedDestroyHandler trackedDestroyHandler = nullptr;
} // namespace

Object::Object() : id_(nextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

Object::~Object()
{
    if (observing_)
        NotificationCenter::getInstance()->removeAllObservers(this);
    if (luaId_ != 0 && trackedDestroyHandler)
        trackedDestroyHandler(this);
}

void Object::setTrackedDestroyHandler(TrackedDestroyHandler handler)
{
    trackedDestroyHandler = handler;
}

void Object::retain()
{
    assert(refCount_ > 0);
    ++refCount_;
}

void Object::release()
{
    assert(refCount_ > 0);
    if (--refCount_ == 0)
        delete this;
}

Object* Object::autorelease()
{
    AutoreleasePool::current().add(this);
    return this;
}

} // namespace engine
