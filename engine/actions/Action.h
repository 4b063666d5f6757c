// The action base classes: an action changes its target node over time while the action manager
// steps it every frame. Concrete actions (moves, scales, sequences, ...) derive from these.
#pragma once

#include "engine/base/Object.h"

namespace engine {

class Node;

constexpr int kActionTagInvalid = -1;

class Action : public Object {
public:
    Action() = default;

    virtual bool isDone() const { return true; }
    // Called by the action manager when the action starts on `target`.
    virtual void startWithTarget(Node* target);
    // Called when the action ends or is removed; the target is forgotten.
    virtual void stop();
    // Advances the action by dt seconds.
    virtual void step(float dt) {}
    // Applies the action at progress t (0 to 1).
    void update(float t) override {}

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Node* originalTarget_ = nullptr;
    Node* target_ = nullptr;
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
