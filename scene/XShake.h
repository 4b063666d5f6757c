// XShake: an interval action that shakes a node around the position it had when the action started
// and puts it back when the action stops (at its end or when removed early). Each frame the node
// is placed at a fresh random offset within ±strength × progress on each axis, so the shake grows
// from nothing to the full strength. Game thread only.
#pragma once

#include "engine/actions/ActionInterval.h"

class XShake : public engine::ActionInterval {
public:
    // createWithStrength(duration, strength, strength).
    static XShake* create(float duration, float strength);
    // An autoreleased shake, or null (nothing left allocated) when the duration is refused.
    static XShake* createWithStrength(float duration, float strengthX, float strengthY);
    XShake() = default;
    ~XShake() override;

    // False, with the strengths untouched, when the interval action refuses the duration.
    bool initWithDuration(float duration, float strengthX, float strengthY);

    void update(float time) override;
    void startWithTarget(engine::Object* target) override;
    void stop() override;

    float getStrengthX() const { return strengthX_; }
    float getStrengthY() const { return strengthY_; }

private:
    float initialX_ = 0;
    float initialY_ = 0;
    float strengthX_ = 0;
    float strengthY_ = 0;
};
