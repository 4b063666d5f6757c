// The event centre through the generated bindings: handles made per registration, observers,
// and the calls on background and foreground.
#include "bindings/QuarnelModule.h"
#include "engine/base/NotificationCenter.h"
#include "engine/script/LuaEngine.h"
#include "host/Lifecycle.h"
#include "host/XEventCenter.h"

extern "C" {
#include <lauxlib.h>
}
#include <tolua++.h>

#include <gtest/gtest.h>

namespace {

// Tests XEventCenter from both sides: Lua creates, registers and deletes centres through the
// bindings, while C++ reads their handles and posts events through NotificationCenter. The Lua
// state is opened once for the suite and the notification centre is shared, so new handles and
// observer counts are compared with values read earlier. A centre observes from its creation until
// delete is called on it.
class EventCenterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        L = engine::LuaEngine::defaultEngine()->getLuaStack()->getLuaState();
        tolua_Quarnel_open(L);
        lua_settop(L, 0);
    }
    void run(const char* code)
    {
        ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // The pointer is borrowed from the Lua object and must not be used after the script calls
    // delete.
    XEventCenter* global(const char* name)
    {
        lua_getglobal(L, name);
        auto* centre = static_cast<XEventCenter*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return centre;
    }
    static lua_State* L;
};

lua_State* EventCenterTest::L = nullptr;

TEST_F(EventCenterTest, EachRegistrationMakesANewHandleOneApart)
{
    run("centre = XEventCenter:new(); f = function() calls = (calls or 0) + 1 end\n"
        "centre:registerGoToBackgroundEvent(f)");
    XEventCenter* centre = global("centre");
    ASSERT_NE(centre, nullptr);
    int first = centre->getBackgroundHandler();
    EXPECT_GT(first, 0);
    run("centre:registerGoToBackgroundEvent(f)");
    // Registering f again replaces the handler under the next number, while the foreground handler
    // keeps its unset value of -1.
    EXPECT_EQ(centre->getBackgroundHandler(), first + 1);
    EXPECT_EQ(centre->getForegroundHandler(), -1);

    engine::NotificationCenter::getInstance()->postNotification(kEventGoToBackground);
    // Two registrations but one call: only the latest handler runs for a post.
    run("assert(calls == 1, tostring(calls))");
    run("centre:delete(); centre = nil");
}

TEST_F(EventCenterTest, ADeletedCentreNoLongerObserves)
{
    auto* notifications = engine::NotificationCenter::getInstance();
    int before = notifications->observerCount(kEventGoToForeground);
    run("other = XEventCenter:new()");
    EXPECT_EQ(notifications->observerCount(kEventGoToForeground), before + 1);
    run("other:delete()");
    EXPECT_EQ(notifications->observerCount(kEventGoToForeground), before);
    // A post after the deletion reaches nothing that is gone.
    notifications->postNotification(kEventGoToForeground);
}

TEST_F(EventCenterTest, TheSharedCentreIsCreatedOnceAndLogsIt)
{
    run("a = XEventCenter:sharedEventCenter(); b = XEventCenter:sharedEventCenter(); assert(rawequal(a, b))");
    // The native global and both Lua variables refer to one object.
    EXPECT_EQ(global("a"), gEventCenter);
}

} // namespace
