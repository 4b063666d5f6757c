// The action base classes: an action changes its target over time while the action manager steps
// it every frame. The target is an engine object; the actions that change nodes live with the nodes
// (engine/nodes/NodeActions.h), those that only combine or time other actions live here.
#pragma once

#include "engine/base/Object.h"

namespace engine {

constexpr int kActionTagInvalid = -1;

class Action : public Object {
public:
    Action() = default;

    virtual bool isDone() const { return true; }
    // True when this action holds `action` at some depth (a sequence its two actions, a repeat or
    // an ease its inner one). The holders refuse an action that holds them: a cycle would never be
    // freed, and re-initialising one part would free the other in the middle of the call.
    virtual bool holds(const Action* action) const { return false; }
    // Called by the action manager when the action starts on `target`.
    virtual void startWithTarget(Object* target);
    // Called when the action ends or is removed; the target is forgotten.
    virtual void stop();
    // Advances the action by dt seconds.
    virtual void step(float dt) {}
    // Applies the action at progress t (0 to 1).
    void update(float t) override {}

    Object* getTarget() const { return target_; }
    Object* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Object* originalTarget_ = nullptr;
    Object* target_ = nullptr;
    int tag_ = kActionTagInvalid;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void setDuration(float duration) { duration_ = duration; }

protected:
    float duration_ = 0;
};

} // namespace engine
