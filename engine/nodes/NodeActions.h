// The actions that change a node: moves, scales, rotations, blinking, curves, showing and hiding,
// placing, removal and calls. They run on nodes only (Node::runAction); every `create` returns an
// autoreleased action (null when the arguments are refused). Game thread only.
#pragma once

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Geometry.h"
#include "engine/base/ScriptCallback.h"

#include <functional>

namespace engine {

class Node;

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

} // namespace engine
