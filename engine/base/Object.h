// The root of every engine object: reference counting, autorelease, and the identity that the
// script layer uses to track an object's Lua userdata.
//
// Threads: reference counts are plain integers and belong to the game thread. A worker may create an
// object and hand it over, but never retains, releases or autoreleases one; debug builds check this
// once the game thread is known (markGameThread).
#pragma once

#include <atomic>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void retain();
    // Drops one reference; the object is deleted when none is left.
    void release();
    // Hands one reference to the current autorelease pool, which releases it when the frame ends.
    Object* autorelease();
    unsigned retainCount() const { return refCount_; }

    // The per-frame update that Scheduler::scheduleUpdateForTarget calls.
    virtual void update(float dt) {}

    // A process-wide unique id, never 0.
    unsigned objectId() const { return id_; }
    // The id under which the script layer tracks this object, 0 until it is first pushed to Lua.
    int luaId() const { return luaId_; }
    int* luaIdField() { return &luaId_; }

    // The destructor of an object that has been pushed to Lua with tracking tells the script layer
    // (ScriptHooks::objectDestroyed), which clears the pointer inside the userdata.

    // Set by the notification centre when this object becomes an observer, so that its
    // destruction removes its observers (a later object at the same address is a new target).
    void setObservingNotifications() { observing_ = true; }

private:
    unsigned refCount_ = 1;
    unsigned id_;
    int luaId_ = 0;
    bool observing_ = false;
};

// Keeps `object` alive until the current frame ends (one reference handed to the autorelease pool).
// For a method that lets go of what may hold the object's last reference (the scheduler, the touch
// dispatcher, a handler that removes it): a local RefPtr would free the object when the method
// returns, while its callers, an override among them, go on using it.
inline void keepUntilFrameEnd(Object* object)
{
    object->retain();
    object->autorelease();
}

// Records the calling thread as the game thread (the director does, when it is created).
void markGameThread();
// True on the game thread, and anywhere while no game thread has been marked.
bool onGameThread();

// The one way create functions make their objects: `new T()`, then `init(object)` (a callable that
// initialises it and says whether that worked), then autorelease; when init fails the object is
// deleted and the result is null, so nothing is left allocated.
template <typename T, typename Init>
T* createWith(Init&& init)
{
    T* object = new T();
    if (!init(object)) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

// The common case of createWith: the object's own init(args...).
template <typename T, typename... Args>
T* createAutoreleased(Args&&... args)
{
    return createWith<T>([&](T* object) { return object->init(static_cast<Args&&>(args)...); });
}

} // namespace engine
