// Eased actions and their curves.
#include "engine/actions/ActionEase.h"

#include "engine/actions/ActionSupport.h"

#include <cmath>

namespace engine {

namespace ease {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kOvershoot = 1.70158f; // a 10% overshoot of the back curves
} // namespace

// A rate above 1 starts slowly and ends fast, a rate of 1 is linear; t = 0.5 with rate 2 gives
// 0.25.
float powerIn(float t, float rate)
{
    return std::pow(t, rate);
}

// The inverse function of powerIn: with rate 2, t = 0.25 gives 0.5 and powerIn takes 0.5 back to
// 0.25. The rate is a divisor here, so it must not be 0.
float powerOut(float t, float rate)
{
    return std::pow(t, 1 / rate);
}

float powerInOut(float t, float rate)
{
    // Doubling t gives each half of the run its own 0 to 1 stretch; the halves meet at 0.5. With
    // rate 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    t *= 2;
    if (t < 1)
        return 0.5f * std::pow(t, rate);
    return 1 - 0.5f * std::pow(2 - t, rate);
}

float sineIn(float t)
{
    return 1 - std::cos(t * kPi / 2);
}

float sineOut(float t)
{
    return std::sin(t * kPi / 2);
}

float sineInOut(float t)
{
    return -0.5f * (std::cos(kPi * t) - 1);
}

float exponentialIn(float t)
{
    // The power alone would give 2^-10, about 0.001, at t = 0, so the start is pinned to exactly
    // 0.
    return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1));
}

float exponentialOut(float t)
{
    return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
}

float exponentialInOut(float t)
{
    // Both ends are pinned because the halves below miss 0 and 1 by about 0.0005.
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    t *= 2;
    if (t < 1)
        return 0.5f * std::pow(2.0f, 10 * (t - 1));
    return 0.5f * (2 - std::pow(2.0f, -10 * (t - 1)));
}

float backIn(float t)
{
    // Negative until t is about 0.63, with its lowest point near -0.1 at t = 0.42.
    return t * t * ((kOvershoot + 1) * t - kOvershoot);
}

float backOut(float t)
{
    // Shifting t to the range -1 to 0 makes this 1 - backIn(1 - t), so the overshoot past 1 comes
    // near the end.
    t -= 1;
    return t * t * ((kOvershoot + 1) * t + kOvershoot) + 1;
}

float backInOut(float t)
{
    // Each half is scaled by 0.5, which would halve the overshoot too; the larger factor brings it
    // back to about 10%.
    const float s = kOvershoot * 1.525f;
    t *= 2;
    if (t < 1)
        return 0.5f * (t * t * ((s + 1) * t - s));
    t -= 2;
    return 0.5f * (t * t * ((s + 1) * t + s) + 2);
}

float elasticIn(float t, float period)
{
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    // A quarter period of shift puts the sine at -1 when the shifted t is 0, so the curve arrives
    // at 1 whatever the period.
    float s = period / 4;
    t -= 1;
    return -std::pow(2.0f, 10 * t) * std::sin((t - s) * 2 * kPi / period);
}

float elasticOut(float t, float period)
{
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    float s = period / 4;
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * 2 * kPi / period) + 1;
}

float elasticInOut(float t, float period)
{
    if (t <= 0 || t >= 1)
        return t <= 0 ? 0 : 1;
    float s = period / 4;
    // t now runs from -1 to 1: the swing grows up to the middle and decays after it, and both
    // branches give 0.5 at t = 0.
    t = t * 2 - 1;
    if (t < 0)
        return -0.5f * std::pow(2.0f, 10 * t) * std::sin((t - s) * 2 * kPi / period);
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * 2 * kPi / period) * 0.5f + 1;
}

// Four arcs of one parabola, 7.5625 being 2.75 squared. The first rises from 0 to 1 at t = 1 /
// 2.75; the others dip to 0.75, 0.9375 and 0.984375 at their centres and are back at 1 where they
// end, so the pieces join without a jump.
float bounceOut(float t)
{
    if (t < 1 / 2.75f)
        return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

float bounceIn(float t)
{
    return 1 - bounceOut(1 - t);
}

float bounceInOut(float t)
{
    // The first half is bounceIn and the second bounceOut, each squeezed to half the time and half
    // the height; t = 0.25 gives about 0.117.
    if (t < 0.5f)
        return (1 - bounceOut(1 - 2 * t)) * 0.5f;
    return bounceOut(2 * t - 1) * 0.5f + 0.5f;
}

} // namespace ease

// ActionEase

bool ActionEase::initWithAction(ActionInterval* action)
{
    // The holds check keeps cycles out: an action that already contains this ease can't become its
    // inner one.
    if (!action || action == this || action->holds(this))
        return false;
    if (!ActionInterval::initWithDuration(action->getDuration()))
        return false;
    // Assigned last, so a refused call leaves the previous inner action in place.
    inner_ = action;
    return true;
}

// Needs a successful init first, since inner_ is used without a null check. The inner action gets
// its target from here and its progress from update.
void ActionEase::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop()
{
    // The inner action has a target only between its start and its stop, so one that was never
    // started, or has already stopped, isn't stopped again.
    if (inner_->getTarget())
        inner_->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t)
{
    // The inner action must cope with progress outside 0 to 1: backIn(0.4), for example, passes it
    // about -0.1.
    inner_->update(ease(t));
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate)
{
    if (!ActionEase::initWithAction(action))
        return false;
    rate_ = rate;
    return true;
}

bool EaseElastic::initWithAction(ActionInterval* action, float period)
{
    if (!ActionEase::initWithAction(action))
        return false;
    // Going through the setter turns a period of 0 or below into 0.3, which keeps the divisor in
    // the elastic curves above 0.
    setPeriod(period);
    return true;
}

namespace {
// The reverse of an ease runs the reversed inner action with the mirrored curve; null when the
// inner action has no reverse.
template <typename T, typename... Args>
ActionInterval* reversedEase(ActionInterval* reversedInner, Args... args)
{
    // The new ease takes its duration from the reversed inner action through its own init.
    return reversedInner ? T::create(reversedInner, args...) : nullptr;
}
} // namespace

// Each macro defines create, reverse and ease for a class declared in the header. reverse passes
// on the current rate_, so a value changed by setRate carries over.
#define QUARNEL_EASE_RATE_IMPL(Name, Reverse, curve)                                               \
    Name* Name::create(ActionInterval* action, float rate)                                        \
    {                                                                                              \
        return createWith<Name>([&](Name* a) { return a->initWithAction(action, rate); });        \
    }                                                                                              \
    ActionInterval* Name::reverse() const { return reversedEase<Reverse>(reversedInner(), rate_); } \
    float Name::ease(float t) const { return curve(t, rate_); }
#define QUARNEL_EASE_PLAIN_IMPL(Name, Reverse, curve)                                              \
    Name* Name::create(ActionInterval* action)                                                    \
    {                                                                                              \
        return createWith<Name>([&](Name* a) { return a->initWithAction(action); });              \
    }                                                                                              \
    ActionInterval* Name::reverse() const { return reversedEase<Reverse>(reversedInner()); }      \
    float Name::ease(float t) const { return curve(t); }
#define QUARNEL_EASE_ELASTIC_IMPL(Name, Reverse, curve)                                            \
    Name* Name::create(ActionInterval* action, float period)                                      \
    {                                                                                              \
        return createWith<Name>([&](Name* a) { return a->initWithAction(action, period); });      \
    }                                                                                              \
    ActionInterval* Name::reverse() const { return reversedEase<Reverse>(reversedInner(), period_); } \
    float Name::ease(float t) const { return curve(t, period_); }

// In and out variants name each other as their reverse. The in-out ones name themselves, because
// those curves are symmetric about the middle: f(t) = 1 - f(1 - t).
QUARNEL_EASE_RATE_IMPL(EaseIn, EaseOut, ease::powerIn)
QUARNEL_EASE_RATE_IMPL(EaseOut, EaseIn, ease::powerOut)
QUARNEL_EASE_RATE_IMPL(EaseInOut, EaseInOut, ease::powerInOut)
QUARNEL_EASE_PLAIN_IMPL(EaseSineIn, EaseSineOut, ease::sineIn)
QUARNEL_EASE_PLAIN_IMPL(EaseSineOut, EaseSineIn, ease::sineOut)
QUARNEL_EASE_PLAIN_IMPL(EaseSineInOut, EaseSineInOut, ease::sineInOut)
QUARNEL_EASE_PLAIN_IMPL(EaseExponentialIn, EaseExponentialOut, ease::exponentialIn)
QUARNEL_EASE_PLAIN_IMPL(EaseExponentialOut, EaseExponentialIn, ease::exponentialOut)
QUARNEL_EASE_PLAIN_IMPL(EaseExponentialInOut, EaseExponentialInOut, ease::exponentialInOut)
QUARNEL_EASE_PLAIN_IMPL(EaseBackIn, EaseBackOut, ease::backIn)
QUARNEL_EASE_PLAIN_IMPL(EaseBackOut, EaseBackIn, ease::backOut)
QUARNEL_EASE_PLAIN_IMPL(EaseBackInOut, EaseBackInOut, ease::backInOut)
QUARNEL_EASE_ELASTIC_IMPL(EaseElasticIn, EaseElasticOut, ease::elasticIn)
QUARNEL_EASE_ELASTIC_IMPL(EaseElasticOut, EaseElasticIn, ease::elasticOut)
QUARNEL_EASE_ELASTIC_IMPL(EaseElasticInOut, EaseElasticInOut, ease::elasticInOut)
QUARNEL_EASE_PLAIN_IMPL(EaseBounceIn, EaseBounceOut, ease::bounceIn)
QUARNEL_EASE_PLAIN_IMPL(EaseBounceOut, EaseBounceIn, ease::bounceOut)
QUARNEL_EASE_PLAIN_IMPL(EaseBounceInOut, EaseBounceInOut, ease::bounceInOut)

} // namespace engine
