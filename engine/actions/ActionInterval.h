// Interval actions: actions that change their target over a duration. step() advances the elapsed
// time and update() receives the normalised progress (0 at the start, 1 at the end). Every class has
// a static `create` that returns an autoreleased action (null when the arguments are refused) and an
// `initWithDuration`/`initWith...` that re-initialises a kept action for its next run. Game thread only.
#pragma once

#include "engine/actions/Action.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Geometry.h"

#include <vector>

namespace engine {

class Array;

class ActionInterval : public FiniteTimeAction {
public:
    // Refuses a negative or NaN duration. A zero duration completes on the first step.
    bool initWithDuration(float duration);

    float getElapsed() const { return elapsed_; }
    bool isDone() const override { return elapsed_ >= duration_; }
    // The first step after a start applies progress 0 and counts no time; later steps add dt.
    void step(float dt) override;
    void startWithTarget(Object* target) override;
    // The action that undoes this one when run from where this one ended (autoreleased), or null
    // when the kind has none.
    virtual ActionInterval* reverse() const { return nullptr; }

protected:
    float elapsed_ = 0;
    bool firstTick_ = true;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    void update(float t) override {}
    ActionInterval* reverse() const override;
};

// Runs one action, then the other. Both are retained. A running action is stopped before it is
// replaced by initWithTwoActions.
class Sequence : public ActionInterval {
public:
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    // The actions in order, nested pairwise; one action runs alone; null for an empty list or a null
    // element.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    // The same from an array whose elements are all finite-time actions.
    static Sequence* createWithArray(Array* actions);
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;
    bool holds(const Action* action) const override
    {
        for (const auto& held : actions_)
            if (held && (held.get() == action || held->holds(action)))
                return true;
        return false;
    }

    FiniteTimeAction* getFirst() const { return actions_[0]; }
    FiniteTimeAction* getSecond() const { return actions_[1]; }

protected:
    RefPtr<FiniteTimeAction> actions_[2];
    float split_ = 0;
    int last_ = -1; // the action that got the latest update, -1 before the first
};

// Runs two actions at the same time; its duration is the longer one's. Both are retained.
class Spawn : public ActionInterval {
public:
    static Spawn* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    // The same from an array whose elements are all finite-time actions.
    static Spawn* createWithArray(Array* actions);
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;
    bool holds(const Action* action) const override
    {
        for (const auto& held : actions_)
            if (held && (held.get() == action || held->holds(action)))
                return true;
        return false;
    }

protected:
    RefPtr<FiniteTimeAction> actions_[2];
    bool finished_[2] = {false, false};
};

// Runs an action `times` times in a row (the duration is times × the action's). The action is retained.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool initWithAction(FiniteTimeAction* action, unsigned times);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;
    bool holds(const Action* action) const override
    {
        return inner_ && (inner_.get() == action || inner_->holds(action));
    }

    FiniteTimeAction* getInnerAction() const { return inner_; }
    unsigned getTimes() const { return times_; }

protected:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 0;
    unsigned done_ = 0; // complete runs of the inner action in the current run
};

// Runs an interval action again and again; it is never done. The time left over when the action
// completes carries into its next run. The action is retained.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    bool initWithAction(ActionInterval* action);

    bool isDone() const override { return false; }
    void startWithTarget(Object* target) override;
    void step(float dt) override;
    void stop() override;
    ActionInterval* reverse() const override;
    bool holds(const Action* action) const override
    {
        return inner_ && (inner_.get() == action || inner_->holds(action));
    }

    ActionInterval* getInnerAction() const { return inner_; }

protected:
    RefPtr<ActionInterval> inner_;
};

// Runs an action backwards in time: the inner action gets 1 - t. The action is retained.
class ReverseTime : public ActionInterval {
public:
    static ReverseTime* create(FiniteTimeAction* action);
    bool initWithAction(FiniteTimeAction* action);

    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    // The inner action itself, run forwards again.
    ActionInterval* reverse() const override;
    bool holds(const Action* action) const override
    {
        return inner_ && (inner_.get() == action || inner_->holds(action));
    }

protected:
    RefPtr<FiniteTimeAction> inner_;
};

// Runs an interval action faster (speed > 1) or slower; speed 0 holds it. The action is retained;
// the speed can change while it runs.
class Speed : public Action {
public:
    static Speed* create(ActionInterval* action, float speed);
    bool initWithAction(ActionInterval* action, float speed);

    float getSpeed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed >= 0 ? speed : 0; }
    ActionInterval* getInnerAction() const { return inner_; }

    bool isDone() const override { return inner_->isDone(); }
    void startWithTarget(Object* target) override;
    void step(float dt) override;
    void stop() override;
    // A Speed over the reversed action (autoreleased), or null when it has none.
    Speed* reverse() const;

protected:
    RefPtr<ActionInterval> inner_;
    float speed_ = 1;
};

} // namespace engine
