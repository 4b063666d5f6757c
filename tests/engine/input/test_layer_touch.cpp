// Touch on layers: registration while running, mode, priority and swallowing, and the Lua touch
// handler in both modes, driven through the GL view's touch entry.
#include <gtest/gtest.h>

#include "tests/support/LuaHandles.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Layer.h"
#include "engine/platform/GLView.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaSupport.h"

#include <string>

using namespace engine;

namespace {

// Touches take the whole route here: a GLView entry passes them to the shared TouchDispatcher,
// which calls the layer, which calls its Lua handler. The recording handler writes each call into
// the global touch_log, and luaString() reads it back. The view, the dispatcher and the Lua state
// outlive a test, so TearDown has to remove what the test registered.
class LayerTouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The height matters to the expected values: Lua sees y counted from the other edge, so 50
        // becomes 320 - 50 = 270.
        GLView::sharedOpenGLView()->setFrameSize(480, 320);
        stack = LuaEngine::defaultEngine()->getLuaStack();
        L = stack->getLuaState();
        layer = Layer::create();
        // The new layer belongs to the autorelease pool, and tests drain that pool, so the fixture
        // needs a reference of its own.
        layer->retain();
    }
    void TearDown() override
    {
        // A running layer is registered with the dispatcher, which holds a reference to it.
        // Exiting ends that, and the drain below lets go of the one kept until the end of the
        // frame.
        if (layer->isRunning())
            layer->onExit();
        layer->release();
        AutoreleasePool::framePool().drain();
        TouchDispatcher::getInstance()->removeAllDelegates();
    }
    bool registered(Layer* l, TouchHandlerInfo* info = nullptr)
    {
        return TouchDispatcher::getInstance()->findHandler(l, info);
    }
    int handlerFor(const char* code) { return quarnel_test::handleFor(L, code); }
    std::string luaString(const char* expression)
    {
        int top = lua_gettop(L);
        EXPECT_EQ(luaL_dostring(L, (std::string("return ") + expression).c_str()), 0) << lua_tostring(L, -1);
        // lua_tostring() gives null for nil and for booleans, so those read as "<nil>". The text
        // is copied before the stack is reset, as Lua owns the original.
        std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<nil>";
        lua_settop(L, top);
        return s;
    }
    // Takes the view's method as a member pointer, so begin, move and end share one helper. The
    // addresses of the three values serve as arrays of length one.
    void touch(void (GLView::*entry)(int, const int*, const float*, const float*), int id, float x, float y)
    {
        (GLView::sharedOpenGLView()->*entry)(1, &id, &x, &y);
    }

    LuaStack* stack = nullptr;
    lua_State* L = nullptr;
    Layer* layer = nullptr;
};

// Collects the handler's calls as text into the global `touch_log`.
const char* kRecordingHandler =
    "touch_log = ''\n"
    "return function(event, x, y)\n"
    "  if type(x) == 'table' then\n"
    "    local parts = {}\n"
    "    for i = 1, #x do parts[#parts + 1] = string.format('%g', x[i]) end\n"
    "    touch_log = touch_log .. event .. '{' .. table.concat(parts, ',') .. '};'\n"
    "  else\n"
    "    touch_log = touch_log .. string.format('%s %g %g;', event, x, y)\n"
    "  end\n"
    "  return event == 'began' and (claim ~= false)\n"
    "end";

} // namespace

TEST_F(LayerTouchTest, RegisteredOnlyWhileRunningAndEnabled)
{
    engine::AutoreleasePool::current().drain(); // counts without the pool's references
    // Taken after the drain, otherwise a pool reference released later would upset the comparisons
    // below.
    unsigned baseline = layer->retainCount();
    layer->setTouchEnabled(true);
    EXPECT_FALSE(registered(layer)) << "not running yet";

    layer->onEnter();
    TouchHandlerInfo info;
    ASSERT_TRUE(registered(layer, &info));
    EXPECT_FALSE(info.targeted) << "all at once by default";
    // The one extra reference is the dispatcher's, held for as long as the layer is registered.
    EXPECT_EQ(layer->retainCount(), baseline + 1);

    // Changes apply to the registration at once.
    layer->setTouchMode(kTouchesOneByOne);
    layer->setTouchPriority(-7);
    layer->setSwallowsTouches(false);
    ASSERT_TRUE(registered(layer, &info));
    EXPECT_TRUE(info.targeted);
    EXPECT_EQ(info.priority, -7);
    EXPECT_FALSE(info.swallowsTouches);
    // Three changed settings still leave a single registration, so each change replaces it and
    // does not add another.
    EXPECT_EQ(TouchDispatcher::getInstance()->delegateCount(), 1u);

    layer->setTouchEnabled(false);
    EXPECT_FALSE(registered(layer));
    layer->setTouchEnabled(true);
    EXPECT_TRUE(registered(layer));

    layer->onExit();
    EXPECT_FALSE(registered(layer));
    engine::AutoreleasePool::current().drain(); // exiting keeps the layer to the frame's end
    EXPECT_EQ(layer->retainCount(), baseline);
    layer->onEnter();
    EXPECT_TRUE(registered(layer, &info));
    // Mode and priority belong to the layer, not to the registration, so they survive leaving and
    // entering again.
    EXPECT_EQ(info.priority, -7);
}

TEST_F(LayerTouchTest, OneByOneHandlerClaimsAndSwallows)
{
    int handler = handlerFor(kRecordingHandler);
    // One touch at a time, priority 3, swallowing. The recording handler claims a touch unless the
    // global claim is false.
    layer->registerScriptTouchHandler(handler, false, 3, true);
    layer->setTouchEnabled(true);
    layer->onEnter();

    // A second layer behind it (higher priority number) never sees the swallowed touch.
    Layer* behind = Layer::create();
    // Returns nothing, which counts as not claiming, so this handler gets at most the begin of a
    // touch.
    behind->registerScriptTouchHandler(handlerFor("behind_calls = 0\n"
                                                  "return function() behind_calls = behind_calls + 1 end"),
                                       false, 4, false);
    behind->setTouchEnabled(true);
    behind->onEnter();

    touch(&GLView::handleTouchesBegin, 1, 100, 50);
    touch(&GLView::handleTouchesMove, 1, 110, 60);
    touch(&GLView::handleTouchesEnd, 1, 120, 70);
    EXPECT_EQ(luaString("touch_log"), "began 100 270;moved 110 260;ended 120 250;");
    EXPECT_EQ(luaString("tostring(behind_calls)"), "0");

    // Declined in began: the rest of the touch goes elsewhere.
    luaL_dostring(L, "claim = false; touch_log = ''");
    touch(&GLView::handleTouchesBegin, 2, 10, 10);
    touch(&GLView::handleTouchesEnd, 2, 10, 10);
    // The declined touch sends no end to this handler. It goes on to the layer behind, which hears
    // the begin once and declines it too, so its count stops at 1.
    EXPECT_EQ(luaString("touch_log"), "began 10 310;");
    EXPECT_EQ(luaString("tostring(behind_calls)"), "1");
    // Globals stay in the shared Lua state; left false, this would make the recording handler
    // decline in later tests.
    luaL_dostring(L, "claim = nil");

    // TearDown takes care of the fixture's layer only.
    behind->onExit();
}

TEST_F(LayerTouchTest, MultiTouchHandlerGetsAllTouchesAtOnce)
{
    layer->registerScriptTouchHandler(handlerFor(kRecordingHandler), true, 0, false);
    layer->setTouchEnabled(true);
    layer->onEnter();
    int ids[] = {4, 9};
    float xs[] = {10, 30}, ys[] = {20, 40};
    GLView::sharedOpenGLView()->handleTouchesBegin(2, ids, xs, ys);
    GLView::sharedOpenGLView()->handleTouchesCancel(2, ids, xs, ys);
    // In this mode the handler gets one flat table with x, y and id for each touch: (10, 20) with
    // id 4 becomes 10, 320 - 20 = 300, 4.
    EXPECT_EQ(luaString("touch_log"), "began{10,300,4,30,280,9};cancelled{10,300,4,30,280,9};");
}

TEST_F(LayerTouchTest, TheLayerOwnsItsLuaHandler)
{
    int first = handlerFor("return function() end");
    layer->registerScriptTouchHandler(first);
    int second = handlerFor("return function() end");
    layer->registerScriptTouchHandler(second);
    // Tells whether a handle still names a Lua function. A successful look-up leaves the function
    // on the stack, hence the clean().
    auto exists = [&](int h) {
        bool ok = stack->pushFunctionByHandler(h);
        stack->clean();
        return ok;
    };
    // Registering a second handler releases the first, so a handle must not be used again after it
    // has been replaced.
    EXPECT_FALSE(exists(first));
    EXPECT_TRUE(exists(second));
    layer->unregisterScriptTouchHandler();
    EXPECT_FALSE(exists(second));

    int third = handlerFor("return function() end");
    Layer* other = Layer::create();
    other->registerScriptTouchHandler(third);
    // Nobody retained this layer, so the drain deletes it, and its handler must go with it.
    AutoreleasePool::framePool().drain();
    EXPECT_FALSE(exists(third)) << "removed with the layer";
}
