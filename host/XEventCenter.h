// The event centre: turns the background and foreground notifications into calls of the Lua
// functions that scripts registered. One shared instance, made on first request and kept for the
// process.
#pragma once

#include "engine/base/ScriptCallback.h"
#include "engine/nodes/Node.h"

class XEventCenter : public engine::Node {
public:
    // The shared instance; the first call creates it and starts observing.
    static XEventCenter* sharedEventCenter();

    // Observes "quarnel_event_goto_background" and "quarnel_event_goto_foreground" from construction
    // until destruction (an instance deleted from Lua must not stay registered).
    XEventCenter();
    ~XEventCenter() override;

    // Replace the stored handle; the previous function reference is released.
    void registerGoToBackgroundEvent(int handler);
    void registerGoToForegroundEvent(int handler);

    void handleGoToBackground(engine::Object* sender);
    void handleGoToForeground(engine::Object* sender);

    // The stored handles, -1 for none.
    int getBackgroundHandler() const { return backgroundHandler_ ? backgroundHandler_.handle() : -1; }
    int getForegroundHandler() const { return foregroundHandler_ ? foregroundHandler_.handle() : -1; }

private:
    engine::ScriptCallback backgroundHandler_;
    engine::ScriptCallback foregroundHandler_;
};

extern XEventCenter* gEventCenter;
