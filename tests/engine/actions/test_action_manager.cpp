// The action manager: stepping, finishing, and removal of several actions at once.
#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/nodes/Node.h"

#include <gtest/gtest.h>

namespace {

// Counts stop calls over all Steps objects. It lives outside them because the manager may already
// have let an action go when the test reads the count.
int stopped = 0;

// Runs for `steps` steps, or forever with -1.
struct Steps : engine::Action {
    explicit Steps(int steps) : left(steps) {}
    bool isDone() const override { return left == 0; }
    void step(float) override
    {
        // Leaves -1 untouched, so that such an action never reaches 0 and never reports being
        // done.
        if (left > 0)
            --left;
    }
    void stop() override
    {
        ++stopped;
        Action::stop();
    }
    int left;
};

class ActionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { stopped = 0; }
    // The test framework builds a new fixture object for each test, so no action carries over from
    // one test to the next.
    engine::ActionManager manager;
    engine::AutoreleasePool pool;
};

TEST_F(ActionManagerTest, AnActionEndsWhenDoneAndLetsGoOfItsTarget)
{
    auto* node = new engine::Node();
    auto* action = new Steps(2);
    manager.addAction(action, node, false);
    // From here the manager's reference keeps the action alive.
    action->release();
    // One reference is from new, the other is the manager's hold on its target. The second must be
    // gone once the action has ended.
    EXPECT_EQ(node->retainCount(), 2u);
    manager.update(0.1f);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(node), 1u);
    manager.update(0.1f);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(node), 0u);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(node->retainCount(), 1u);
    node->release();
}

TEST_F(ActionManagerTest, RemovingAllActionsOfATargetStopsEveryOne)
{
    // Covers a single action as well as several, where removal has to go through the whole list.
    for (int count : {1, 3}) {
        stopped = 0;
        auto* node = new engine::Node();
        for (int i = 0; i < count; ++i) {
            auto* action = new Steps(-1);
            manager.addAction(action, node, false);
            action->release();
        }
        manager.removeAllActionsFromTarget(node);
        EXPECT_EQ(stopped, count);
        EXPECT_EQ(manager.numberOfRunningActionsInTarget(node), 0u);
        EXPECT_EQ(node->retainCount(), 1u);
        node->release();
    }
}

TEST_F(ActionManagerTest, RemoveAllActionsCoversEveryTarget)
{
    auto* a = new engine::Node();
    auto* b = new engine::Node();
    // Node a comes twice, so one target has two actions and the other has one.
    for (engine::Node* node : {a, b, a}) {
        auto* action = new Steps(-1);
        manager.addAction(action, node, false);
        action->release();
    }
    manager.removeAllActions();
    EXPECT_EQ(stopped, 3);
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(b->retainCount(), 1u);
    a->release();
    b->release();
}

TEST_F(ActionManagerTest, APausedTargetDoesNotStep)
{
    auto* node = new engine::Node();
    auto* action = new Steps(1);
    // The true adds the target paused. One step would finish this action, so its presence after
    // the update shows that it was not stepped.
    manager.addAction(action, node, true);
    action->release();
    manager.update(0.1f);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(node), 1u);
    manager.resumeTarget(node);
    manager.update(0.1f);
    EXPECT_EQ(manager.numberOfRunningActionsInTarget(node), 0u);
    node->release();
}

} // namespace
