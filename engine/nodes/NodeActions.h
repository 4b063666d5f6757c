// The actions that change a node: moves, scales, rotations, blinking, curves, showing and hiding,
// placing, removal and calls. They run on nodes only (Node::runAction); every `create` returns an
// autoreleased action (null when the arguments are refused). Game thread only.
#pragma once

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"
#include "engine/render/RenderTypes.h"

#include <functional>
#include <map>

namespace engine {

class Animation;
class Node;
class ProgressTimer;
class SpriteFrame;

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Point& delta);
    bool initWithDuration(float duration, const Point& delta);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    ActionInterval* reverse() const override;
    const Point& getDelta() const { return delta_; }

protected:
    Point delta_;
    Point start_;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Point& position);
    bool initWithDuration(float duration, const Point& position);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    const Point& getEndPosition() const { return end_; }

protected:
    Point end_;
    Point start_;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool initWithDuration(float duration, float scale);
    bool initWithDuration(float duration, float scaleX, float scaleY);
    void startWithTarget(Object* target) override;
    void update(float t) override;

protected:
    float paramX_ = 1, paramY_ = 1; // the scale reached (ScaleTo) or the factor applied (ScaleBy)
    float startX_ = 1, startY_ = 1;
    float endX_ = 1, endY_ = 1;
};

// Multiplies the target's scale; initialised through the inherited ScaleTo initialisers.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Object* target) override;
    ActionInterval* reverse() const override;
};

// Turns the shorter way to the angle (degrees, clockwise) and ends on exactly that value.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float angle);
    bool initWithDuration(float duration, float angle);
    void startWithTarget(Object* target) override;
    void update(float t) override;

protected:
    float end_ = 0;
    float diff_ = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float angle);
    bool initWithDuration(float duration, float angle);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    ActionInterval* reverse() const override;

protected:
    float angle_ = 0;
    float start_ = 0;
};

// Toggles the target's visibility `blinks` times; stop() restores the visibility it had at the start.
// Zero blinks leave the target as it is.
class Blink : public ActionInterval {
public:
    static Blink* create(float duration, unsigned blinks);
    bool initWithDuration(float duration, unsigned blinks);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;

protected:
    unsigned blinks_ = 0;
    bool originalVisible_ = true;
};

// A cubic Bézier curve: the end position first, then the two control points.
struct BezierConfig {
    Point endPosition;
    Point controlPoint1;
    Point controlPoint2;
};

// Moves along a curve whose points are offsets from the target's position at the start.
class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float duration, const BezierConfig& config);
    bool initWithDuration(float duration, const BezierConfig& config);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    ActionInterval* reverse() const override;
    const BezierConfig& getConfig() const { return config_; }

protected:
    BezierConfig config_;
    Point start_;
};

// Moves along a curve given in the target's parent space; it ends on exactly the end position.
class BezierTo : public BezierBy {
public:
    static BezierTo* create(float duration, const BezierConfig& config);
    void update(float t) override;
    ActionInterval* reverse() const override { return nullptr; }
};

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
};
class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
};
class Place : public ActionInstant {
public:
    static Place* create(const Point& position);
    bool initWithPosition(const Point& position);
    void update(float t) override;

private:
    Point position_;
};
// Removes its target from the target's parent (stopping the target's timers and actions too when
// `cleanup` is set).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    bool init(bool cleanup);
    void update(float t) override;

private:
    bool cleanup_ = true;
};

using SEL_CallFunc = void (Object::*)();
using SEL_CallFuncN = void (Object::*)(Node*);
#define callfunc_selector(method) static_cast<engine::SEL_CallFunc>(&method)
#define callfuncN_selector(method) static_cast<engine::SEL_CallFuncN>(&method)

// Calls a function when it runs: a native selector on an object (not retained: the object must
// outlive every run; usually it is the node the action runs on, which the action manager keeps
// alive), a native function, or a Lua function (a callback handle that the action owns and removes
// when it is replaced or the action dies). The node forms and the Lua function get the target node.
class CallFunc : public ActionInstant {
public:
    ~CallFunc() override;
    static CallFunc* create(Object* target, SEL_CallFunc selector);
    static CallFunc* create(Object* target, SEL_CallFuncN selector);
    static CallFunc* create(std::function<void(Node*)> function);
    // Takes over the callback handle (also when the handle is 0 and nothing is created).
    static CallFunc* create(int handler);

    bool initWithTarget(Object* target, SEL_CallFunc selector);
    bool initWithTarget(Object* target, SEL_CallFuncN selector);
    bool initWithFunction(std::function<void(Node*)> function);
    // Replaces whatever the action called before; the action owns the handle from now on.
    bool initWithScriptHandler(int handler);
    void registerScriptHandler(int handler) { initWithScriptHandler(handler); }
    void unregisterScriptHandler();
    int getScriptHandler() const { return scriptHandler_.handle(); }

    void update(float t) override;
    // Makes the call now (on the current target, null outside a run).
    void execute();

private:
    void clearCallee();

    Object* selectorTarget_ = nullptr;
    SEL_CallFunc selector_ = nullptr;
    SEL_CallFuncN selectorN_ = nullptr;
    std::function<void(Node*)> function_;
    ScriptCallback scriptHandler_;
};

// Fades the target's opacity (Node::setOpacity) to a value; FadeIn goes to 255, FadeOut to 0.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, GLubyte opacity);
    bool initWithDuration(float duration, GLubyte opacity);
    void startWithTarget(Object* target) override;
    void update(float t) override;

protected:
    GLubyte to_ = 255;
    GLubyte from_ = 255;
};

class FadeIn : public ActionInterval {
public:
    static FadeIn* create(float duration);
    void update(float t) override;
    ActionInterval* reverse() const override;
};

class FadeOut : public ActionInterval {
public:
    static FadeOut* create(float duration);
    void update(float t) override;
    ActionInterval* reverse() const override;
};

// Tints the target's colour (Node::setColor) to a colour.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, GLubyte red, GLubyte green, GLubyte blue);
    bool initWithDuration(float duration, GLubyte red, GLubyte green, GLubyte blue);
    void startWithTarget(Object* target) override;
    void update(float t) override;

protected:
    Color3B to_;
    Color3B from_;
};

// Adds signed amounts to the target's colour components (each result clamped to 0..255).
class TintBy : public ActionInterval {
public:
    static TintBy* create(float duration, short deltaRed, short deltaGreen, short deltaBlue);
    bool initWithDuration(float duration, short deltaRed, short deltaGreen, short deltaBlue);
    void startWithTarget(Object* target) override;
    void update(float t) override;
    ActionInterval* reverse() const override;

protected:
    short deltaR_ = 0, deltaG_ = 0, deltaB_ = 0;
    short fromR_ = 0, fromG_ = 0, fromB_ = 0;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    void update(float t) override;
};

// Flip a sprite target (other nodes are left alone).
class FlipX : public ActionInstant {
public:
    static FlipX* create(bool flip);
    bool initWithFlipX(bool flip);
    void update(float t) override;

private:
    bool flip_ = false;
};
class FlipY : public ActionInstant {
public:
    static FlipY* create(bool flip);
    bool initWithFlipY(bool flip);
    void update(float t) override;

private:
    bool flip_ = false;
};

// Keeps a node (usually a layer) positioned so that the followed node stays in the middle of the
// window, and, with a boundary rectangle (in the target's parent space, non-empty), never shows
// what lies outside it. Never done; it stops when removed or when the followed node has left the
// tree. The followed node is retained.
class Follow : public Action {
public:
    static Follow* create(Node* followed);
    static Follow* create(Node* followed, const Rect& boundary);
    bool initWithTarget(Node* followed, const Rect& boundary);

    bool isDone() const override;
    void step(float dt) override;
    void stop() override;
    bool isBoundarySet() const { return boundarySet_; }

private:
    RefPtr<Node> followed_;
    bool boundarySet_ = false;
    bool boundaryFullyCovered_ = false;
    Point halfScreen_;
    float leftBoundary_ = 0, rightBoundary_ = 0, topBoundary_ = 0, bottomBoundary_ = 0;
};

// Plays an animation on a sprite target: each frame is shown when its time comes, in every
// repetition of the animation's loop count. Lua handlers can be attached to frames by 0-based index:
// a handler runs every time its frame is shown (each repetition included). Re-initialising with an
// animation clears the handlers. The animation is retained; the action owns the handlers' handles.
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    Animate();
    ~Animate() override;
    // False for a null animation or one without time (no frames, or a delay of 0 or below).
    bool initWithAnimation(Animation* animation);
    Animation* getAnimation() const { return animation_; }
    void setAnimation(Animation* animation);

    // A second registration for an index that has one keeps the first (and releases the new handle).
    void registerScriptHandlerOnFrame(int frameIndex, int handler);
    void unregisterScriptHandlerOnFrame(int frameIndex);
    bool hasScriptHandlerOnFrame(int frameIndex) const { return frameHandlers_.count(frameIndex) != 0; }
    // A native observer of the frames shown (index, repetition), for native callers.
    void setFrameObserver(std::function<void(int frameIndex)> observer) { frameObserver_ = std::move(observer); }

    void startWithTarget(Object* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;

private:
    void showFrame(unsigned index);
    // Shows the frames of the current pass up to (and including) progress `t` of the pass.
    void showFramesUpTo(float t);

    RefPtr<Animation> animation_;
    std::vector<float> splitTimes_; // start of each frame as a fraction of one pass
    std::map<int, ScriptCallback> frameHandlers_;
    std::function<void(int)> frameObserver_;
    RefPtr<SpriteFrame> originalFrame_;
    unsigned nextFrame_ = 0;
    unsigned executedLoops_ = 0;
};

// Moves a progress timer's percentage (0 to 100) from a value (the timer's own at the start, for
// ProgressTo) to another.
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);
    bool initWithDuration(float duration, float percent);
    void startWithTarget(Object* target) override;
    void update(float t) override;

protected:
    float to_ = 0;
    float from_ = 0;
};

class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);
    bool initWithDuration(float duration, float fromPercentage, float toPercentage);
    void update(float t) override;
    ActionInterval* reverse() const override;

protected:
    float to_ = 0;
    float from_ = 0;
};

} // namespace engine
