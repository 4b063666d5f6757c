// Instant actions: show, hide, place, remove-self and the call-function action in its native and
// Lua forms.
#include "action_fixture.h"

#include "tests/support/LuaHandles.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/NodeActions.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaSupport.h"

using namespace engine;

namespace {

// Stands in as the callee for both selector forms and records what reached it. It is created with
// new, so the test holds a reference and has to release it.
class Receiver : public Node {
public:
    void hit() { ++hits; }
    void hitNode(Node* node) { lastNode = node; ++hits; }
    int hits = 0;
    Node* lastNode = nullptr;
};

} // namespace

TEST_F(ActionTest, InstantActionsActOnTheirFirstStep)
{
    node->setVisible(false);
    node->runAction(Show::create());
    EXPECT_FALSE(node->isVisible()) << "nothing happens before the step";
    EXPECT_EQ(runToEnd(), 1);
    EXPECT_TRUE(node->isVisible());

    node->runAction(Hide::create());
    runToEnd();
    EXPECT_FALSE(node->isVisible());

    node->runAction(Place::create(Point(-3, 7.5f)));
    EXPECT_EQ(runToEnd(), 1);
    EXPECT_EQ(node->getPosition(), Point(-3, 7.5f));
}

TEST_F(ActionTest, RemoveSelfTakesTheNodeOutOfItsParent)
{
    // This endless action is there to be cleaned up. Without it the count of 0 below would hold
    // anyway, since the sequence ends by itself.
    node->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    node->runAction(Sequence::createWithTwoActions(MoveTo::create(0.125f, Point(5, 5)), RemoveSelf::create()));
    node->retain(); // to look at it after its parent let it go
    // One tick at progress 0, then 8 frames of 1/64 s make the 0.125 s of the move. The removal
    // comes in the same frame in which the move ends.
    frames(1 + 8);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getPosition(), Point(5, 5));
    EXPECT_EQ(node->numberOfRunningActions(), 0u) << "cleanup stops the node's other actions";
    node->release();

    // Without cleanup the other actions stay (paused with the node off the scene).
    node = Node::create();
    parent->addChild(node);
    Action* spin = node->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    // The false asks for removal without cleanup, so the rotation stays registered and the count
    // below is 1.
    node->runAction(RemoveSelf::create(false));
    node->retain();
    frames(1);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->numberOfRunningActions(), 1u);
    // The rotation has no end of its own, and the manager holds a reference to the target of a
    // running action. It is stopped here so that the node can go.
    node->stopAction(spin);
    node->release();
}

TEST_F(ActionTest, CallFuncCallsNativeSelectors)
{
    auto* receiver = new Receiver();
    node->runAction(Sequence::create({CallFunc::create(receiver, callfunc_selector(Receiver::hit)),
                                      CallFunc::create(receiver, callfuncN_selector(Receiver::hitNode))}));
    runToEnd();
    // One hit comes from each selector form, but lastNode is set by the second alone.
    EXPECT_EQ(receiver->hits, 2);
    EXPECT_EQ(receiver->lastNode, node) << "the node form gets the action's target";

    // Re-initialised, the action calls only its new callee.
    CallFunc* call = CallFunc::create(receiver, callfunc_selector(Receiver::hit));
    Node* seen = nullptr;
    call->initWithFunction([&](Node* n) { seen = n; });
    node->runAction(call);
    runToEnd();
    // The count still stands at 2 from the first run. A 3 would mean that the old selector was
    // called along with the new function.
    EXPECT_EQ(receiver->hits, 2);
    EXPECT_EQ(seen, node);
    receiver->release();
}

// Adds the default engine's Lua stack and state to the action fixture. The handlers report through
// Lua globals, which luaInt reads back, so the script that makes a handler sets its globals first.
class LuaCallFuncTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        stack = LuaEngine::defaultEngine()->getLuaStack();
        L = stack->getLuaState();
    }
    // A new handle for the Lua function that `code` returns.
    int handlerFor(const char* code) { return quarnel_test::handleFor(L, code); }
    bool handleExists(int handler)
    {
        bool exists = stack->pushFunctionByHandler(handler);
        // A successful push leaves the function on the Lua stack. Cleaning it keeps a probe from
        // upsetting later stack use or the check for an empty stack.
        stack->clean();
        return exists;
    }
    int luaInt(const char* expression)
    {
        // Turns an expression into a chunk, so "callfunc_calls" runs as "return callfunc_calls".
        // The temporary string lives until the call has returned, so its c_str() stays valid for
        // that long.
        return stack->executeString((std::string("return ") + expression).c_str());
    }

    LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

TEST_F(LuaCallFuncTest, LuaHandlerGetsTheTargetAndIsRemovedWithTheAction)
{
    int handler = handlerFor("callfunc_calls = 0; callfunc_target = nil\n"
                             "return function(node) callfunc_calls = callfunc_calls + 1; callfunc_target = node end");
    ASSERT_NE(handler, 0);
    // The tag identifies the node from the Lua side: reading 77 through the stored argument shows
    // which node the handler was given.
    node->setTag(77);

    CallFunc* call = CallFunc::create(handler);
    // Keeps the action alive after the repeat has finished, so that its handler can be replaced
    // below.
    call->retain();
    node->runAction(Repeat::create(call, 2));
    runToEnd();
    EXPECT_EQ(luaInt("callfunc_calls"), 2);
    EXPECT_EQ(luaInt("callfunc_target:getTag()"), 77);

    // Replacing the handler removes the old one; destroying the action removes the current one.
    int second = handlerFor("return function() end");
    call->initWithScriptHandler(second);
    EXPECT_FALSE(handleExists(handler));
    EXPECT_TRUE(handleExists(second));
    call->release();
    // References from creation may still wait in the autorelease pool. Draining it lets the action
    // be destroyed before the handler is looked up.
    AutoreleasePool::framePool().drain();
    EXPECT_FALSE(handleExists(second));

    // A Lua error inside the handler fails that call only.
    int failing = handlerFor("return function() error('boom') end");
    node->runAction(Sequence::createWithTwoActions(CallFunc::create(failing), Place::create(Point(9, 9))));
    runToEnd();
    // The position comes from the action after the failing call, so the sequence went on. The
    // empty Lua stack shows that no error value was left behind.
    EXPECT_EQ(node->getPosition(), Point(9, 9));
    EXPECT_EQ(lua_gettop(L), 0);
}
