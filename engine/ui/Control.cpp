// Controls.
#include "engine/ui/Control.h"

#include "engine/input/Touch.h"

#include <algorithm>

namespace engine {

// Folds a control's enabled, highlighted and selected flags into one state and delivers control
// events to whoever registered for them. The flag setters go through updateState, which picks the
// state and calls the virtual needsLayout, where a subclass refreshes what it shows; colour and
// opacity setters call needsLayout directly. Events go through sendActionsForControlEvents, which
// reads the listener list and the handler map that the add methods fill. Listeners are removed by
// id, handlers by event bit.
Control* Control::create()
{
    return createWith<Control>([&](Control* control) { return control->init(); });
}

Control::Control() = default;
Control::~Control() = default;

bool Control::init()
{
    if (!Layer::init())
        return false;
    // A control is as large as what it shows, not the window.
    setContentSize(Size());
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Point(0.5f, 0.5f));
    touchMode_ = kTouchesOneByOne;
    swallowsTouches_ = true;
    touchPriority_ = 1;
    setTouchEnabled(true);
    state_ = kControlStateNormal;
    enabled_ = true;
    selected_ = false;
    highlighted_ = false;
    return true;
}

void Control::onEnter()
{
    Layer::onEnter();
}

void Control::onExit()
{
    Layer::onExit();
}

// Disabled wins over highlighted, and highlighted over selected, so a selected control that gets
// highlighted falls back to selected afterwards. The layout runs even when the state comes out the
// same.
void Control::updateState()
{
    if (!enabled_)
        state_ = kControlStateDisabled;
    else if (highlighted_)
        state_ = kControlStateHighlighted;
    else if (selected_)
        state_ = kControlStateSelected;
    else
        state_ = kControlStateNormal;
    needsLayout();
}

void Control::setEnabled(bool enabled)
{
    enabled_ = enabled;
    updateState();
}

void Control::setSelected(bool selected)
{
    selected_ = selected;
    updateState();
}

void Control::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    updateState();
}

bool Control::hasVisibleParents() const
{
    for (Node* p = getParent(); p; p = p->getParent())
        if (!p->isVisible())
            return false;
    return true;
}

void Control::setColor(const Color3B& color)
{
    color_ = color;
    needsLayout();
}

void Control::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    needsLayout();
}

void Control::setOpacityModifyRGB(bool modify)
{
    opacityModifyRGB_ = modify;
    needsLayout();
}

// The bounding box is in the parent's space, so the touch is converted there first; a control
// without a parent has no such space and counts as not touched.
bool Control::isTouchInside(Touch* touch) const
{
    if (!touch || !getParent())
        return false;
    Point p = getParent()->convertToNodeSpace(touch->getLocation());
    return boundingBox().containsPoint(p);
}

void Control::sendActionsForControlEvents(int events)
{
    keepUntilFrameEnd(this); // the control must live through its listeners: one may remove it
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        int event = 1 << i;
        if (!(events & event))
            continue;
        // Listeners may add or remove entries while they run, which would break a loop over the
        // member itself. The copy is made anew for each bit: with events 5, a listener removed
        // during bit 1 still gets that event if its turn is yet to come, but not bit 4.
        std::vector<ListenerEntry> copy = listeners_;
        for (const ListenerEntry& entry : copy)
            if (entry.events & event)
                entry.listener(this, event);
        auto it = handlers_.find(event);
        if (it != handlers_.end() && it->second) {
            std::shared_ptr<ScriptCallback> handler = it->second; // the handler may replace itself
            handler->call({event, ScriptArg::object(this, scriptTypeName())});
        }
    }
}

int Control::addListenerForControlEvents(Listener listener, int events)
{
    // Ids only count up, so an old id cannot remove a later listener.
    int id = nextListenerId_++;
    listeners_.push_back({id, events, std::move(listener)});
    return id;
}

void Control::removeListener(int id)
{
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const ListenerEntry& e) { return e.id == id; }),
                     listeners_.end());
}

void Control::addHandleOfControlEvent(int handler, int events)
{
    auto callback = std::make_shared<ScriptCallback>(handler);
    if (!*callback)
        return;
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        int event = 1 << i;
        if (events & event)
            handlers_[event] = callback;
    }
}

void Control::removeHandleOfControlEvent(int events)
{
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        int event = 1 << i;
        if (events & event)
            handlers_.erase(event);
    }
}

// Takes a single event bit; a combined mask such as 3 matches no key and gives 0.
int Control::getHandleOfControlEvent(int event) const
{
    auto it = handlers_.find(event);
    return it == handlers_.end() ? 0 : it->second->handle();
}

} // namespace engine
