// The application object: its launch hook configures the director, creates the Lua engine,
// registers the native script modules and runs "script/Main.lua"; its lifecycle hooks relay the
// host's pause, resume, stop and destroy to the notification centre and the director.
#pragma once

#include "engine/platform/Application.h"

class XApplication : public engine::Application {
public:
    ~XApplication() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidStop() override;
    void applicationWillBeDestroyed() override;
};

// Registers the native script modules into the Lua state of the current script engine: the
// Quarnel module, the host globals (readFile, readDataFromZip, zipString) and qvdebug, in this order.
void plugeCustomScript();
