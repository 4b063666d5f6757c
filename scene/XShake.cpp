// XShake: random displacement from the C library's process-wide generator.
#include "scene/XShake.h"

#include "engine/actions/ActionSupport.h"
#include "engine/nodes/Node.h"

#include <cstdlib>

namespace {

// A uniform draw in [min, max], both ends included (the conversion of r to float may round up to
// 2^31, which gives exactly max).
float randomBetween(float min, float max)
{
    float u = static_cast<float>(lrand48()) / 2147483648.0f;
    return u * (max - min) + min;
}

} // namespace

XShake* XShake::create(float duration, float strength)
{
    return createWithStrength(duration, strength, strength);
}

XShake* XShake::createWithStrength(float duration, float strengthX, float strengthY)
{
    return engine::createWith<XShake>([&](XShake* a) { return a->initWithDuration(duration, strengthX, strengthY); });
}

XShake::~XShake() = default;

bool XShake::initWithDuration(float duration, float strengthX, float strengthY)
{
    if (!engine::ActionInterval::initWithDuration(duration))
        return false;
    strengthX_ = strengthX;
    strengthY_ = strengthY;
    return true;
}

void XShake::startWithTarget(engine::Object* target)
{
    engine::ActionInterval::startWithTarget(target);
    const engine::Point& position = static_cast<engine::Node*>(target)->getPosition();
    initialX_ = position.x;
    initialY_ = position.y;
}

void XShake::update(float time)
{
    if (!target_)
        return;
    float dx = randomBetween(-strengthX_, strengthX_) * time; // the horizontal draw comes first
    float dy = randomBetween(-strengthY_, strengthY_) * time;
    static_cast<engine::Node*>(target_)->setPosition(engine::Point(initialX_ + dx, initialY_ + dy));
}

void XShake::stop()
{
    if (target_)
        static_cast<engine::Node*>(target_)->setPosition(engine::Point(initialX_, initialY_));
    engine::ActionInterval::stop();
}
