// The event centre: turns the background and foreground notifications into calls of the Lua
// functions that scripts registered. One shared instance, made on first request and kept for the
// process.
#pragma once

#include "engine/nodes/Node.h"

class XEventCenter : public engine::Node {
public:
    // The shared instance; the first call creates it and starts observing.
    static XEventCenter* sharedEventCenter();

    // Observes "quarnel_event_goto_background" and "quarnel_event_goto_foreground" from construction
    // until destruction (an instance deleted from Lua must not stay registered).
    XEventCenter();
    ~XEventCenter() override;

    // Replace the stored handle; the previous function reference is not released.
    void registerGoToBackgroundEvent(int handler);
    void registerGoToForegroundEvent(int handler);

    void handleGoToBackground(engine::Object* sender);
    void handleGoToForeground(engine::Object* sender);

    int getBackgroundHandler() const { return backgroundHandler_; }
    int getForegroundHandler() const { return foregroundHandler_; }

private:
    int backgroundHandler_; // -1: none
    int foregroundHandler_; // -1: none
};

extern XEventCenter* gEventCenter;
