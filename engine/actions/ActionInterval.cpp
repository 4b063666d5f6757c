// Interval actions.
#include "engine/actions/ActionInterval.h"

#include "engine/actions/ActionSupport.h"

#include "engine/base/Containers.h"

#include <cfloat>
#include <cmath>

namespace engine {

namespace {


} // namespace

// ActionInterval

bool ActionInterval::initWithDuration(float duration)
{
    // The test is negated because a comparison with NaN is false, so NaN lands in this branch as
    // well. A refusal leaves the fields as they were.
    if (!(duration >= 0))
        return false;
    duration_ = duration;
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Object* target)
{
    FiniteTimeAction::startWithTarget(target);
    // The clock is cleared on each start; otherwise a kept action run a second time would still
    // count as done.
    elapsed_ = 0;
    firstTick_ = true;
}

void ActionInterval::step(float dt)
{
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    // A zero duration skips the division and goes straight to 1. The clamp limits only what
    // update() receives: with a duration of 2 and 2.5 elapsed, t is 1.25 and update() gets 1,
    // while elapsed_ keeps the extra 0.5 that RepeatForever reads.
    float t = duration_ > 0 ? elapsed_ / duration_ : 1;
    update(t < 0 ? 0 : (t > 1 ? 1 : t));
}

// DelayTime

DelayTime* DelayTime::create(float duration)
{
    return createWith<DelayTime>([&](DelayTime* a) { return a->initWithDuration(duration); });
}

ActionInterval* DelayTime::reverse() const
{
    return DelayTime::create(duration_);
}

namespace {

// Nests a list of actions in pairs, ((a, b), c), ...; a single action pairs with a zero delay.
// Null for an empty list or one holding a null action.
template <typename Pair>
Pair* nestInPairs(const std::vector<FiniteTimeAction*>& actions)
{
    if (actions.empty())
        return nullptr;
    for (FiniteTimeAction* action : actions)
        if (!action)
            return nullptr;
    // The zero delay adds nothing to the duration, so the pair lasts exactly as long as the single
    // action.
    if (actions.size() == 1)
        return Pair::createWithTwoActions(actions[0], DelayTime::create(0));
    Pair* pair = Pair::createWithTwoActions(actions[0], actions[1]);
    // A refused pair ends the loop, and the caller gets null.
    for (size_t i = 2; pair && i < actions.size(); ++i)
        pair = Pair::createWithTwoActions(pair, actions[i]);
    return pair;
}

} // namespace

// Sequence

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    return createWith<Sequence>([&](Sequence* a) { return a->initWithTwoActions(one, two); });
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    return nestInPairs<Sequence>(actions);
}

namespace {
// The elements of an array as finite-time actions; false when one is something else.
bool finiteTimeActions(Array* actions, std::vector<FiniteTimeAction*>& list)
{
    if (!actions)
        return false;
    for (unsigned i = 0; i < actions->count(); ++i) {
        // The cast gives null for an element of another type and for a null element, so both
        // refuse the array. The list may then be partly filled; the callers drop it.
        auto* action = dynamic_cast<FiniteTimeAction*>(actions->objectAtIndex(i));
        if (!action)
            return false;
        list.push_back(action);
    }
    return true;
}
} // namespace

Sequence* Sequence::createWithArray(Array* actions)
{
    std::vector<FiniteTimeAction*> list;
    return finiteTimeActions(actions, list) ? create(list) : nullptr;
}

bool Sequence::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    // holds() looks through the nested actions, so this refuses a cycle at any depth. A cycle
    // would have the actions retain each other and update() recurse without end.
    if (!one || !two || one == this || two == this || one->holds(this) || two->holds(this))
        return false;
    if (!ActionInterval::initWithDuration(one->getDuration() + two->getDuration()))
        return false;
    // The running action is stopped while it is still retained here; the assignments below may
    // drop the last reference to it.
    if (last_ >= 0 && actions_[last_] && actions_[last_]->getTarget())
        actions_[last_]->stop();
    last_ = -1;
    actions_[0] = one;
    actions_[1] = two;
    // split_ is the share of the progress that belongs to the first action: 1 s followed by 3 s
    // gives 0.25. With a total of zero it is 0, so the first update goes to the second action and
    // runs the first one on the way.
    split_ = duration_ > 0 ? one->getDuration() / duration_ : 0;
    return true;
}

void Sequence::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    // Neither action starts here. update() starts each when its part is reached, so the second
    // begins from the state in which the first left the target.
    last_ = -1;
}

void Sequence::update(float t)
{
    Object* target = target_;
    if (!target)
        return;
    int found;
    float local;
    if (t < split_) {
        found = 0;
        local = split_ > 0 ? t / split_ : 1;
    } else {
        found = 1;
        // Maps the rest of the progress to 0..1. With a split of 0.25, t = 0.5 gives 0.25 / 0.75,
        // about 0.33. A split of 1 means the second action has no length, and the division by zero
        // is avoided.
        local = split_ >= 1 ? 1 : (t - split_) / (1 - split_);
    }

    if (found == 1 && last_ != 1) {
        // The first action ends, also when a long frame skipped over all of it.
        if (last_ == -1)
            actions_[0]->startWithTarget(target);
        last_ = 1; // before the calls, which may stop this sequence
        // Frames seldom land exactly on the split, so the first action is given its end state here
        // before the second one starts.
        actions_[0]->update(1);
        actions_[0]->stop();
        if (!target_)
            return;
        actions_[1]->startWithTarget(target);
        actions_[1]->update(local);
        return;
    }
    // The actions are driven through update() and not step(), so elapsed_ of an interval action
    // stays 0 here, and the base isDone() is true only if its duration is zero.
    if (found == last_ && actions_[found]->isDone())
        return; // an instant action that has already run
    if (found != last_) {
        last_ = found;
        actions_[found]->startWithTarget(target);
    }
    actions_[found]->update(local);
}

void Sequence::stop()
{
    if (last_ >= 0 && actions_[last_]->getTarget())
        actions_[last_]->stop();
    ActionInterval::stop();
}

ActionInterval* Sequence::reverse() const
{
    // Undoing runs in the opposite order: a then b becomes reversed b, then reversed a. An instant
    // action is no ActionInterval, so a sequence holding one has no reverse.
    auto* first = dynamic_cast<ActionInterval*>(actions_[1].get());
    auto* second = dynamic_cast<ActionInterval*>(actions_[0].get());
    ActionInterval* a = first ? first->reverse() : nullptr;
    ActionInterval* b = second ? second->reverse() : nullptr;
    if (!a || !b)
        return nullptr;
    return createWithTwoActions(a, b);
}

// Spawn

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    return createWith<Spawn>([&](Spawn* a) { return a->initWithTwoActions(one, two); });
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions)
{
    return nestInPairs<Spawn>(actions);
}

Spawn* Spawn::createWithArray(Array* actions)
{
    std::vector<FiniteTimeAction*> list;
    return finiteTimeActions(actions, list) ? create(list) : nullptr;
}

bool Spawn::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    if (!one || !two || one == this || two == this || one->holds(this) || two->holds(this))
        return false;
    float d1 = one->getDuration(), d2 = two->getDuration();
    if (!ActionInterval::initWithDuration(d1 > d2 ? d1 : d2))
        return false;
    actions_[0] = one;
    actions_[1] = two;
    return true;
}

void Spawn::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    for (int i = 0; i < 2; ++i) {
        finished_[i] = false;
        actions_[i]->startWithTarget(target);
    }
}

void Spawn::update(float t)
{
    // Progress is turned back into seconds, since each action has its own length. With 1 s and 4
    // s, t = 0.25 is 1 s: the first action ends and the second gets 0.25.
    float time = t * duration_;
    for (int i = 0; i < 2 && target_; ++i) {
        if (finished_[i])
            continue;
        float d = actions_[i]->getDuration();
        // At t = 1 both actions get exactly 1, whatever rounding the division would leave.
        float local = t >= 1 ? 1 : (d > 0 ? time / d : 1);
        if (local >= 1) {
            // Each action gets its final update once (an instant action runs once).
            finished_[i] = true;
            // finished_ is already set, so if this call stops the spawn, Spawn::stop() passes over
            // this action.
            actions_[i]->update(1);
            actions_[i]->stop();
        } else {
            actions_[i]->update(local);
        }
    }
}

void Spawn::stop()
{
    for (int i = 0; i < 2; ++i)
        if (!finished_[i] && actions_[i]->getTarget())
            actions_[i]->stop();
    ActionInterval::stop();
}

ActionInterval* Spawn::reverse() const
{
    auto* one = dynamic_cast<ActionInterval*>(actions_[0].get());
    auto* two = dynamic_cast<ActionInterval*>(actions_[1].get());
    ActionInterval* a = one ? one->reverse() : nullptr;
    ActionInterval* b = two ? two->reverse() : nullptr;
    if (!a || !b)
        return nullptr;
    return createWithTwoActions(a, b);
}

// Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times)
{
    return createWith<Repeat>([&](Repeat* a) { return a->initWithAction(action, times); });
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned times)
{
    if (!action || action == this || action->holds(this))
        return false;
    if (!ActionInterval::initWithDuration(action->getDuration() * static_cast<float>(times)))
        return false;
    if (inner_ && inner_ != action && inner_->getTarget() && done_ < times_)
        inner_->stop();
    inner_ = action;
    times_ = times;
    done_ = 0;
    return true;
}

void Repeat::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    done_ = 0;
    // With zero times the inner action is never started; update() and stop() test done_ against
    // times_ for the same reason.
    if (times_ > 0)
        inner_->startWithTarget(target);
}

void Repeat::update(float t)
{
    // `runs` counts the inner action's runs reached by t, fractions included.
    float runs = t >= 1 ? static_cast<float>(times_) : t * static_cast<float>(times_);
    // One update may complete several runs. With 3 times, t = 0.5 gives runs = 1.5: the first run
    // ends, the second starts and gets 0.5 below. At t = 1 the exact count is used, so rounding
    // cannot lose the last run.
    while (done_ < times_ && runs >= static_cast<float>(done_ + 1)) {
        ++done_;
        inner_->update(1);
        inner_->stop();
        if (!target_)
            return; // the inner action stopped this one (it removed the target, say)
        if (done_ < times_)
            inner_->startWithTarget(target_);
    }
    if (done_ < times_) {
        float local = runs - static_cast<float>(done_);
        inner_->update(local < 1 ? local : 1);
    }
}

void Repeat::stop()
{
    // After the last run the inner action has already been stopped by update().
    if (done_ < times_ && inner_->getTarget())
        inner_->stop();
    ActionInterval::stop();
}

ActionInterval* Repeat::reverse() const
{
    auto* inner = dynamic_cast<ActionInterval*>(inner_.get());
    ActionInterval* reversed = inner ? inner->reverse() : nullptr;
    return reversed ? Repeat::create(reversed, times_) : nullptr;
}

// RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    return createWith<RepeatForever>([&](RepeatForever* a) { return a->initWithAction(action); });
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    if (!action || action == this || action->holds(this))
        return false;
    inner_ = action;
    return true;
}

void RepeatForever::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::step(float dt)
{
    inner_->step(dt);
    // A long frame may finish several runs; each finished run restarts with the time left over.
    while (target_ && inner_->isDone()) {
        // Read before the restart, which sets elapsed_ back to 0.
        float over = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        if (!target_)
            return; // the inner action stopped this one
        inner_->startWithTarget(target_);
        // Without this tick, step(over) would be the first step of the run, which counts no time,
        // and the time left over would be lost.
        inner_->step(0); // the first tick of the new run
        // With a duration of 1 and 2.5 elapsed, over is 1.5, then 0.5, and the loop ends halfway
        // through a run. An inner action of zero duration is always done, so without this exit the
        // loop would not end.
        if (over <= 0 || inner_->getDuration() <= 0)
            break;
        inner_->step(over);
    }
}

void RepeatForever::stop()
{
    if (inner_->getTarget())
        inner_->stop();
    ActionInterval::stop();
}

ActionInterval* RepeatForever::reverse() const
{
    ActionInterval* reversed = inner_->reverse();
    return reversed ? RepeatForever::create(reversed) : nullptr;
}

// ReverseTime

ReverseTime* ReverseTime::create(FiniteTimeAction* action)
{
    return createWith<ReverseTime>([&](ReverseTime* a) { return a->initWithAction(action); });
}

bool ReverseTime::initWithAction(FiniteTimeAction* action)
{
    if (!action || action == this || action->holds(this))
        return false;
    if (!ActionInterval::initWithDuration(action->getDuration()))
        return false;
    inner_ = action;
    return true;
}

void ReverseTime::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ReverseTime::update(float t)
{
    // The inner action begins at its end state and finishes at its start state: t = 0.25 gives it
    // 0.75.
    inner_->update(1 - t);
}

void ReverseTime::stop()
{
    if (inner_->getTarget())
        inner_->stop();
    ActionInterval::stop();
}

ActionInterval* ReverseTime::reverse() const
{
    auto* inner = dynamic_cast<ActionInterval*>(inner_.get());
    if (!inner)
        return nullptr;
    // A copy would be cleaner, but actions have none: the inner one is handed out as it is.
    return inner;
}

// Speed

Speed* Speed::create(ActionInterval* action, float speed)
{
    return createWith<Speed>([&](Speed* a) { return a->initWithAction(action, speed); });
}

bool Speed::initWithAction(ActionInterval* action, float speed)
{
    // The negated test refuses NaN as well as negative speeds.
    if (!action || !(speed >= 0))
        return false;
    inner_ = action;
    speed_ = speed;
    return true;
}

void Speed::startWithTarget(Object* target)
{
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void Speed::step(float dt)
{
    // Only the time step is scaled, so a new speed applies from the next step without a jump in
    // progress. At speed 2, a dt of 0.5 advances the inner action by 1 s.
    inner_->step(dt * speed_);
}

void Speed::stop()
{
    if (inner_->getTarget())
        inner_->stop();
    Action::stop();
}

Speed* Speed::reverse() const
{
    // The direction lies in the reversed inner action; the speed stays the same and is never
    // negative.
    ActionInterval* reversed = inner_->reverse();
    return reversed ? Speed::create(reversed, speed_) : nullptr;
}

} // namespace engine
