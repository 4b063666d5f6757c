// The actions that change a node.
#include "engine/nodes/NodeActions.h"

#include "engine/actions/ActionSupport.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"

#include <cmath>

namespace engine {

namespace {

// Node actions run on nodes only: the action manager's target is the node that ran them.
Node* asNode(Object* target)
{
    return static_cast<Node*>(target);
}

float bezierAt(float a, float b, float c, float d, float t)
{
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

} // namespace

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

void MoveBy::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    start_ = asNode(target)->getPosition();
}

void MoveBy::update(float t)
{
    if (target_)
        asNode(target_)->setPosition(Point(start_.x + delta_.x * t, start_.y + delta_.y * t));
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

void MoveTo::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    start_ = asNode(target)->getPosition();
}

void MoveTo::update(float t)
{
    if (target_)
        asNode(target_)->setPosition(Point(lerp(start_.x, end_.x, t), lerp(start_.y, end_.y, t)));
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

void ScaleTo::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    startX_ = asNode(target)->getScaleX();
    startY_ = asNode(target)->getScaleY();
    endX_ = paramX_;
    endY_ = paramY_;
}

void ScaleTo::update(float t)
{
    if (!target_)
        return;
    asNode(target_)->setScaleX(lerp(startX_, endX_, t));
    asNode(target_)->setScaleY(lerp(startY_, endY_, t));
}

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY)
{
    return createWith<ScaleBy>([&](ScaleBy* a) { return a->initWithDuration(duration, scaleX, scaleY); });
}

void ScaleBy::startWithTarget(Object* target)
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

void RotateTo::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    // The turn that takes the start angle onto the end angle, folded into [-180, 180].
    float diff = std::fmod(end_ - asNode(target)->getRotation(), 360.0f);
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
        asNode(target_)->setRotation(end_ - diff_ * (1 - t));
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

void RotateBy::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    start_ = asNode(target)->getRotation();
}

void RotateBy::update(float t)
{
    if (target_)
        asNode(target_)->setRotation(start_ + angle_ * t);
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

void Blink::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    originalVisible_ = asNode(target)->isVisible();
}

void Blink::update(float t)
{
    if (!target_ || blinks_ == 0)
        return;
    // Each blink is one slice: hidden in its first half, shown in its second.
    float slice = 1.0f / static_cast<float>(blinks_);
    float m = std::fmod(t, slice);
    asNode(target_)->setVisible(t >= 1 ? originalVisible_ : m > slice / 2);
}

void Blink::stop()
{
    if (target_)
        asNode(target_)->setVisible(originalVisible_);
    ActionInterval::stop();
}

ActionInterval* Blink::reverse() const
{
    return Blink::create(duration_, blinks_);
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

void BezierBy::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    start_ = asNode(target)->getPosition();
}

void BezierBy::update(float t)
{
    if (!target_)
        return;
    float x = bezierAt(0, config_.controlPoint1.x, config_.controlPoint2.x, config_.endPosition.x, t);
    float y = bezierAt(0, config_.controlPoint1.y, config_.controlPoint2.y, config_.endPosition.y, t);
    asNode(target_)->setPosition(Point(start_.x + x, start_.y + y));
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
    asNode(target_)->setPosition(Point(x, y));
}

Show* Show::create()
{
    return autoreleased(new Show());
}

void Show::update(float t)
{
    if (target_)
        asNode(target_)->setVisible(true);
}

Hide* Hide::create()
{
    return autoreleased(new Hide());
}

void Hide::update(float t)
{
    if (target_)
        asNode(target_)->setVisible(false);
}

Place* Place::create(const Point& position)
{
    auto* action = new Place();
    action->initWithPosition(position);
    return autoreleased(action);
}

bool Place::initWithPosition(const Point& position)
{
    position_ = position;
    return true;
}

void Place::update(float t)
{
    if (target_)
        asNode(target_)->setPosition(position_);
}

RemoveSelf* RemoveSelf::create(bool cleanup)
{
    return createAutoreleased<RemoveSelf>(cleanup);
}

bool RemoveSelf::init(bool cleanup)
{
    cleanup_ = cleanup;
    return true;
}

void RemoveSelf::update(float t)
{
    if (target_)
        asNode(target_)->removeFromParentAndCleanup(cleanup_);
}

CallFunc::~CallFunc()
{
    unregisterScriptHandler();
}

CallFunc* CallFunc::create(Object* target, SEL_CallFunc selector)
{
    auto* action = new CallFunc();
    action->initWithTarget(target, selector);
    return autoreleased(action);
}

CallFunc* CallFunc::create(Object* target, SEL_CallFuncN selector)
{
    auto* action = new CallFunc();
    action->initWithTarget(target, selector);
    return autoreleased(action);
}

CallFunc* CallFunc::create(std::function<void(Node*)> function)
{
    auto* action = new CallFunc();
    action->initWithFunction(std::move(function));
    return autoreleased(action);
}

CallFunc* CallFunc::create(int handler)
{
    auto* action = new CallFunc();
    action->initWithScriptHandler(handler);
    return autoreleased(action);
}

void CallFunc::clearCallee()
{
    unregisterScriptHandler();
    selectorTarget_ = nullptr;
    selector_ = nullptr;
    selectorN_ = nullptr;
    function_ = nullptr;
}

bool CallFunc::initWithTarget(Object* target, SEL_CallFunc selector)
{
    clearCallee();
    selectorTarget_ = target;
    selector_ = selector;
    return true;
}

bool CallFunc::initWithTarget(Object* target, SEL_CallFuncN selector)
{
    clearCallee();
    selectorTarget_ = target;
    selectorN_ = selector;
    return true;
}

bool CallFunc::initWithFunction(std::function<void(Node*)> function)
{
    clearCallee();
    function_ = std::move(function);
    return true;
}

bool CallFunc::initWithScriptHandler(int handler)
{
    if (handler == scriptHandler_.handle())
        return true;
    clearCallee();
    scriptHandler_.reset(handler);
    return true;
}

void CallFunc::unregisterScriptHandler()
{
    scriptHandler_.reset();
}

void CallFunc::update(float t)
{
    execute();
}

void CallFunc::execute()
{
    // Held for the call: the callee may stop the action or drop the last reference to it.
    RefPtr<CallFunc> hold(this);
    Node* target = asNode(target_);
    if (selectorTarget_ && selector_) {
        (selectorTarget_->*selector_)();
    } else if (selectorTarget_ && selectorN_) {
        (selectorTarget_->*selectorN_)(target);
    } else if (function_) {
        std::function<void(Node*)> function = function_; // the call may re-initialise this action
        function(target);
    } else if (scriptHandler_) {
        scriptHandler_.call({ScriptArg::object(target, "Node")});
    }
}

} // namespace engine
