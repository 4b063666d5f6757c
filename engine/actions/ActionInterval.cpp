// Interval actions.
#include "engine/actions/ActionInterval.h"

#include "engine/base/Containers.h"
#include "engine/nodes/Node.h"

#include <cfloat>
#include <cmath>

namespace engine {

namespace {

// Creates T, runs `init` on it and autoreleases it; null (and nothing left allocated) on failure.
template <typename T, typename Init>
T* createWith(Init init)
{
    T* action = new T();
    if (!init(action)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

// Exact at both ends: lerp(a, b, 0) == a and lerp(a, b, 1) == b.
float lerp(float a, float b, float t)
{
    return a * (1 - t) + b * t;
}

float bezierAt(float a, float b, float c, float d, float t)
{
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

// Swaps `slot` for `action`, retaining the new one before releasing the old (they may be the same).
template <typename A>
void assign(A*& slot, A* action)
{
    if (action)
        action->retain();
    if (slot)
        slot->release();
    slot = action;
}

} // namespace

// ActionInterval

bool ActionInterval::initWithDuration(float duration)
{
    if (!(duration >= 0))
        return false;
    duration_ = duration;
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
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
    float t = duration_ > 0 ? elapsed_ / duration_ : 1;
    update(t < 0 ? 0 : (t > 1 ? 1 : t));
}

// MoveBy, MoveTo

MoveBy* MoveBy::create(float duration, const Point& delta)
{
    return createWith<MoveBy>([&](MoveBy* a) { return a->initWithDuration(duration, delta); });
}

bool MoveBy::initWithDuration(float duration, const Point& delta)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    delta_ = delta;
    return true;
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveBy::update(float t)
{
    if (target_)
        target_->setPosition(Point(start_.x + delta_.x * t, start_.y + delta_.y * t));
}

ActionInterval* MoveBy::reverse() const
{
    return MoveBy::create(duration_, Point(-delta_.x, -delta_.y));
}

MoveTo* MoveTo::create(float duration, const Point& position)
{
    return createWith<MoveTo>([&](MoveTo* a) { return a->initWithDuration(duration, position); });
}

bool MoveTo::initWithDuration(float duration, const Point& position)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    end_ = position;
    return true;
}

void MoveTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveTo::update(float t)
{
    if (target_)
        target_->setPosition(Point(lerp(start_.x, end_.x, t), lerp(start_.y, end_.y, t)));
}

// ScaleTo, ScaleBy

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    return createWith<ScaleTo>([&](ScaleTo* a) { return a->initWithDuration(duration, scaleX, scaleY); });
}

bool ScaleTo::initWithDuration(float duration, float scale)
{
    return initWithDuration(duration, scale, scale);
}

bool ScaleTo::initWithDuration(float duration, float scaleX, float scaleY)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    paramX_ = scaleX;
    paramY_ = scaleY;
    return true;
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
    endX_ = paramX_;
    endY_ = paramY_;
}

void ScaleTo::update(float t)
{
    if (!target_)
        return;
    target_->setScaleX(lerp(startX_, endX_, t));
    target_->setScaleY(lerp(startY_, endY_, t));
}

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY)
{
    return createWith<ScaleBy>([&](ScaleBy* a) { return a->initWithDuration(duration, scaleX, scaleY); });
}

void ScaleBy::startWithTarget(Node* target)
{
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * paramX_;
    endY_ = startY_ * paramY_;
}

ActionInterval* ScaleBy::reverse() const
{
    if (paramX_ == 0 || paramY_ == 0)
        return nullptr;
    return ScaleBy::create(duration_, 1 / paramX_, 1 / paramY_);
}

// RotateTo, RotateBy

RotateTo* RotateTo::create(float duration, float angle)
{
    return createWith<RotateTo>([&](RotateTo* a) { return a->initWithDuration(duration, angle); });
}

bool RotateTo::initWithDuration(float duration, float angle)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    end_ = angle;
    return true;
}

void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The turn that takes the start angle onto the end angle, folded into [-180, 180].
    float diff = std::fmod(end_ - target->getRotation(), 360.0f);
    if (diff > 180)
        diff -= 360;
    else if (diff < -180)
        diff += 360;
    diff_ = diff;
}

void RotateTo::update(float t)
{
    // Counted back from the end, so the last update lands on the end angle itself.
    if (target_)
        target_->setRotation(end_ - diff_ * (1 - t));
}

RotateBy* RotateBy::create(float duration, float angle)
{
    return createWith<RotateBy>([&](RotateBy* a) { return a->initWithDuration(duration, angle); });
}

bool RotateBy::initWithDuration(float duration, float angle)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    angle_ = angle;
    return true;
}

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t)
{
    if (target_)
        target_->setRotation(start_ + angle_ * t);
}

ActionInterval* RotateBy::reverse() const
{
    return RotateBy::create(duration_, -angle_);
}

// Blink

Blink* Blink::create(float duration, unsigned blinks)
{
    return createWith<Blink>([&](Blink* a) { return a->initWithDuration(duration, blinks); });
}

bool Blink::initWithDuration(float duration, unsigned blinks)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    blinks_ = blinks;
    return true;
}

void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    originalVisible_ = target->isVisible();
}

void Blink::update(float t)
{
    if (!target_ || blinks_ == 0)
        return;
    // Each blink is one slice: hidden in its first half, shown in its second.
    float slice = 1.0f / static_cast<float>(blinks_);
    float m = std::fmod(t, slice);
    target_->setVisible(t >= 1 ? originalVisible_ : m > slice / 2);
}

void Blink::stop()
{
    if (target_)
        target_->setVisible(originalVisible_);
    ActionInterval::stop();
}

ActionInterval* Blink::reverse() const
{
    return Blink::create(duration_, blinks_);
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
    if (actions.size() == 1)
        return Pair::createWithTwoActions(actions[0], DelayTime::create(0));
    Pair* pair = Pair::createWithTwoActions(actions[0], actions[1]);
    for (size_t i = 2; pair && i < actions.size(); ++i)
        pair = Pair::createWithTwoActions(pair, actions[i]);
    return pair;
}

} // namespace

// Sequence

Sequence::~Sequence()
{
    assign<FiniteTimeAction>(actions_[0], nullptr);
    assign<FiniteTimeAction>(actions_[1], nullptr);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    return createWith<Sequence>([&](Sequence* a) { return a->initWithTwoActions(one, two); });
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    return nestInPairs<Sequence>(actions);
}

Sequence* Sequence::createWithArray(Array* actions)
{
    if (!actions)
        return nullptr;
    std::vector<FiniteTimeAction*> list;
    for (unsigned i = 0; i < actions->count(); ++i) {
        auto* action = dynamic_cast<FiniteTimeAction*>(actions->objectAtIndex(i));
        if (!action)
            return nullptr;
        list.push_back(action);
    }
    return create(list);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    if (!one || !two || one == this || two == this)
        return false;
    if (!ActionInterval::initWithDuration(one->getDuration() + two->getDuration()))
        return false;
    if (last_ >= 0 && actions_[last_] && actions_[last_]->getTarget())
        actions_[last_]->stop();
    last_ = -1;
    assign(actions_[0], one);
    assign(actions_[1], two);
    split_ = duration_ > 0 ? one->getDuration() / duration_ : 0;
    return true;
}

void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    last_ = -1;
}

void Sequence::update(float t)
{
    Node* target = target_;
    if (!target)
        return;
    int found;
    float local;
    if (t < split_) {
        found = 0;
        local = split_ > 0 ? t / split_ : 1;
    } else {
        found = 1;
        local = split_ >= 1 ? 1 : (t - split_) / (1 - split_);
    }

    if (found == 1 && last_ != 1) {
        // The first action ends, also when a long frame skipped over all of it.
        if (last_ == -1)
            actions_[0]->startWithTarget(target);
        last_ = 1; // before the calls, which may stop this sequence
        actions_[0]->update(1);
        actions_[0]->stop();
        if (!target_)
            return;
        actions_[1]->startWithTarget(target);
        actions_[1]->update(local);
        return;
    }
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
    auto* first = dynamic_cast<ActionInterval*>(actions_[1]);
    auto* second = dynamic_cast<ActionInterval*>(actions_[0]);
    ActionInterval* a = first ? first->reverse() : nullptr;
    ActionInterval* b = second ? second->reverse() : nullptr;
    if (!a || !b)
        return nullptr;
    return createWithTwoActions(a, b);
}

// Spawn

Spawn::~Spawn()
{
    assign<FiniteTimeAction>(actions_[0], nullptr);
    assign<FiniteTimeAction>(actions_[1], nullptr);
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    return createWith<Spawn>([&](Spawn* a) { return a->initWithTwoActions(one, two); });
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions)
{
    return nestInPairs<Spawn>(actions);
}

bool Spawn::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    if (!one || !two || one == this || two == this)
        return false;
    float d1 = one->getDuration(), d2 = two->getDuration();
    if (!ActionInterval::initWithDuration(d1 > d2 ? d1 : d2))
        return false;
    assign(actions_[0], one);
    assign(actions_[1], two);
    return true;
}

void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    for (int i = 0; i < 2; ++i) {
        finished_[i] = false;
        actions_[i]->startWithTarget(target);
    }
}

void Spawn::update(float t)
{
    float time = t * duration_;
    for (int i = 0; i < 2 && target_; ++i) {
        if (finished_[i])
            continue;
        float d = actions_[i]->getDuration();
        float local = t >= 1 ? 1 : (d > 0 ? time / d : 1);
        if (local >= 1) {
            // Each action gets its final update once (an instant action runs once).
            finished_[i] = true;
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
    auto* one = dynamic_cast<ActionInterval*>(actions_[0]);
    auto* two = dynamic_cast<ActionInterval*>(actions_[1]);
    ActionInterval* a = one ? one->reverse() : nullptr;
    ActionInterval* b = two ? two->reverse() : nullptr;
    if (!a || !b)
        return nullptr;
    return createWithTwoActions(a, b);
}

// Repeat

Repeat::~Repeat()
{
    assign<FiniteTimeAction>(inner_, nullptr);
}

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times)
{
    return createWith<Repeat>([&](Repeat* a) { return a->initWithAction(action, times); });
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned times)
{
    if (!action || action == this)
        return false;
    if (!ActionInterval::initWithDuration(action->getDuration() * static_cast<float>(times)))
        return false;
    if (inner_ && inner_ != action && inner_->getTarget() && done_ < times_)
        inner_->stop();
    assign(inner_, action);
    times_ = times;
    done_ = 0;
    return true;
}

void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    done_ = 0;
    if (times_ > 0)
        inner_->startWithTarget(target);
}

void Repeat::update(float t)
{
    // `runs` counts the inner action's runs reached by t, fractions included.
    float runs = t >= 1 ? static_cast<float>(times_) : t * static_cast<float>(times_);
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
    if (done_ < times_ && inner_->getTarget())
        inner_->stop();
    ActionInterval::stop();
}

ActionInterval* Repeat::reverse() const
{
    auto* inner = dynamic_cast<ActionInterval*>(inner_);
    ActionInterval* reversed = inner ? inner->reverse() : nullptr;
    return reversed ? Repeat::create(reversed, times_) : nullptr;
}

// RepeatForever

RepeatForever::~RepeatForever()
{
    assign<ActionInterval>(inner_, nullptr);
}

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    return createWith<RepeatForever>([&](RepeatForever* a) { return a->initWithAction(action); });
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    if (!action || action == this)
        return false;
    assign(inner_, action);
    return true;
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::step(float dt)
{
    inner_->step(dt);
    // A long frame may finish several runs; each finished run restarts with the time left over.
    while (target_ && inner_->isDone()) {
        float over = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        if (!target_)
            return; // the inner action stopped this one
        inner_->startWithTarget(target_);
        inner_->step(0); // the first tick of the new run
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

// BezierBy, BezierTo

BezierBy* BezierBy::create(float duration, const BezierConfig& config)
{
    return createWith<BezierBy>([&](BezierBy* a) { return a->initWithDuration(duration, config); });
}

bool BezierBy::initWithDuration(float duration, const BezierConfig& config)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    config_ = config;
    return true;
}

void BezierBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void BezierBy::update(float t)
{
    if (!target_)
        return;
    float x = bezierAt(0, config_.controlPoint1.x, config_.controlPoint2.x, config_.endPosition.x, t);
    float y = bezierAt(0, config_.controlPoint1.y, config_.controlPoint2.y, config_.endPosition.y, t);
    target_->setPosition(Point(start_.x + x, start_.y + y));
}

ActionInterval* BezierBy::reverse() const
{
    // The same curve walked backwards, as offsets from its end.
    BezierConfig r;
    r.endPosition = Point(-config_.endPosition.x, -config_.endPosition.y);
    r.controlPoint1 = config_.controlPoint2 + r.endPosition;
    r.controlPoint2 = config_.controlPoint1 + r.endPosition;
    return BezierBy::create(duration_, r);
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config)
{
    return createWith<BezierTo>([&](BezierTo* a) { return a->initWithDuration(duration, config); });
}

void BezierTo::update(float t)
{
    if (!target_)
        return;
    float x = bezierAt(start_.x, config_.controlPoint1.x, config_.controlPoint2.x, config_.endPosition.x, t);
    float y = bezierAt(start_.y, config_.controlPoint1.y, config_.controlPoint2.y, config_.endPosition.y, t);
    target_->setPosition(Point(x, y));
}

} // namespace engine
