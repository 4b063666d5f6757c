// Eased actions: an interval action that runs another one with its progress bent by an easing
// curve (the inner action gets f(t) for the ease's t). The curves are the usual ones of 2D
// animation: power (rate), sine, exponential, back (overshoot), elastic (period) and bounce, each
// in, out and in-out. Every `create` returns an autoreleased action, null for a null inner action.
// Game thread only.
#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/RefPtr.h"

namespace engine {

// The curves themselves: 0 at t = 0 and 1 at t = 1 (back and elastic leave [0, 1] in between).
namespace ease {
float powerIn(float t, float rate);
float powerOut(float t, float rate);
float powerInOut(float t, float rate);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float elasticInOut(float t, float period);
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
} // namespace ease

// The base: runs the inner action (retained) over its own duration.
class ActionEase : public ActionInterval {
public:
    bool initWithAction(ActionInterval* action);
    void startWithTarget(Object* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return inner_; }
    bool holds(const Action* action) const override
    {
        return inner_ && (inner_.get() == action || inner_->holds(action));
    }

protected:
    // The eased progress; the plain base passes t through.
    virtual float ease(float t) const { return t; }
    ActionInterval* reversedInner() const { return inner_ ? inner_->reverse() : nullptr; }

    RefPtr<ActionInterval> inner_;
};

// Eases with a rate (the power of the curve).
class EaseRateAction : public ActionEase {
public:
    bool initWithAction(ActionInterval* action, float rate);
    float getRate() const { return rate_; }
    void setRate(float rate) { rate_ = rate; }

protected:
    float rate_ = 1;
};

// Elastic eases with a period (0.3 by default; a period of 0 or below takes the default).
class EaseElastic : public ActionEase {
public:
    bool initWithAction(ActionInterval* action, float period);
    float getPeriod() const { return period_; }
    void setPeriod(float period) { period_ = period > 0 ? period : 0.3f; }

protected:
    float period_ = 0.3f;
};

#define QUARNEL_EASE_RATE(Name)                                                                    \
    class Name : public EaseRateAction {                                                           \
    public:                                                                                        \
        static Name* create(ActionInterval* action, float rate);                                  \
        ActionInterval* reverse() const override;                                                 \
                                                                                                   \
    protected:                                                                                     \
        float ease(float t) const override;                                                        \
    };
#define QUARNEL_EASE_PLAIN(Name)                                                                   \
    class Name : public ActionEase {                                                               \
    public:                                                                                        \
        static Name* create(ActionInterval* action);                                              \
        ActionInterval* reverse() const override;                                                 \
                                                                                                   \
    protected:                                                                                     \
        float ease(float t) const override;                                                        \
    };
#define QUARNEL_EASE_ELASTIC(Name)                                                                 \
    class Name : public EaseElastic {                                                              \
    public:                                                                                        \
        static Name* create(ActionInterval* action, float period = 0.3f);                         \
        ActionInterval* reverse() const override;                                                 \
                                                                                                   \
    protected:                                                                                     \
        float ease(float t) const override;                                                        \
    };

QUARNEL_EASE_RATE(EaseIn)
QUARNEL_EASE_RATE(EaseOut)
QUARNEL_EASE_RATE(EaseInOut)
QUARNEL_EASE_PLAIN(EaseSineIn)
QUARNEL_EASE_PLAIN(EaseSineOut)
QUARNEL_EASE_PLAIN(EaseSineInOut)
QUARNEL_EASE_PLAIN(EaseExponentialIn)
QUARNEL_EASE_PLAIN(EaseExponentialOut)
QUARNEL_EASE_PLAIN(EaseExponentialInOut)
QUARNEL_EASE_PLAIN(EaseBackIn)
QUARNEL_EASE_PLAIN(EaseBackOut)
QUARNEL_EASE_PLAIN(EaseBackInOut)
QUARNEL_EASE_ELASTIC(EaseElasticIn)
QUARNEL_EASE_ELASTIC(EaseElasticOut)
QUARNEL_EASE_ELASTIC(EaseElasticInOut)
QUARNEL_EASE_PLAIN(EaseBounceIn)
QUARNEL_EASE_PLAIN(EaseBounceOut)
QUARNEL_EASE_PLAIN(EaseBounceInOut)

#undef QUARNEL_EASE_RATE
#undef QUARNEL_EASE_PLAIN
#undef QUARNEL_EASE_ELASTIC

} // namespace engine
