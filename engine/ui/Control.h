// Controls: layers that turn touches into control events (touch down, drag inside and outside, drag
// enter and exit, touch up inside and outside, cancel, value changed: bits that combine) and carry a
// state (normal, highlighted, disabled, selected). Native listeners and Lua handlers are kept per
// event; a control sends an event to every one registered for it. Controls take touches one by one,
// swallowing the ones they claim. Game thread only.
#pragma once

#include "engine/nodes/Layer.h"
#include "engine/render/RenderTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace engine {

enum ControlEvent {
    kControlEventTouchDown = 1 << 0,
    kControlEventTouchDragInside = 1 << 1,
    kControlEventTouchDragOutside = 1 << 2,
    kControlEventTouchDragEnter = 1 << 3,
    kControlEventTouchDragExit = 1 << 4,
    kControlEventTouchUpInside = 1 << 5,
    kControlEventTouchUpOutside = 1 << 6,
    kControlEventTouchCancel = 1 << 7,
    kControlEventValueChanged = 1 << 8,
};
constexpr int kControlEventTotalNumber = 9;

enum ControlState {
    kControlStateNormal = 1 << 0,
    kControlStateHighlighted = 1 << 1,
    kControlStateDisabled = 1 << 2,
    kControlStateSelected = 1 << 3,
};

class Control : public Layer {
public:
    static Control* create();
    Control();
    ~Control() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;

    int getState() const { return state_; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    virtual void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    // True when every ancestor is visible.
    bool hasVisibleParents() const;

    virtual void setColor(const Color3B& color);
    virtual const Color3B& getColor() const { return color_; }
    virtual void setOpacity(GLubyte opacity);
    virtual GLubyte getOpacity() const { return opacity_; }
    virtual void setOpacityModifyRGB(bool modify);
    virtual bool isOpacityModifyRGB() const { return opacityModifyRGB_; }

    // Sends each event of the bitmask, lowest bit first, to its listeners and its Lua handler.
    void sendActionsForControlEvents(int events);
    // A native listener for the events of the mask; returns its id for removal.
    using Listener = std::function<void(Control*, int event)>;
    int addListenerForControlEvents(Listener listener, int events);
    void removeListener(int id);
    // A Lua handler for every event of the mask, called with (event, control). The control owns the
    // handle (one for all the events of the call; released when no event holds it any more); a later
    // handler for an event replaces the earlier one for that event.
    void addHandleOfControlEvent(int handler, int events);
    void removeHandleOfControlEvent(int events);
    int getHandleOfControlEvent(int event) const;

    // The touch is inside the control's bounding box (in its parent's space).
    bool isTouchInside(Touch* touch) const;

    // The Lua type name the control's events push it as.
    virtual const char* scriptTypeName() const { return "Control"; }

protected:
    // Refreshes what the control shows for its state.
    virtual void needsLayout() {}
    void updateState();

    int state_ = kControlStateNormal;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    Color3B color_;
    GLubyte opacity_ = 255;
    bool opacityModifyRGB_ = true;

    struct ListenerEntry {
        int id;
        int events;
        Listener listener;
    };
    std::vector<ListenerEntry> listeners_;
    int nextListenerId_ = 1;
    std::map<int, std::shared_ptr<ScriptCallback>> handlers_; // event bit -> handler
};

} // namespace engine
