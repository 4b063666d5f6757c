// The notification centre: observers register for a name (native: target and selector, with an
// optional object filter; script: a Lua function), and posting calls them synchronously, in the order
// they registered. Observers are not retained; a target's observers end when it is destroyed.
// Game thread only.
#pragma once

#include "engine/base/Object.h"
#include "engine/base/ScriptCallback.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

using SEL_CallFuncO = void (Object::*)(Object*);
#define callfuncO_selector(method) static_cast<engine::SEL_CallFuncO>(&method)

class NotificationCenter : public Object {
public:
    static NotificationCenter* getInstance();

    // A second registration of the same target and name is ignored. With an object filter, the
    // observer only sees notifications posted with that object.
    void addObserver(Object* target, SEL_CallFuncO selector, const char* name, Object* object);
    void removeObserver(Object* target, const char* name);
    // Removes every observer of the target; returns how many there were.
    int removeAllObservers(Object* target);

    // The Lua function of `handler` is called with the notification's name. The centre owns the
    // handle and removes it when the observer is unregistered or replaced by a second registration
    // of the same target and name. An object's observers end when it is destroyed.
    void registerScriptObserver(Object* target, int handler, const char* name);
    void unregisterScriptObserver(Object* target, const char* name);
    // Every script observer, of any target (a game restarted in place).
    void removeAllScriptObservers();

    void postNotification(const char* name);
    void postNotification(const char* name, Object* object);

    // Observers (native and script) registered for the name.
    int observerCount(const char* name) const;

private:
    struct Observer {
        Object* target;
        SEL_CallFuncO selector;
        std::string name;
        Object* object;
        ScriptCallback handler;
        bool removed;
    };

    NotificationCenter() = default;
    // The live observer of the target and name, native or script.
    Observer* find(Object* target, const char* name, bool script) const;
    void remove(Observer& observer);

    std::vector<std::shared_ptr<Observer>> observers_;
};

} // namespace engine
