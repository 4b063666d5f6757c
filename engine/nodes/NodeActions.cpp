// The actions that change a node.
#include "engine/nodes/NodeActions.h"

#include "engine/actions/ActionSupport.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Screen.h"

#include <cmath>

namespace engine {

namespace {

// Node actions run on nodes only: the action manager's target is the node that ran them.
Node* asNode(Object* target)
{
    // The cast is unchecked, so a target that is not a Node must never reach these actions. A null
    // target stays null, and the callers that can meet one test it themselves.
    return static_cast<Node*>(target);
}

// Evaluates one coordinate of a cubic curve from start a through control values b and c to end d.
// The four weights add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, so 0, 0, 100, 100 gives
// 50. At t = 0 the result is a, and at t = 1 it is d with nothing left of the other terms.
float bezierAt(float a, float b, float c, float d, float t)
{
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

} // namespace

// MoveBy, MoveTo

MoveBy* MoveBy::create(float duration, const Point& delta)
{
    // The lambda is the initialiser run on the new action. When it returns false the caller gets
    // null, so each initialiser below reports refused arguments through its result.
    return createWith<MoveBy>([&](MoveBy* a) { return a->initWithDuration(duration, delta); });
}

bool MoveBy::initWithDuration(float duration, const Point& delta)
{
    // The base checks the duration first, so a refused duration leaves the action's own fields
    // untouched. The other timed initialisers follow the same order.
    if (!ActionInterval::initWithDuration(duration))
        return false;
    delta_ = delta;
    return true;
}

void MoveBy::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    // Read at every start and not at creation, so one action can run again and moves on from
    // wherever the node then stands.
    start_ = asNode(target)->getPosition();
}

// Computes the position from start_ each time instead of adding a step to the current one.
// Rounding does not build up, but position changes made by other code during the run are
// overwritten. With a start x of 10 and a delta of 40, t = 0.25 gives 20.
void MoveBy::update(float t)
{
    if (target_)
        asNode(target_)->setPosition(Point(start_.x + delta_.x * t, start_.y + delta_.y * t));
}

// Undoes the offset, not the position: the new action starts from wherever the node is when it
// runs.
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

// Blends between two absolute points, so the distance covered depends on where the node stood at
// the start, while the end does not.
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
    // The parameters are kept apart from endX_ and endY_, which every start works out again. That
    // lets ScaleBy multiply by its own factor on each run without the factor being overwritten.
    paramX_ = scaleX;
    paramY_ = scaleY;
    return true;
}

void ScaleTo::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    startX_ = asNode(target)->getScaleX();
    startY_ = asNode(target)->getScaleY();
    // For a plain ScaleTo the parameters are the end scale itself. ScaleBy replaces both end
    // values right after this method returns.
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

// Relies on ScaleTo::startWithTarget having filled startX_ and startY_, so the base call must come
// first. A factor of 2 on a scale of 1.5 ends at 3; a second run starts at 3 and ends at 6. The
// inherited update() then blends between the two as usual.
void ScaleBy::startWithTarget(Object* target)
{
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * paramX_;
    endY_ = startY_ * paramY_;
}

// The inverse of a factor is its reciprocal, so factors 2 and 0.5 become 0.5 and 2. A factor of 0
// has no reciprocal, and the result is null, which callers must expect.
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
    // fmod keeps the sign and leaves a value between -360 and 360, so a single correction is
    // enough. From 350 to 10 the difference is -340, which becomes +20; from 10 to 350 it is 340,
    // which becomes -20. A half turn of exactly 180 or -180 keeps its direction.
    if (diff > 180)
        diff -= 360;
    else if (diff < -180)
        diff += 360;
    diff_ = diff;
}

// The angles passed through may lie outside the start value's own turn. Going from 350 to 10 with
// diff_ = 20, the run begins at -10, which looks the same as 350, passes 0 at the halfway point
// and ends at 10.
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
    // Not folded into one turn, unlike in RotateTo: 720 makes the node turn round twice, and the
    // sign picks the direction.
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
    // Needed both when the blinking ends normally and when it is cut short, because the updates
    // overwrite the node's visibility.
    originalVisible_ = asNode(target)->isVisible();
}

void Blink::update(float t)
{
    // Without the test for zero the slice would be infinite, and the node would stay hidden until
    // the end.
    if (!target_ || blinks_ == 0)
        return;
    // Each blink is one slice: hidden in its first half, shown in its second.
    float slice = 1.0f / static_cast<float>(blinks_);
    // The position within the current slice. With 2 blinks a slice is 0.5 long: t = 0.1 hides the
    // node, t = 0.3 shows it, and t = 0.6 gives m = 0.1 and hides it again. From t = 1 on the
    // original visibility is used, so a node that was hidden at the start flashes and ends hidden.
    float m = std::fmod(t, slice);
    asNode(target_)->setVisible(t >= 1 ? originalVisible_ : m > slice / 2);
}

void Blink::stop()
{
    // A stop in the hidden half of a blink would otherwise leave the node invisible. It is done
    // ahead of the base stop because it needs target_.
    if (target_)
        asNode(target_)->setVisible(originalVisible_);
    ActionInterval::stop();
}

ActionInterval* Blink::reverse() const
{
    // Blinking has no direction, so the reverse is a fresh copy with the same settings.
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
    // The curve starts at 0 because its points are offsets; start_ is added only afterwards.
    float x = bezierAt(0, config_.controlPoint1.x, config_.controlPoint2.x, config_.endPosition.x, t);
    float y = bezierAt(0, config_.controlPoint1.y, config_.controlPoint2.y, config_.endPosition.y, t);
    asNode(target_)->setPosition(Point(start_.x + x, start_.y + y));
}

ActionInterval* BezierBy::reverse() const
{
    // The same curve walked backwards, as offsets from its end.
    BezierConfig r;
    r.endPosition = Point(-config_.endPosition.x, -config_.endPosition.y);
    // The control points swap places, since the one nearest the end is met first on the way back,
    // and each is shifted to be measured from the old end. An end of (100, 0) with controls (20,
    // 50) and (80, 50) becomes an end of (-100, 0) with controls (-20, 50) and (-80, 50).
    r.controlPoint1 = config_.controlPoint2 + r.endPosition;
    r.controlPoint2 = config_.controlPoint1 + r.endPosition;
    return BezierBy::create(duration_, r);
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config)
{
    return createWith<BezierTo>([&](BezierTo* a) { return a->initWithDuration(duration, config); });
}

// The initialiser and the recording of start_ are inherited from BezierBy. Here start_ is the
// first point of the curve itself and the configured points are absolute, so nothing is added to
// the result.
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
    // There is nothing to set up, so the initialiser just reports success.
    return createWith<Show>([](Show*) { return true; });
}

void Show::update(float t)
{
    if (target_)
        asNode(target_)->setVisible(true);
}

Hide* Hide::create()
{
    return createWith<Hide>([](Hide*) { return true; });
}

void Hide::update(float t)
{
    if (target_)
        asNode(target_)->setVisible(false);
}

Place* Place::create(const Point& position)
{
    return createWith<Place>([&](Place* action) {
        action->initWithPosition(position);
        return true;
    });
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

// The removal is the last thing done here. With cleanup_ set it also stops the target's actions,
// this one among them, so code that needs the target should not be added after it.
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
    return createWith<CallFunc>([&](CallFunc* action) {
        action->initWithTarget(target, selector);
        return true;
    });
}

CallFunc* CallFunc::create(Object* target, SEL_CallFuncN selector)
{
    return createWith<CallFunc>([&](CallFunc* action) {
        action->initWithTarget(target, selector);
        return true;
    });
}

CallFunc* CallFunc::create(std::function<void(Node*)> function)
{
    return createWith<CallFunc>([&](CallFunc* action) {
        // Moved from the parameter of create() through to function_, so the callable is not copied
        // again on the way.
        action->initWithFunction(std::move(function));
        return true;
    });
}

CallFunc* CallFunc::create(int handler)
{
    return createWith<CallFunc>([&](CallFunc* action) {
        action->initWithScriptHandler(handler);
        return true;
    });
}

// Every change of callee goes through here first, so at most one kind of callee is set at a time.
// execute() depends on that, as it takes the first kind it finds. The script handle is released as
// well as forgotten.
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
    // Both selector forms share this pointer and differ only in which selector field is set. With
    // a null target execute() finds no callee and does nothing.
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
    // Setting the handle the action already owns must not go through clearCallee(), which would
    // release that handle just before it was stored again.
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
    // Outside a run target_ is null and so is this pointer; node callbacks and script handlers
    // must be ready for a null node.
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

// FadeTo, FadeIn, FadeOut

namespace {
// Blends one 0 to 255 component and serves both opacity and colours. The clamp comes before the
// narrowing cast, because 300 put into a byte would wrap to 44. Rounding rather than cutting off
// makes 0 to 255 at t = 0.5 give 128 (from 127.5). The ends are floats so that TintBy can pass
// values outside the range.
GLubyte lerpOpacity(float from, float to, float t)
{
    float v = lerp(from, to, t);
    return static_cast<GLubyte>(v <= 0 ? 0 : (v >= 255 ? 255 : std::lround(v)));
}
} // namespace

FadeTo* FadeTo::create(float duration, GLubyte opacity)
{
    return createWith<FadeTo>([&](FadeTo* a) { return a->initWithDuration(duration, opacity); });
}

bool FadeTo::initWithDuration(float duration, GLubyte opacity)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    to_ = opacity;
    return true;
}

void FadeTo::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    // The fade begins at the opacity the node has now, so there is no jump at the start. FadeIn
    // and FadeOut do not do this.
    from_ = asNode(target)->getOpacity();
}

void FadeTo::update(float t)
{
    if (target_)
        asNode(target_)->setOpacity(lerpOpacity(from_, to_, t));
}

FadeIn* FadeIn::create(float duration)
{
    return createWith<FadeIn>([&](FadeIn* a) { return a->initWithDuration(duration); });
}

// Runs from 0 whatever opacity the node had, so a half transparent node first drops to fully
// transparent. Use FadeTo to continue from the current value.
void FadeIn::update(float t)
{
    if (target_)
        asNode(target_)->setOpacity(lerpOpacity(0, 255, t));
}

ActionInterval* FadeIn::reverse() const
{
    return FadeOut::create(duration_);
}

FadeOut* FadeOut::create(float duration)
{
    return createWith<FadeOut>([&](FadeOut* a) { return a->initWithDuration(duration); });
}

// Begins at 255 in the same way, so a node that is already faint first becomes opaque.
void FadeOut::update(float t)
{
    if (target_)
        asNode(target_)->setOpacity(lerpOpacity(255, 0, t));
}

ActionInterval* FadeOut::reverse() const
{
    return FadeIn::create(duration_);
}

// TintTo, TintBy

TintTo* TintTo::create(float duration, GLubyte red, GLubyte green, GLubyte blue)
{
    return createWith<TintTo>([&](TintTo* a) { return a->initWithDuration(duration, red, green, blue); });
}

bool TintTo::initWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    to_ = Color3B(red, green, blue);
    return true;
}

void TintTo::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    from_ = asNode(target)->getColor();
}

// Each component is blended and rounded on its own.
void TintTo::update(float t)
{
    if (target_)
        asNode(target_)->setColor(Color3B(lerpOpacity(from_.r, to_.r, t), lerpOpacity(from_.g, to_.g, t),
                                          lerpOpacity(from_.b, to_.b, t)));
}

TintBy* TintBy::create(float duration, short deltaRed, short deltaGreen, short deltaBlue)
{
    return createWith<TintBy>(
        [&](TintBy* a) { return a->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue); });
}

bool TintBy::initWithDuration(float duration, short deltaRed, short deltaGreen, short deltaBlue)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    deltaR_ = deltaRed;
    deltaG_ = deltaGreen;
    deltaB_ = deltaBlue;
    return true;
}

void TintBy::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    const Color3B& c = asNode(target)->getColor();
    // Copied into signed shorts, so that adding a negative amount can go below 0 without wrapping.
    fromR_ = c.r;
    fromG_ = c.g;
    fromB_ = c.b;
}

// The sum is left unclamped as the end of the blend, and only the blended value is clamped. Red
// 200 with +100 reaches 250 at t = 0.5, hits 255 soon after and stays there to the end.
void TintBy::update(float t)
{
    if (target_)
        asNode(target_)->setColor(Color3B(lerpOpacity(fromR_, fromR_ + deltaR_, t),
                                          lerpOpacity(fromG_, fromG_ + deltaG_, t),
                                          lerpOpacity(fromB_, fromB_ + deltaB_, t)));
}

// Negates the amounts and knows nothing of any clamping: 200 with +100 ends at 255, and the
// reverse then takes it to 155.
ActionInterval* TintBy::reverse() const
{
    return TintBy::create(duration_, static_cast<short>(-deltaR_), static_cast<short>(-deltaG_),
                          static_cast<short>(-deltaB_));
}

// ToggleVisibility, FlipX, FlipY

ToggleVisibility* ToggleVisibility::create()
{
    return createWith<ToggleVisibility>([](ToggleVisibility*) { return true; });
}

// Flips the state found at the time of the call, so a second update would undo the first.
void ToggleVisibility::update(float t)
{
    if (target_)
        asNode(target_)->setVisible(!asNode(target_)->isVisible());
}

FlipX* FlipX::create(bool flip)
{
    return createWith<FlipX>([&](FlipX* a) { return a->initWithFlipX(flip); });
}

bool FlipX::initWithFlipX(bool flip)
{
    flip_ = flip;
    return true;
}

void FlipX::update(float t)
{
    // The cast gives null both for a missing target and for a node that is not a sprite, so no
    // separate target check is needed.
    if (auto* sprite = dynamic_cast<Sprite*>(target_))
        sprite->setFlipX(flip_);
}

FlipY* FlipY::create(bool flip)
{
    return createWith<FlipY>([&](FlipY* a) { return a->initWithFlipY(flip); });
}

bool FlipY::initWithFlipY(bool flip)
{
    flip_ = flip;
    return true;
}

void FlipY::update(float t)
{
    if (auto* sprite = dynamic_cast<Sprite*>(target_))
        sprite->setFlipY(flip_);
}

// Follow

Follow* Follow::create(Node* followed)
{
    // An empty rectangle stands for no boundary.
    return create(followed, Rect());
}

Follow* Follow::create(Node* followed, const Rect& boundary)
{
    return createWith<Follow>([&](Follow* a) { return a->initWithTarget(followed, boundary); });
}

bool Follow::initWithTarget(Node* followed, const Rect& boundary)
{
    if (!followed)
        return false;
    followed_ = followed;
    boundarySet_ = boundary.size.width > 0 && boundary.size.height > 0;
    boundaryFullyCovered_ = false;
    // The window size is read once here; a later change of size takes effect only after another
    // initialisation.
    Size win = screen::winSize();
    halfScreen_ = Point(win.width / 2, win.height / 2);
    if (boundarySet_) {
        // The target's position that puts each edge of the boundary at the window's edge.
        leftBoundary_ = -(boundary.origin.x + boundary.size.width - win.width);
        // Example with a window 480 wide and a boundary from x = 0 to 1000: left is -520 and right
        // is 0, so the target may slide between those two. If the boundary is only 400 wide, left
        // is 80 and right is 0. The limits have crossed, so both become 40, which centres the
        // boundary. After this step left never exceeds right, nor bottom top, and the clamping in
        // step() needs that.
        rightBoundary_ = -boundary.origin.x;
        topBoundary_ = -boundary.origin.y;
        bottomBoundary_ = -(boundary.origin.y + boundary.size.height - win.height);
        if (rightBoundary_ < leftBoundary_)
            rightBoundary_ = leftBoundary_ = (leftBoundary_ + rightBoundary_) / 2;
        if (topBoundary_ < bottomBoundary_)
            topBoundary_ = bottomBoundary_ = (topBoundary_ + bottomBoundary_) / 2;
        // Set when neither axis has any room to move; step() then leaves the target where it is.
        boundaryFullyCovered_ = topBoundary_ == bottomBoundary_ && leftBoundary_ == rightBoundary_;
    }
    return true;
}

// Tied to the followed node, not to time: once that node is no longer running, the action reports
// that it is finished.
bool Follow::isDone() const
{
    return !followed_ || !followed_->isRunning();
}

void Follow::step(float dt)
{
    if (!target_ || !followed_)
        return;
    // Moves the target the opposite way to the followed node, using that node's position as it
    // stands, without converting between spaces. In a window 480 wide, a followed x of 700 asks
    // for -460. With limits of -520 and 0, an x of 900 asks for -660 and is held at -520.
    Point wanted = halfScreen_ - followed_->getPosition();
    if (boundarySet_) {
        if (boundaryFullyCovered_)
            return;
        wanted.x = std::min(std::max(wanted.x, leftBoundary_), rightBoundary_);
        wanted.y = std::min(std::max(wanted.y, bottomBoundary_), topBoundary_);
    }
    asNode(target_)->setPosition(wanted);
}

void Follow::stop()
{
    Action::stop();
}

// Animate

Animate* Animate::create(Animation* animation)
{
    return createWith<Animate>([&](Animate* a) { return a->initWithAnimation(animation); });
}

Animate::Animate() = default;
Animate::~Animate() = default;

bool Animate::initWithAnimation(Animation* animation)
{
    if (!animation || !animation->getFrames() || animation->getFrames()->count() == 0)
        return false;
    float pass = animation->getDuration();
    // Written as a negation so that a duration that is not a number is refused too.
    if (!(pass > 0))
        return false;
    // The action spans all repetitions: a pass of 0.5 seconds with 4 loops lasts 2 seconds.
    // update() divides the progress back into passes.
    float duration = pass * static_cast<float>(animation->getLoops());
    if (!ActionInterval::initWithDuration(duration))
        return false;
    setAnimation(animation);
    frameHandlers_.clear();
    nextFrame_ = 0;
    executedLoops_ = 0;
    return true;
}

// Works out when each frame starts within one pass. Delays of 1, 2 and 1 units give starts of 0,
// 0.25 and 0.75. It leaves the duration, the frame handlers and the current frame position alone;
// initWithAnimation() sets those.
void Animate::setAnimation(Animation* animation)
{
    if (!animation)
        return;
    animation_ = animation;
    splitTimes_.clear();
    Array* frames = animation->getFrames();
    float total = animation->getTotalDelayUnits();
    float units = 0;
    for (unsigned i = 0; frames && i < frames->count(); ++i) {
        // One entry is added for every element, even one that is not an AnimationFrame, so that
        // indexes here match indexes in the frame array.
        splitTimes_.push_back(total > 0 ? units / total : 0);
        if (auto* frame = dynamic_cast<AnimationFrame*>(frames->objectAtIndex(i)))
            units += frame->getDelayUnits();
    }
}

void Animate::registerScriptHandlerOnFrame(int frameIndex, int handler)
{
    // Wrapped before any check, so that the handle has an owner on every way out.
    ScriptCallback callback(handler);
    if (!callback || frameHandlers_.count(frameIndex))
        return; // the first handler of an index stays; the new handle is released
    frameHandlers_.emplace(frameIndex, std::move(callback));
}

void Animate::unregisterScriptHandlerOnFrame(int frameIndex)
{
    frameHandlers_.erase(frameIndex);
}

void Animate::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    nextFrame_ = 0;
    executedLoops_ = 0;
    // Cleared first, so a frame remembered from an earlier run cannot be restored when this run
    // does not ask for it.
    originalFrame_ = nullptr;
    if (animation_ && animation_->getRestoreOriginalFrame())
        if (auto* sprite = dynamic_cast<Sprite*>(target))
            originalFrame_ = sprite->displayFrame();
}

// The picture changes first, then the observer and the script handler are told, so both see the
// new frame. They are told even if the target is not a sprite or the frame has no picture.
void Animate::showFrame(unsigned index)
{
    auto* sprite = dynamic_cast<Sprite*>(target_);
    auto* frame = dynamic_cast<AnimationFrame*>(animation_->getFrames()->objectAtIndex(index));
    if (sprite && frame && frame->getSpriteFrame())
        sprite->setDisplayFrame(frame->getSpriteFrame());
    if (frameObserver_)
        frameObserver_(static_cast<int>(index));
    // Looked up after the observer has run, so handlers it added or removed are taken into
    // account.
    auto it = frameHandlers_.find(static_cast<int>(index));
    if (it != frameHandlers_.end()) {
        RefPtr<Animate> hold(this); // the handler may stop this action and drop the last reference
        it->second.call();
    }
}

// With starts of 0, 0.25 and 0.75, a first call with t = 0.5 shows frames 0 and 1, and a later
// call with 0.8 shows only frame 2. target_ is tested on every turn because a callback may end the
// run.
void Animate::showFramesUpTo(float t)
{
    // Frames are shown in order; a long frame that passes several shows each of them.
    while (target_ && nextFrame_ < splitTimes_.size() && splitTimes_[nextFrame_] <= t) {
        // Advanced before the frame is shown, so a callback that leads back here does not show the
        // same frame again.
        unsigned index = nextFrame_++;
        showFrame(index);
    }
}

// Splits the overall progress into a pass number and a position within that pass. executedLoops_
// holds the pass being shown and nextFrame_ the next frame in it, so they must change together.
void Animate::update(float t)
{
    if (!target_ || !animation_)
        return;
    unsigned loops = animation_->getLoops();
    if (loops == 0)
        return;
    if (t >= 1) {
        // The end: the last pass is finished to its last frame (no extra first frame of a pass that
        // does not exist).
        if (executedLoops_ < loops - 1) {
            // With 3 loops and a jump from the first pass straight to the end, the rest of the
            // first pass is shown here and then the last pass in full; the middle one is skipped.
            // Further updates at the end show nothing, as nextFrame_ is already past the last
            // frame.
            showFramesUpTo(1);
            executedLoops_ = loops - 1;
            nextFrame_ = 0;
        }
        showFramesUpTo(1);
        return;
    }
    // With 3 loops, t = 0.5 gives 1.5: the pass with number 1, half way through.
    float passes = t * static_cast<float>(loops);
    float whole = std::floor(passes);
    unsigned loopNumber = static_cast<unsigned>(whole);
    if (loopNumber > executedLoops_) {
        // A new pass began: the old one's remaining frames are shown first (their handlers run in
        // every pass), then the frame position starts again at 0. Passes skipped whole by one long
        // step are not replayed.
        showFramesUpTo(1);
        // A callback in the frames just shown may have ended the run, and then no new pass may
        // begin.
        if (!target_)
            return;
        executedLoops_ = loopNumber;
        nextFrame_ = 0;
    }
    showFramesUpTo(passes - whole);
}

void Animate::stop()
{
    // Only set when the animation asks for it and the target is a sprite. The frame is put back
    // before the base stop because that needs target_.
    if (originalFrame_ && target_)
        if (auto* sprite = dynamic_cast<Sprite*>(target_))
            sprite->setDisplayFrame(originalFrame_);
    originalFrame_ = nullptr;
    ActionInterval::stop();
}

ActionInterval* Animate::reverse() const
{
    if (!animation_)
        return nullptr;
    Array* frames = animation_->getFrames();
    Array* reversed = Array::createWithCapacity(frames->count());
    // The same frame objects are used in the opposite order, so each keeps its own delay. Handlers
    // and the observer belong to this action and are not carried over to the reversed one.
    for (unsigned i = frames->count(); i > 0; --i)
        reversed->addObject(frames->objectAtIndex(i - 1));
    Animation* animation = Animation::create(reversed, animation_->getDelayPerUnit(), animation_->getLoops());
    if (!animation)
        return nullptr;
    animation->setRestoreOriginalFrame(animation_->getRestoreOriginalFrame());
    return Animate::create(animation);
}

// ProgressTo, ProgressFromTo

ProgressTo* ProgressTo::create(float duration, float percent)
{
    return createWith<ProgressTo>([&](ProgressTo* a) { return a->initWithDuration(duration, percent); });
}

bool ProgressTo::initWithDuration(float duration, float percent)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    to_ = percent;
    return true;
}

void ProgressTo::startWithTarget(Object* target)
{
    ActionInterval::startWithTarget(target);
    auto* timer = dynamic_cast<ProgressTimer*>(target);
    // A target that is not a progress timer counts as 0; update() then does nothing on it.
    from_ = timer ? timer->getPercentage() : 0;
    // A full timer that is asked to fill again starts from empty.
    if (from_ == 100)
        from_ = 0;
}

void ProgressTo::update(float t)
{
    if (auto* timer = dynamic_cast<ProgressTimer*>(target_))
        timer->setPercentage(lerp(from_, to_, t));
}

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage)
{
    return createWith<ProgressFromTo>(
        [&](ProgressFromTo* a) { return a->initWithDuration(duration, fromPercentage, toPercentage); });
}

// Both ends are fixed here and nothing is read from the timer at the start, so every run covers
// the same range, and reverse() only has to swap the two.
bool ProgressFromTo::initWithDuration(float duration, float fromPercentage, float toPercentage)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    from_ = fromPercentage;
    to_ = toPercentage;
    return true;
}

void ProgressFromTo::update(float t)
{
    if (auto* timer = dynamic_cast<ProgressTimer*>(target_))
        timer->setPercentage(lerp(from_, to_, t));
}

ActionInterval* ProgressFromTo::reverse() const
{
    return ProgressFromTo::create(duration_, to_, from_);
}

} // namespace engine
