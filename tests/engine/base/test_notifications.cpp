// The notification centre: delivery order, object filters, removal during a post.
#include "engine/base/NotificationCenter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each Observer appends its name here when a notification reaches it, so the list shows who was
// called and in what order. The notification centre is shared by the whole process, so the fixture
// clears the log before a test and takes its three observers out of the centre afterwards.
std::vector<std::string> received;

struct Observer : engine::Object {
    explicit Observer(std::string name) : name(std::move(name)) {}
    void onEvent(engine::Object* sender)
    {
        received.push_back(name);
        // Lets a handler remove another observer while the centre is still working through the
        // same post.
        if (removeOther)
            engine::NotificationCenter::getInstance()->removeAllObservers(removeOther);
    }
    std::string name;
    engine::Object* removeOther = nullptr;
};

class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override { received.clear(); }
    void TearDown() override
    {
        // Removing an observer that is not registered is harmless and returns 0, so all three can
        // be removed whatever the test used.
        for (Observer* o : {&a, &b, &c})
            centre->removeAllObservers(o);
    }
    engine::NotificationCenter* centre = engine::NotificationCenter::getInstance();
    Observer a{"a"}, b{"b"}, c{"c"};
};

TEST_F(NotificationTest, ObserversRunInOrderOfRegistration)
{
    centre->addObserver(&b, callfuncO_selector(Observer::onEvent), "n", nullptr);
    centre->addObserver(&a, callfuncO_selector(Observer::onEvent), "n", nullptr);
    centre->addObserver(&a, callfuncO_selector(Observer::onEvent), "n", nullptr); // ignored: same target and name
    centre->addObserver(&c, callfuncO_selector(Observer::onEvent), "other", nullptr);
    centre->postNotification("n");
    EXPECT_EQ(received, (std::vector<std::string>{"b", "a"}));
    // b and a: the repeated registration adds nothing, and c listens to another name.
    EXPECT_EQ(centre->observerCount("n"), 2);
}

TEST_F(NotificationTest, AnObjectFilterOnlyLetsThatObjectThrough)
{
    engine::Object sender, stranger;
    centre->addObserver(&a, callfuncO_selector(Observer::onEvent), "n", &sender);
    centre->addObserver(&b, callfuncO_selector(Observer::onEvent), "n", nullptr);
    centre->postNotification("n", &stranger);
    centre->postNotification("n", &sender);
    centre->postNotification("n");
    // The stranger's post reaches b, the sender's reaches a and then b, and the post without an
    // object reaches b alone: a filter does not match a missing sender.
    EXPECT_EQ(received, (std::vector<std::string>{"b", "a", "b", "b"}));
}

TEST_F(NotificationTest, AnObserverRemovedDuringAPostIsNotCalled)
{
    a.removeOther = &b;
    centre->addObserver(&a, callfuncO_selector(Observer::onEvent), "n", nullptr);
    centre->addObserver(&b, callfuncO_selector(Observer::onEvent), "n", nullptr);
    centre->postNotification("n");
    // a registered first, so it runs first and removes b before b's turn comes.
    EXPECT_EQ(received, (std::vector<std::string>{"a"}));
    EXPECT_EQ(centre->removeAllObservers(&b), 0);
}

TEST_F(NotificationTest, RemoveObserverTakesOnlyThatName)
{
    centre->addObserver(&a, callfuncO_selector(Observer::onEvent), "n", nullptr);
    centre->addObserver(&a, callfuncO_selector(Observer::onEvent), "m", nullptr);
    centre->removeObserver(&a, "n");
    centre->postNotification("n");
    centre->postNotification("m");
    EXPECT_EQ(received, (std::vector<std::string>{"a"}));
}

} // namespace

namespace {

TEST(NotificationLifetime, AnObserverEndsWithItsTarget)
{
    auto* centre = engine::NotificationCenter::getInstance();
    auto* target = new Observer("gone");
    centre->addObserver(target, callfuncO_selector(Observer::onEvent), "lifetime", nullptr);
    EXPECT_EQ(centre->observerCount("lifetime"), 1);
    // The last reference. If the centre retained its observers, the target would live on and the
    // count would stay 1.
    target->release();
    EXPECT_EQ(centre->observerCount("lifetime"), 0);
    // This test has no fixture to clear the log for it.
    received.clear();
    centre->postNotification("lifetime");
    EXPECT_TRUE(received.empty());
}

} // namespace
