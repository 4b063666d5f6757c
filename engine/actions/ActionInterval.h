// Interval actions: actions that change their target over a duration. step() advances the elapsed
// time and update() receives the normalised progress (0 at the start, 1 at the end). Every class has
// a static `create` that returns an autoreleased action (null when the arguments are refused) and an
// `initWithDuration`/`initWith...` that re-initialises a kept action for its next run. Game thread only.
#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Geometry.h"

#include <vector>

namespace engine {

class Array;

class ActionInterval : public FiniteTimeAction {
public:
    // Refuses a negative or NaN duration. A zero duration completes on the first step.
    bool initWithDuration(float duration);

    float getElapsed() const { return elapsed_; }
    bool isDone() const override { return elapsed_ >= duration_; }
    // The first step after a start applies progress 0 and counts no time; later steps add dt.
    void step(float dt) override;
    void startWithTarget(Node* target) override;
    // The action that undoes this one when run from where this one ended (autoreleased), or null
    // when the kind has none.
    virtual ActionInterval* reverse() const { return nullptr; }

protected:
    float elapsed_ = 0;
    bool firstTick_ = true;
};

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Point& delta);
    bool initWithDuration(float duration, const Point& delta);
    void startWithTarget(Node* target) override;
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
    void startWithTarget(Node* target) override;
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
    void startWithTarget(Node* target) override;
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
    void startWithTarget(Node* target) override;
    ActionInterval* reverse() const override;
};

// Turns the shorter way to the angle (degrees, clockwise) and ends on exactly that value.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float angle);
    bool initWithDuration(float duration, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float end_ = 0;
    float diff_ = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float angle);
    bool initWithDuration(float duration, float angle);
    void startWithTarget(Node* target) override;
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
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;

protected:
    unsigned blinks_ = 0;
    bool originalVisible_ = true;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    void update(float t) override {}
    ActionInterval* reverse() const override;
};

// Runs one action, then the other. Both are retained. A running action is stopped before it is
// replaced by initWithTwoActions.
class Sequence : public ActionInterval {
public:
    ~Sequence() override;
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    // The actions in order, nested pairwise; one action runs alone; null for an empty list or a null
    // element.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    // The same from an array whose elements are all finite-time actions.
    static Sequence* createWithArray(Array* actions);
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;

    FiniteTimeAction* getFirst() const { return actions_[0]; }
    FiniteTimeAction* getSecond() const { return actions_[1]; }

protected:
    FiniteTimeAction* actions_[2] = {nullptr, nullptr};
    float split_ = 0;
    int last_ = -1; // the action that got the latest update, -1 before the first
};

// Runs two actions at the same time; its duration is the longer one's. Both are retained.
class Spawn : public ActionInterval {
public:
    ~Spawn() override;
    static Spawn* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;

protected:
    FiniteTimeAction* actions_[2] = {nullptr, nullptr};
    bool finished_[2] = {false, false};
};

// Runs an action `times` times in a row (the duration is times × the action's). The action is retained.
class Repeat : public ActionInterval {
public:
    ~Repeat() override;
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool initWithAction(FiniteTimeAction* action, unsigned times);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* reverse() const override;

    FiniteTimeAction* getInnerAction() const { return inner_; }
    unsigned getTimes() const { return times_; }

protected:
    FiniteTimeAction* inner_ = nullptr;
    unsigned times_ = 0;
    unsigned done_ = 0; // complete runs of the inner action in the current run
};

// Runs an interval action again and again; it is never done. The time left over when the action
// completes carries into its next run. The action is retained.
class RepeatForever : public ActionInterval {
public:
    ~RepeatForever() override;
    static RepeatForever* create(ActionInterval* action);
    bool initWithAction(ActionInterval* action);

    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void stop() override;
    ActionInterval* reverse() const override;

    ActionInterval* getInnerAction() const { return inner_; }

protected:
    ActionInterval* inner_ = nullptr;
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
    void startWithTarget(Node* target) override;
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

} // namespace engine
