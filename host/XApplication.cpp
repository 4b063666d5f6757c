// The application object and the launch sequence.
#include "host/XApplication.h"

#include "engine/base/NotificationCenter.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/script/LuaEngine.h"
#include "host/Lifecycle.h"
#include "host/ScriptModules.h"

#include <cstdio>

// Performs the launch and relays the later lifecycle changes. The launch prepares the director
// first, then the script engine and its native modules, and runs the main script last. The four
// hooks differ only in what they pass to relay: entering the foreground starts the animation, the
// others stop it.
XApplication::~XApplication() = default;

bool XApplication::applicationDidFinishLaunching()
{
    engine::Director* director = engine::Director::getInstance();
    // rendererInit takes a missing view as the sign of the first surface. Once the view is set
    // here, later surfaces take the restore path.
    director->setOpenGLView(engine::GLView::sharedOpenGLView());
    director->setProjection(engine::kDirectorProjection2D);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);

    engine::LuaEngine* lua = engine::LuaEngine::defaultEngine();
    // The engine must be current before plugeCustomScript asks for its Lua state, and the modules
    // must be registered before the main script can use them.
    engine::ScriptEngineManager::getInstance().setScriptEngine(lua);
    plugeCustomScript();

    // A failing script is reported by the script engine; the launch still succeeds.
    lua->executeScriptFile("script/Main.lua");
    return true;
}

namespace {

// A lifecycle hook: its name on standard output, the notification, then the animation.
void relay(const char* hookName, const char* notification, bool startAnimation)
{
    std::fputs(hookName, stdout);
    // The name carries no newline, so without the flush it could stay in the buffer.
    std::fflush(stdout);
    engine::NotificationCenter::getInstance()->postNotification(notification);
    if (startAnimation)
        engine::Director::getInstance()->startAnimation();
    else
        engine::Director::getInstance()->stopAnimation();
}

} // namespace

void XApplication::applicationDidEnterBackground()
{
    relay("applicationDidEnterBackground", kEventGoToBackground, false);
}

void XApplication::applicationWillEnterForeground()
{
    relay("applicationWillEnterForeground", kEventGoToForeground, true);
}

void XApplication::applicationDidStop()
{
    relay("applicationDidStop", kEventGoToStop, false);
}

void XApplication::applicationWillBeDestroyed()
{
    relay("applicationWillBeDestroyed", kEventGoToDestroy, false);
}

void plugeCustomScript()
{
    lua_State* L = engine::currentLuaStack()->getLuaState();
    registerScriptModules(L);
}
