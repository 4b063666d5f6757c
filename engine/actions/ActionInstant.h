// Instant actions: actions with no duration that do their one thing on their first step (or when
// a sequence, spawn or repeat reaches them). Each `create` returns an autoreleased action.
// Game thread only.
#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Geometry.h"
#include "engine/base/ScriptCallback.h"

#include <functional>

namespace engine {

class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return true; }
    void step(float dt) override { update(1); }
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
