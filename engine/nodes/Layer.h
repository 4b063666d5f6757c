// The layer: a full-window node that groups the nodes of a scene and can take touches. With touch
// enabled, the layer is registered with the touch dispatcher while it is running: as a targeted
// delegate (one touch at a time, with a priority and swallowing) or as a standard delegate (all
// touches at once). A Lua touch handler, when registered, gets the touches; without one the
// layer's touch handlers do nothing and claim nothing (subclasses override them).
#pragma once

#include "engine/input/TouchDelegate.h"
#include "engine/nodes/Node.h"

#include <cstdint>

namespace engine {

enum TouchMode {
    kTouchesAllAtOnce = 0,
    kTouchesOneByOne = 1,
};

class Layer : public Node, public TouchDelegate {
public:
    // Returns an autoreleased layer of the window's size.
    static Layer* create();
    ~Layer() override;
    bool init() override;

    void onEnter() override;
    void onExit() override;

    // Registers the layer with the dispatcher as its mode, priority and swallowing say.
    virtual void registerWithTouchDispatcher();
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    // Mode, priority and swallowing apply at once to a registered layer.
    virtual void setTouchMode(int mode);
    int getTouchMode() const { return touchMode_; }
    virtual void setTouchPriority(int64_t priority);
    int64_t getTouchPriority() const { return touchPriority_; }
    // Swallowing applies to one-by-one mode only.
    virtual void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return swallowsTouches_; }

    // The Lua handler is called with (event, x, y) in one-by-one mode, event being "began", "moved",
    // "ended" or "cancelled" and (x, y) the touch's location in GL points; its true result to
    // "began" claims the touch. With isMultiTouches it is called with (event, {x1, y1, id1, x2, ...})
    // for all touches at once. The call sets the mode, priority and swallowing (touch still has to
    // be enabled). The layer owns the handle and removes it when replaced, unregistered or destroyed.
    void registerScriptTouchHandler(int handler, bool isMultiTouches = false, int64_t priority = 0,
                                    bool swallowsTouches = false);
    void unregisterScriptTouchHandler();
    int getScriptTouchHandler() const { return scriptTouchHandler_.handle(); }

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;

protected:
    int callScriptTouch(const char* event, Touch* touch);
    void callScriptTouches(const char* event, const TouchList& touches);
    // Re-registers a registered layer after a change of mode, priority or swallowing.
    void refreshTouchRegistration();

    bool touchEnabled_ = false;
    int touchMode_ = kTouchesAllAtOnce;
    int64_t touchPriority_ = 0;
    bool swallowsTouches_ = true;
    bool touchRegistered_ = false;
    ScriptCallback scriptTouchHandler_;
};

} // namespace engine
