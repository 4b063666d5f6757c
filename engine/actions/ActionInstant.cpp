// Instant actions.
#include "engine/actions/ActionInstant.h"

#include "engine/nodes/Node.h"

namespace engine {

namespace {

// The reference from new is handed to the autorelease pool, so a caller that keeps the action must
// retain it.
template <typename T>
T* autoreleased(T* action)
{
    action->autorelease();
    return action;
}

} // namespace

Show* Show::create()
{
    return autoreleased(new Show());
}

// The progress is ignored: the change happens in full on any update, and without a target nothing
// happens.
void Show::update(float t)
{
    if (target_)
        target_->setVisible(true);
}

Hide* Hide::create()
{
    return autoreleased(new Hide());
}

void Hide::update(float t)
{
    if (target_)
        target_->setVisible(false);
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
        target_->setPosition(position_);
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
        target_->removeFromParentAndCleanup(cleanup_);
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

// execute() takes the first callee it finds, so one left over from an earlier init could win over
// the new one. Each init that sets a callee therefore clears all the kinds first.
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
    // The handler already held must not pass through clearCallee(), which would release it just
    // before it is stored again.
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
    retain();
    // Read before the call, because stopping the action clears its target. It is not checked, so a
    // callee that takes the node gets null when execute() runs without a target.
    Node* target = target_;
    // The order is plain selector, selector with node, function, then script handler. A selector
    // with a null selector target is skipped, and with no callee at all the call does nothing.
    if (selectorTarget_ && selector_) {
        (selectorTarget_->*selector_)();
    } else if (selectorTarget_ && selectorN_) {
        (selectorTarget_->*selectorN_)(target);
    } else if (function_) {
        // Assigning function_ from inside the call would otherwise destroy the closure that is
        // still running.
        std::function<void(Node*)> function = function_; // the call may re-initialise this action
        function(target);
    } else if (scriptHandler_) {
        scriptHandler_.call({ScriptArg::object(target, "Node")});
    }
    // This may delete the action, so no member may be touched after it.
    release();
}

} // namespace engine
