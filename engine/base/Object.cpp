// Reference counting and identity of engine objects.
#include "engine/base/Object.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/NotificationCenter.h"

#include "engine/base/ScriptCallback.h"

#include <cassert>
#include <thread>

namespace engine {

namespace {
// Objects start with one reference and a fresh id, drawn from an atomic counter because workers
// may create them too. The count then changes through retain and release until it reaches zero and
// the object deletes itself.
std::atomic<unsigned> nextObjectId{1};
std::atomic<bool> gameThreadMarked{false};
std::thread::id gameThread;
} // namespace

void markGameThread()
{
    gameThread = std::this_thread::get_id();
    // The release store comes after the id is written and pairs with the acquire load in
    // onGameThread, so a thread that sees the flag also sees the id.
    gameThreadMarked.store(true, std::memory_order_release);
}

bool onGameThread()
{
    return !gameThreadMarked.load(std::memory_order_acquire) || std::this_thread::get_id() == gameThread;
}

Object::Object() : id_(nextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

Object::~Object()
{
    if (observing_)
        NotificationCenter::getInstance()->removeAllObservers(this);
    // An object never pushed to Lua has luaId_ 0 and skips the hook. Derived parts are already
    // destroyed at this point.
    if (luaId_ != 0 && scriptHooks().objectDestroyed)
        scriptHooks().objectDestroyed(this);
}

void Object::retain()
{
    assert(onGameThread() && "reference counts belong to the game thread");
    assert(refCount_ > 0);
    ++refCount_;
}

void Object::release()
{
    assert(onGameThread() && "reference counts belong to the game thread");
    assert(refCount_ > 0);
    // Nothing may touch the object after this line.
    if (--refCount_ == 0)
        delete this;
}

Object* Object::autorelease()
{
    assert(onGameThread() && "the autorelease pool belongs to the game thread");
    // No retain here: the caller's own reference passes to the pool.
    AutoreleasePool::current().add(this);
    return this;
}

} // namespace engine
