// The notification centre.
#include "engine/base/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace engine {

// Registrations are kept in one list in the order they were made, and posting walks a copy of it.
// Removal therefore takes two steps: an observer is first marked as removed, which a post in
// progress can see through the shared pointer, and is then erased from the list. Native and script
// observers share the list and are told apart by whether they hold a handler.
NotificationCenter* NotificationCenter::getInstance()
{
    static NotificationCenter* centre = new NotificationCenter(); // lives for the process
    return centre;
}

// The object filter is not part of an observer's identity: a second native registration with the
// same target and name but another filter counts as a duplicate. A native and a script observer of
// the same target and name can coexist.
NotificationCenter::Observer* NotificationCenter::find(Object* target, const char* name, bool script) const
{
    for (const auto& o : observers_)
        if (!o->removed && o->target == target && o->name == name && bool(o->handler) == script)
            return o.get();
    return nullptr;
}

void NotificationCenter::addObserver(Object* target, SEL_CallFuncO selector, const char* name, Object* object)
{
    if (!name || find(target, name, false))
        return;
    // Makes the target's destructor call removeAllObservers; without it the list would keep a
    // dangling pointer.
    if (target)
        target->setObservingNotifications();
    observers_.push_back(std::make_shared<Observer>(Observer{target, selector, name, object, ScriptCallback(), false}));
}

// Only marks the observer and drops its script handle; taking it out of the list is left to the
// callers.
void NotificationCenter::remove(Observer& observer)
{
    observer.removed = true;
    observer.handler.reset();
}

void NotificationCenter::removeObserver(Object* target, const char* name)
{
    if (!name)
        return;
    for (auto& o : observers_)
        if (!o->removed && o->target == target && o->name == name && !o->handler)
            remove(*o);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [](const std::shared_ptr<Observer>& o) { return o->removed; }),
                     observers_.end());
}

// Takes native and script observers alike, whatever their name. The object destructor calls this,
// so the target serves only for pointer comparison here.
int NotificationCenter::removeAllObservers(Object* target)
{
    int count = 0;
    for (auto& o : observers_)
        if (!o->removed && o->target == target) {
            remove(*o);
            ++count;
        }
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [](const std::shared_ptr<Observer>& o) { return o->removed; }),
                     observers_.end());
    return count;
}

void NotificationCenter::registerScriptObserver(Object* target, int handler, const char* name)
{
    // Wrapped before the name test, so the handle has an owner on the early return too.
    ScriptCallback callback(handler);
    if (!name)
        return;
    // A second registration of the same target and name replaces the first (and its handle).
    if (Observer* existing = find(target, name, true))
        remove(*existing);
    if (target)
        target->setObservingNotifications();
    observers_.push_back(std::make_shared<Observer>(Observer{target, nullptr, name, nullptr, std::move(callback), false}));
}

void NotificationCenter::unregisterScriptObserver(Object* target, const char* name)
{
    if (!name)
        return;
    for (auto& o : observers_)
        if (!o->removed && o->target == target && o->name == name && o->handler)
            remove(*o);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [](const std::shared_ptr<Observer>& o) { return o->removed; }),
                     observers_.end());
}

void NotificationCenter::removeAllScriptObservers()
{
    for (auto& o : observers_)
        if (!o->removed && o->handler)
            remove(*o);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [](const std::shared_ptr<Observer>& o) { return o->removed; }),
                     observers_.end());
}

void NotificationCenter::postNotification(const char* name)
{
    postNotification(name, nullptr);
}

void NotificationCenter::postNotification(const char* name, Object* object)
{
    if (!name)
        return;
    // Observers may come and go while they are called; those removed meanwhile are skipped.
    std::vector<std::shared_ptr<Observer>> snapshot = observers_;
    for (const auto& o : snapshot) {
        if (o->removed || o->name != name)
            continue;
        // An observer without a filter sees every post of the name; one with a filter is skipped
        // when the post carries another object or null.
        if (o->object && o->object != object)
            continue;
        if (o->handler) {
            // Script observers receive the name only, not the posted object.
            o->handler.call({name});
        } else if (o->target && o->selector) {
            (o->target->*o->selector)(object);
        }
    }
}

int NotificationCenter::observerCount(const char* name) const
{
    int count = 0;
    for (const auto& o : observers_)
        if (!o->removed && name && o->name == name)
            ++count;
    return count;
}

} // namespace engine
