// The node tree: ordering, lifecycle propagation, transforms, and timers paused off-stage.
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Director.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks how a node tree orders its children, passes enter and exit down, pauses timers, converts
// coordinates and survives removals during a walk. Probe nodes append to this log, which all tests
// of the file share, so a test clears it before comparing. Nodes made with new carry a reference
// that the test itself must release, while those from create() are left to the autorelease pool.
std::vector<std::string> events;

struct Probe : engine::Node {
    explicit Probe(std::string name) : name(std::move(name)) {}
    // Logs before calling the base, which passes the call on to the children; a parent's entry
    // therefore precedes those of its subtree.
    void onEnter() override
    {
        events.push_back(name + ":enter");
        Node::onEnter();
    }
    void onExit() override
    {
        events.push_back(name + ":exit");
        Node::onExit();
    }
    void tick(float) { events.push_back(name + ":tick"); }
    std::string name;
};

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
    engine::AutoreleasePool pool;
};

TEST_F(NodeTest, ChildrenSortByZThenArrival)
{
    engine::Node* parent = engine::Node::create();
    auto* a = new Probe("a");
    auto* b = new Probe("b");
    auto* c = new Probe("c");
    parent->addChild(a, 1);
    parent->addChild(b, -1);
    parent->addChild(c, 1);
    // Drops the references that new gave; from here the parent keeps the three alive.
    for (auto* p : {a, b, c})
        p->release();
    parent->sortAllChildren();
    // b leads with z -1; a and c tie at 1 and keep the order in which they were added.
    std::vector<engine::Node*> expected{b, a, c};
    EXPECT_EQ(parent->getChildren(), expected);
    parent->reorderChild(a, 1); // same z, but a new arrival: now after c
    parent->sortAllChildren();
    expected = {b, c, a};
    EXPECT_EQ(parent->getChildren(), expected);
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtree)
{
    engine::Node* root = engine::Node::create();
    auto* mid = new Probe("mid");
    auto* leaf = new Probe("leaf");
    mid->addChild(leaf);
    leaf->release(); // mid holds it
    root->addChild(mid);
    // The root is not running yet, so adding a subtree to it sends no enter.
    EXPECT_TRUE(events.empty());
    root->onEnter();
    EXPECT_EQ(events, (std::vector<std::string>{"mid:enter", "leaf:enter"}));
    EXPECT_TRUE(leaf->isRunning());
    events.clear();
    // The test still holds its own reference to mid, and mid holds leaf, so both can be inspected
    // after the removal.
    root->removeChild(mid, true);
    EXPECT_EQ(events, (std::vector<std::string>{"mid:exit", "leaf:exit"}));
    EXPECT_FALSE(leaf->isRunning());
    EXPECT_EQ(mid->getParent(), nullptr);
    mid->release();
    root->onExit();
}

TEST_F(NodeTest, ATimerOfANodeOffStageIsPaused)
{
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    auto* probe = new Probe("p");
    probe->schedule(schedule_selector(Probe::tick), 0);
    // The timer is scheduled, but the probe has not entered, so this update must not reach it.
    scheduler->update(0.1f);
    EXPECT_TRUE(events.empty());
    probe->onEnter();
    // Drops the "p:enter" entry so that only ticks are compared.
    events.clear();
    scheduler->update(0.1f);
    EXPECT_EQ(events, (std::vector<std::string>{"p:tick"}));
    probe->pauseSchedulerAndActions();
    scheduler->update(0.1f);
    // Still the one tick from before the pause.
    EXPECT_EQ(events.size(), 1u);
    probe->resumeSchedulerAndActions();
    probe->onExit();
    probe->cleanup(); // unschedules: the scheduler lets go of the node (at the frame's end)
    // References waiting in the pool must go before the count is read; the one left is the test's
    // own.
    engine::AutoreleasePool::current().drain();
    EXPECT_EQ(probe->retainCount(), 1u);
    probe->release();
}

TEST_F(NodeTest, TransformsFollowPositionAnchorScaleAndRotation)
{
    engine::Node* parent = engine::Node::create();
    engine::Node* child = engine::Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    child->setContentSize(engine::Size(10, 10));
    child->setAnchorPoint(engine::Point(0.5f, 0.5f));
    child->setPosition(10, 0);
    parent->addChild(child);

    // The anchor sits at the child's position (10, 0), which the parent scales and shifts: 100 + 2
    // * 10 = 120 and 50 + 2 * 0 = 50.
    engine::Point centre = child->convertToWorldSpaceAR(engine::Point(0, 0));
    EXPECT_NEAR(centre.x, 120, 1e-4);
    EXPECT_NEAR(centre.y, 50, 1e-4);
    // Node space starts at the bottom left corner rather than the anchor, so the same point is
    // half the 10 x 10 size: (5, 5).
    engine::Point back = child->convertToNodeSpace(engine::Point(120, 50));
    EXPECT_NEAR(back.x, 5, 1e-4);
    EXPECT_NEAR(back.y, 5, 1e-4);

    child->setRotation(90); // clockwise: the node's +x now points down
    // The turn makes (1, 0) into (0, -1), and the parent's scale doubles it: y is 50 - 2 = 48.
    engine::Point tip = child->convertToWorldSpaceAR(engine::Point(1, 0));
    EXPECT_NEAR(tip.x, 120, 1e-4);
    EXPECT_NEAR(tip.y, 48, 1e-4);

    // The box is in the parent's space, so the parent's scale of 2 does not count. A quarter turn
    // maps the square around (10, 0) onto itself: x starts at 10 - 5 = 5.
    engine::Rect box = child->boundingBox();
    EXPECT_NEAR(box.getMinX(), 5, 1e-4);
    EXPECT_NEAR(box.size.width, 10, 1e-4);
}

TEST_F(NodeTest, GetChildByTagAndRemoval)
{
    engine::Node* parent = engine::Node::create();
    engine::Node* child = engine::Node::create();
    parent->addChild(child, 0, 42);
    EXPECT_EQ(parent->getChildByTag(42), child);
    EXPECT_EQ(parent->getChildByTag(43), nullptr);
    parent->removeChildByTag(42);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    parent->addChild(parent); // a node cannot be its own child
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

} // namespace

namespace {

// Removes a sibling from inside its own enter or exit.
struct SiblingRemover : engine::Node {
    void onEnter() override
    {
        Node::onEnter();
        // The parent check skips a victim that is already detached.
        if (victim && victim->getParent())
            victim->getParent()->removeChild(victim, true);
    }
    void onExit() override
    {
        Node::onExit();
        if (removeSelfOnExit && getParent())
            removeFromParentAndCleanup(true);
    }
    // Takes no reference, so the victim must still be alive whenever onEnter runs.
    engine::Node* victim = nullptr;
    bool removeSelfOnExit = false;
};

TEST(NodeTree, ACallbackMayRemoveASiblingOrItselfDuringTheWalk)
{
    engine::AutoreleasePool pool;
    engine::Node* parent = engine::Node::create();
    auto* remover = new SiblingRemover();
    auto* victim = new Probe("victim");
    parent->addChild(remover);
    parent->addChild(victim);
    remover->victim = victim;
    remover->release();
    victim->release(); // the parent is its only owner
    // This test does not use the NodeTest fixture, so entries of an earlier test may still be in
    // the log.
    events.clear();
    parent->onEnter();  // the remover drops the victim before the walk reaches it
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    // front() needs a non-empty vector; the streamed message is evaluated only when the check
    // fails, which means there is an entry.
    EXPECT_TRUE(events.empty()) << events.front();

    remover->removeSelfOnExit = true;
    // The parent held the last reference to the remover, so the test does not touch it after this
    // call.
    parent->onExit(); // the remover leaves its parent from its own exit
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST(NodeTree, AZeroScaleNodeContainsNoPoint)
{
    engine::AutoreleasePool pool;
    engine::Node* node = engine::Node::create();
    node->setContentSize(engine::Size(100, 50));
    node->setPosition(10, 10);
    node->setScale(0);
    // A scale of zero has no inverse, so the conversion must still give a point that the rectangle
    // rejects.
    engine::Point p = node->convertToNodeSpace(engine::Point(20, 20));
    EXPECT_FALSE(engine::Rect(0, 0, 100, 50).containsPoint(p));
}

} // namespace
