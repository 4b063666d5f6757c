// The layer and its touch handling.
#include "engine/nodes/Layer.h"

#include "engine/input/TouchDispatcher.h"
#include "engine/base/LuaValue.h"
#include "engine/base/RefPtr.h"

namespace engine {

// Passes touches on a node that fills the window to a script function. The touch settings are
// plain fields while the layer is not running: onEnter registers it with the dispatcher if touch
// is enabled, onExit removes it, and a change while running registers it again. The dispatcher's
// callbacks then forward the event name and positions to the script handler, and do nothing
// without one.
Layer* Layer::create()
{
    return createAutoreleased<Layer>();
}

Layer::~Layer()
{
    // The dispatcher holds a registered layer, so none is registered by now.
    unregisterScriptTouchHandler();
}

bool Layer::init()
{
    fillWindow();
    return true;
}

// Calls the registration directly and not through refreshTouchRegistration, which also asks for
// running_.
void Layer::onEnter()
{
    if (touchEnabled_)
        registerWithTouchDispatcher();
    Node::onEnter();
}

void Layer::onExit()
{
    keepUntilFrameEnd(this); // the dispatcher may hold the last reference
    if (touchRegistered_) {
        TouchDispatcher::getInstance()->removeDelegate(this);
        touchRegistered_ = false;
    }
    Node::onExit();
}

// Any mode other than one-by-one counts as all at once, and there swallowsTouches_ has no effect.
void Layer::registerWithTouchDispatcher()
{
    TouchDispatcher* dispatcher = TouchDispatcher::getInstance();
    if (touchMode_ == kTouchesOneByOne)
        dispatcher->addTargetedDelegate(this, touchPriority_, swallowsTouches_);
    else
        dispatcher->addStandardDelegate(this, touchPriority_);
    touchRegistered_ = true;
}

// While the layer is not running or touch is off, the changed field is simply kept for the next
// registration.
void Layer::refreshTouchRegistration()
{
    if (touchEnabled_ && running_)
        registerWithTouchDispatcher(); // a second registration replaces the first
}

void Layer::setTouchEnabled(bool enabled)
{
    if (enabled == touchEnabled_)
        return;
    touchEnabled_ = enabled;
    if (!running_)
        return;
    if (enabled) {
        registerWithTouchDispatcher();
    } else if (touchRegistered_) {
        keepUntilFrameEnd(this); // as in onExit
        TouchDispatcher::getInstance()->removeDelegate(this);
        touchRegistered_ = false;
    }
}

void Layer::setTouchMode(int mode)
{
    if (mode == touchMode_)
        return;
    touchMode_ = mode;
    refreshTouchRegistration();
}

void Layer::setTouchPriority(int64_t priority)
{
    if (priority == touchPriority_)
        return;
    touchPriority_ = priority;
    refreshTouchRegistration();
}

void Layer::setSwallowsTouches(bool swallows)
{
    if (swallows == swallowsTouches_)
        return;
    swallowsTouches_ = swallows;
    refreshTouchRegistration();
}

// Does not enable touch by itself; that remains the job of setTouchEnabled. The three settings are
// written before the single refresh, so the dispatcher gets them together.
void Layer::registerScriptTouchHandler(int handler, bool isMultiTouches, int64_t priority, bool swallowsTouches)
{
    unregisterScriptTouchHandler();
    scriptTouchHandler_.reset(handler);
    touchMode_ = isMultiTouches ? kTouchesAllAtOnce : kTouchesOneByOne;
    touchPriority_ = priority;
    swallowsTouches_ = swallowsTouches;
    refreshTouchRegistration();
}

// Leaves the dispatcher registration in place; from then on touchBegan returns false and the other
// callbacks do nothing.
void Layer::unregisterScriptTouchHandler()
{
    scriptTouchHandler_.reset();
}

// Returns the script's result, which only touchBegan uses.
int Layer::callScriptTouch(const char* event, Touch* touch)
{
    Point p = touch->getLocation();
    return scriptTouchHandler_.call({event, p.x, p.y});
}

void Layer::callScriptTouches(const char* event, const TouchList& touches)
{
    LuaValueArray values;
    // Packs three values per touch into one flat array: touches at (10, 20) with id 0 and (30, 40)
    // with id 1 become 10, 20, 0, 30, 40, 1.
    for (Touch* touch : touches) {
        Point p = touch->getLocation();
        values.push_back(LuaValue::floatValue(p.x));
        values.push_back(LuaValue::floatValue(p.y));
        values.push_back(LuaValue::intValue(touch->getID()));
    }
    LuaValue list = LuaValue::arrayValue(std::move(values));
    scriptTouchHandler_.call({event, ScriptArg::value(list)});
}

// Claims the touch only when a handler exists and answers with a non-zero number.
bool Layer::touchBegan(Touch* touch)
{
    return scriptTouchHandler_ && callScriptTouch("began", touch) != 0;
}

void Layer::touchMoved(Touch* touch)
{
    if (scriptTouchHandler_)
        callScriptTouch("moved", touch);
}

void Layer::touchEnded(Touch* touch)
{
    if (scriptTouchHandler_)
        callScriptTouch("ended", touch);
}

void Layer::touchCancelled(Touch* touch)
{
    if (scriptTouchHandler_)
        callScriptTouch("cancelled", touch);
}

void Layer::touchesBegan(const TouchList& touches)
{
    if (scriptTouchHandler_)
        callScriptTouches("began", touches);
}

void Layer::touchesMoved(const TouchList& touches)
{
    if (scriptTouchHandler_)
        callScriptTouches("moved", touches);
}

void Layer::touchesEnded(const TouchList& touches)
{
    if (scriptTouchHandler_)
        callScriptTouches("ended", touches);
}

void Layer::touchesCancelled(const TouchList& touches)
{
    if (scriptTouchHandler_)
        callScriptTouches("cancelled", touches);
}

} // namespace engine
