// Action helpers: each forwards to the engine initialiser of its action kind.
#include "scene/ActionHelpers.h"

#include "engine/nodes/Animation.h"
#include "engine/nodes/NodeActions.h"
#include "engine/nodes/ProgressTimer.h"
#include "scene/XShake.h"

using engine::Point;

// The reset functions test the action for null before handing the values to its initialiser, so a
// null action gives false, or does nothing where the function returns void. Overloads taking loose
// coordinates build a Point and leave that test to the Point overload. The create functions have
// no action to test and return what the engine's create gives them. Both Bezier functions share
// one builder, so their six numbers are always read in the same order.
bool resetActionMoveTo(engine::MoveTo* action, float duration, const Point& position)
{
    return action && action->initWithDuration(duration, position);
}

bool resetActionMoveTo(engine::MoveTo* action, float duration, float x, float y)
{
    return resetActionMoveTo(action, duration, Point(x, y));
}

bool resetActionMoveBy(engine::MoveBy* action, float duration, const Point& delta)
{
    return action && action->initWithDuration(duration, delta);
}

bool resetActionMoveBy(engine::MoveBy* action, float duration, float dx, float dy)
{
    return resetActionMoveBy(action, duration, Point(dx, dy));
}

bool resetActionScaleTo(engine::ScaleTo* action, float duration, float scale)
{
    return action && action->initWithDuration(duration, scale);
}

bool resetActionScaleBy(engine::ScaleBy* action, float duration, float scale)
{
    // The qualified name selects ScaleTo's initialiser directly, without virtual dispatch, even
    // where a more derived class has its own.
    return action && action->engine::ScaleTo::initWithDuration(duration, scale);
}

bool resetActionShake(XShake* action, float duration, float strengthX, float strengthY)
{
    return action && action->initWithDuration(duration, strengthX, strengthY);
}

bool resetActionProgressTo(engine::ProgressTo* action, float duration, float percentage)
{
    return action && action->initWithDuration(duration, percentage);
}

bool resetActionBlink(engine::Blink* action, float duration, unsigned blinks)
{
    return action && action->initWithDuration(duration, blinks);
}

bool resetActionRotateBy(engine::RotateBy* action, float duration, float angle)
{
    return action && action->initWithDuration(duration, angle);
}

bool resetActionRotateTo(engine::RotateTo* action, float duration, float angle)
{
    return action && action->initWithDuration(duration, angle);
}

bool resetActionSequence(engine::Sequence* action, engine::FiniteTimeAction* first, engine::FiniteTimeAction* second)
{
    // Only the sequence itself is tested; `first` and `second` are passed on as they are, null
    // included.
    return action && action->initWithTwoActions(first, second);
}

namespace {
engine::BezierConfig bezier(float a, float b, float c, float d, float e, float f)
{
    // The numbers pair up in order: 10, 20, 30, 40, 50, 60 give control points (10, 20) and (30,
    // 40) and the end (50, 60).
    engine::BezierConfig config;
    config.controlPoint1 = Point(a, b);
    config.controlPoint2 = Point(c, d);
    config.endPosition = Point(e, f);
    return config;
}
} // namespace

void resetBezierTo(engine::BezierTo* action, float a, float b, float c, float d, float e, float f, float duration)
{
    // The initialiser's result is dropped, so a caller cannot tell a refused duration from
    // success.
    if (action)
        action->initWithDuration(duration, bezier(a, b, c, d, e, f));
}

void resetDelayTime(engine::DelayTime* action, float duration)
{
    if (action)
        action->initWithDuration(duration);
}

void resetProgressTimerPercentage(engine::ProgressTimer* timer, float percentage)
{
    if (timer)
        timer->setPercentage(percentage);
}

engine::MoveBy* createMoveBy(float duration, float dx, float dy)
{
    return engine::MoveBy::create(duration, Point(dx, dy));
}

engine::MoveTo* createMoveTo(float duration, float x, float y)
{
    return engine::MoveTo::create(duration, Point(x, y));
}

engine::BezierTo* createBezierTo(float a, float b, float c, float d, float e, float f, float duration)
{
    return engine::BezierTo::create(duration, bezier(a, b, c, d, e, f));
}

engine::SpriteFrame* getSpriteFrameFromAnimation(engine::Animation* animation, int index)
{
    // The sign is tested before the cast, since -1 as an unsigned would become a huge index. The
    // upper bound is left to spriteFrameAt.
    if (!animation || index < 0)
        return nullptr;
    return animation->spriteFrameAt(static_cast<unsigned>(index));
}
