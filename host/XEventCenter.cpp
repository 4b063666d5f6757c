// The event centre.
#include "host/XEventCenter.h"

#include "engine/base/Log.h"
#include "engine/base/NotificationCenter.h"
#include "host/Lifecycle.h"

// Passes two lifecycle notifications on to Lua functions. The constructor subscribes the object,
// scripts store one handler per direction, and each notification calls the handler stored at that
// moment. Registering again replaces the earlier handler.
XEventCenter* gEventCenter = nullptr;

XEventCenter* XEventCenter::sharedEventCenter()
{
    if (!gEventCenter)
        gEventCenter = new XEventCenter(); // keeps the reference of construction for the process
    return gEventCenter;
}

XEventCenter::XEventCenter()
{
    engine::log(1, "XEventCenter Registe Event");
    auto* centre = engine::NotificationCenter::getInstance();
    centre->addObserver(this, callfuncO_selector(XEventCenter::handleGoToBackground), kEventGoToBackground,
                        nullptr);
    centre->addObserver(this, callfuncO_selector(XEventCenter::handleGoToForeground), kEventGoToForeground,
                        nullptr);
}

XEventCenter::~XEventCenter()
{
    engine::NotificationCenter::getInstance()->removeAllObservers(this);
    // The constructor is public, so other instances can exist; only the shared one clears the
    // global. The next sharedEventCenter call then creates a fresh instance, with no handlers
    // carried over.
    if (gEventCenter == this)
        gEventCenter = nullptr;
}

void XEventCenter::registerGoToBackgroundEvent(int handler)
{
    backgroundHandler_.reset(handler);
}

void XEventCenter::registerGoToForegroundEvent(int handler)
{
    foregroundHandler_.reset(handler);
}

void XEventCenter::handleGoToBackground(engine::Object*)
{
    engine::log(1, "handleGoToBackground");
    backgroundHandler_.call();
}

void XEventCenter::handleGoToForeground(engine::Object*)
{
    foregroundHandler_.call();
}
