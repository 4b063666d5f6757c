// The touch dispatcher on its own: order by priority, claiming, swallowing, replacement and the
// changes made while touches are being dispatched.
#include <gtest/gtest.h>

#include "tests/engine/input/touch_recorder.h"

#include <climits>
#include <cstdint>
#include <memory>

using namespace engine;

namespace {

// Tests a dispatcher of its own, separate from the shared one. Each recorder writes the calls it
// gets into the common log, and take() returns the lines since the last look and empties it, so
// every check covers one step. The fixture owns the recorders and touches, and the dispatcher
// works with pointers to them.
class DispatcherTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Done first, while the recorders and touches that the dispatcher may refer to still
        // exist.
        dispatcher.removeAllDelegates();
        for (Touch* t : made)
            t->release();
    }
    Touch* touch(int id)
    {
        auto* t = new Touch();
        t->setTouchInfo(id, Point(id, id), Point(id, id));
        made.push_back(t);
        return t;
    }
    TouchRecorder& recorder(const std::string& name, bool claims = true)
    {
        // Held by pointer, so the references given out stay valid when the vector grows.
        recorders.push_back(std::make_unique<TouchRecorder>(&log, name, claims));
        return *recorders.back();
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // The swap empties the log but keeps the same vector object, whose address the recorders
        // hold.
        out.swap(log);
        return out;
    }

    TouchDispatcher dispatcher;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<TouchRecorder>> recorders;
    std::vector<Touch*> made;
};

using Log = std::vector<std::string>;

// An engine object that is also a delegate, counting its destruction.
struct ObjectDelegate : Object, TouchDelegate {
    explicit ObjectDelegate(int* destroyed) : destroyed(destroyed) {}
    // The counter lies outside the object, so it can still be read after the deletion.
    ~ObjectDelegate() override { ++*destroyed; }
    bool touchBegan(Touch*) override
    {
        // The hook may remove this delegate from the dispatcher, so nothing after it reads a
        // member.
        if (onBegan)
            onBegan();
        return true;
    }
    int* destroyed;
    std::function<void()> onBegan;
};

} // namespace

TEST_F(DispatcherTest, TargetedFirstThenStandardEachByPriorityLowestFirst)
{
    dispatcher.addStandardDelegate(&recorder("s2"), 2);
    dispatcher.addTargetedDelegate(&recorder("t5a", false), 5, false);
    // This priority and the one of 1 << 40 below need all 64 bits. Cut down to 32 bits both would
    // become 0, and tmin would run after t-3 and tbig before t5a.
    dispatcher.addTargetedDelegate(&recorder("tmin", false), INT64_MIN, false);
    dispatcher.addStandardDelegate(&recorder("s-1"), -1);
    dispatcher.addTargetedDelegate(&recorder("tbig", false), int64_t(1) << 40, false);
    dispatcher.addTargetedDelegate(&recorder("t-3", false), -3, false);
    dispatcher.addTargetedDelegate(&recorder("t5b", false), 5, false);
    EXPECT_EQ(dispatcher.delegateCount(), 7u);

    dispatcher.touchesBegan({touch(1)});
    // Targeted delegates come before standard ones whatever the numbers: tbig still runs ahead of
    // s-1. The equal pair t5a and t5b keeps its order of arrival.
    EXPECT_EQ(take(), (Log{"tmin began 1", "t-3 began 1", "t5a began 1", "t5b began 1", "tbig began 1",
                           "s-1 begans 1", "s2 begans 1"}));

    // A new priority puts the delegate behind the others of that priority.
    dispatcher.setPriority(5, recorders[2].get()); // tmin
    dispatcher.touchesBegan({touch(2)});
    EXPECT_EQ(take(), (Log{"t-3 began 2", "t5a began 2", "t5b began 2", "tmin began 2", "tbig began 2",
                           "s-1 begans 2", "s2 begans 2"}));
}

TEST_F(DispatcherTest, OnlyAClaimerGetsTheRestOfItsTouch)
{
    dispatcher.addTargetedDelegate(&recorder("claims"), 0, false);
    dispatcher.addTargetedDelegate(&recorder("declines", false), 1, false);
    dispatcher.addStandardDelegate(&recorder("std"), 0);
    Touch* t = touch(7);
    dispatcher.touchesBegan({t});
    dispatcher.touchesMoved({t});
    dispatcher.touchesEnded({t});
    // The decliner hears the begin and nothing more. The standard delegate gets every phase, since
    // it claims nothing and no one swallows.
    EXPECT_EQ(take(), (Log{"claims began 7", "declines began 7", "std begans 7", "claims moved 7", "std moveds 7",
                           "claims ended 7", "std endeds 7"}));

    // After its end the touch belongs to nobody.
    dispatcher.touchesMoved({t});
    EXPECT_EQ(take(), (Log{"std moveds 7"}));

    Touch* c = touch(8);
    dispatcher.touchesBegan({c});
    // Throws away the lines of the begin, so the next check sees the cancel alone.
    take();
    dispatcher.touchesCancelled({c});
    EXPECT_EQ(take(), (Log{"claims cancelled 8", "std cancelleds 8"}));
}

TEST_F(DispatcherTest, SwallowingTakesClaimedTouchesFromLaterDelegates)
{
    TouchRecorder& first = recorder("first");
    first.claims = false;
    // Claims touch 1 only (decided per call through the hook).
    first.onBegan = [&](Touch* t) { first.claims = t->getID() == 1; };
    dispatcher.addTargetedDelegate(&first, 0, true);
    dispatcher.addTargetedDelegate(&recorder("second"), 1, false);
    dispatcher.addStandardDelegate(&recorder("std"), 0);

    Touch* one = touch(1);
    Touch* two = touch(2);
    dispatcher.touchesBegan({one, two});
    // Touch 1 is claimed and swallowed, so neither second nor std sees it. Touch 2 is declined and
    // passes on to both. The move and the end below split the same way.
    EXPECT_EQ(take(), (Log{"first began 1", "first began 2", "second began 2", "std begans 2"}));
    dispatcher.touchesMoved({one, two});
    EXPECT_EQ(take(), (Log{"first moved 1", "second moved 2", "std moveds 2"}));
    dispatcher.touchesEnded({one, two});
    EXPECT_EQ(take(), (Log{"first ended 1", "second ended 2", "std endeds 2"}));
}

TEST_F(DispatcherTest, ChangesDuringADispatchWaitForItsEnd)
{
    TouchRecorder& a = recorder("a");
    TouchRecorder& b = recorder("b");
    TouchRecorder& late = recorder("late");
    bool seenPending = false;
    a.onBegan = [&](Touch* t) {
        // Acts on the first touch only; otherwise touch 2 would remove and add the same delegates
        // again.
        if (t->getID() != 1)
            return;
        dispatcher.removeDelegate(&b);
        dispatcher.addStandardDelegate(&late, -100);
        TouchHandlerInfo info;
        // findHandler() already answers as if the waiting changes were made, so callers inside a
        // dispatch see the result of their own calls.
        seenPending = !dispatcher.findHandler(&b) && dispatcher.findHandler(&late, &info) && !info.targeted &&
                      info.priority == -100;
    };
    dispatcher.addTargetedDelegate(&a, 0, false);
    dispatcher.addTargetedDelegate(&b, 1, false);

    Touch* one = touch(1);
    Touch* two = touch(2);
    dispatcher.touchesBegan({one, two});
    // b is gone at once (also for touch 2 of the same event); late arrives after the event.
    EXPECT_EQ(take(), (Log{"a began 1", "a began 2"}));
    EXPECT_TRUE(seenPending);
    EXPECT_EQ(dispatcher.delegateCount(), 2u);
    dispatcher.touchesMoved({one});
    // b was removed before it could claim touch 1, so only a and the newly added late hear the
    // move.
    EXPECT_EQ(take(), (Log{"a moved 1", "late moveds 1"}));

    // Removing everything from inside a dispatch.
    a.onBegan = [&](Touch*) { dispatcher.removeAllDelegates(); };
    dispatcher.addTargetedDelegate(&b, 1, false);
    dispatcher.touchesBegan({touch(3), touch(4)});
    EXPECT_EQ(take(), (Log{"a began 3"}));
    EXPECT_EQ(dispatcher.delegateCount(), 0u);
}

TEST_F(DispatcherTest, ObjectDelegatesAreHeldWhileRegistered)
{
    int destroyed = 0;
    auto* delegate = new ObjectDelegate(&destroyed);
    dispatcher.addTargetedDelegate(delegate, 0, true);
    // One reference is the creator's and one the dispatcher's. A delegate that is also an engine
    // object is thus kept alive by its registration.
    EXPECT_EQ(delegate->retainCount(), 2u);
    delegate->release(); // the dispatcher is the only owner now

    // Removing itself from inside its own call: it lives until the dispatch is over.
    bool aliveAfterRemove = false;
    delegate->onBegan = [&] {
        // The hook being run is stored inside the delegate, so deleting the delegate here would
        // destroy the function in the middle of its call. The dispatcher therefore has to hold on
        // to it until the event is over.
        dispatcher.removeDelegate(delegate);
        aliveAfterRemove = destroyed == 0;
    };
    dispatcher.touchesBegan({touch(1)});
    EXPECT_TRUE(aliveAfterRemove);
    // The held reference is given back by the time touchesBegan() returns.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(dispatcher.delegateCount(), 0u);
}

TEST_F(DispatcherTest, RegisteringAgainReplacesAndKeepsClaims)
{
    TouchRecorder& a = recorder("a");
    TouchRecorder& other = recorder("other");
    dispatcher.addTargetedDelegate(&a, 5, false);
    dispatcher.addTargetedDelegate(&other, 0, false);
    Touch* t = touch(1);
    // Both delegates claim the touch, as neither swallows yet.
    dispatcher.touchesBegan({t});
    take();

    // The second registration takes over priority and swallowing from the new call and keeps the
    // count at 2. The claim made under the old one is carried along.
    dispatcher.addTargetedDelegate(&a, -1, true);
    TouchHandlerInfo info;
    ASSERT_TRUE(dispatcher.findHandler(&a, &info));
    EXPECT_TRUE(info.targeted);
    EXPECT_EQ(info.priority, -1);
    EXPECT_TRUE(info.swallowsTouches);
    EXPECT_EQ(dispatcher.delegateCount(), 2u);
    // Still the claimer of its touch, now first and swallowing it.
    dispatcher.touchesMoved({t});
    // a now runs first, with -1 before 0, and swallows the touch, so other gets no move although
    // it had claimed the touch as well.
    EXPECT_EQ(take(), (Log{"a moved 1"}));

    // A delegate has one registration at a time, so adding it as standard ends the targeted one.
    dispatcher.addStandardDelegate(&a, 3);
    ASSERT_TRUE(dispatcher.findHandler(&a, &info));
    EXPECT_FALSE(info.targeted);
    dispatcher.removeDelegate(&a);
    EXPECT_FALSE(dispatcher.findHandler(&a));
    dispatcher.removeDelegate(&a); // not registered: nothing happens
    EXPECT_EQ(dispatcher.delegateCount(), 1u);
}

TEST_F(DispatcherTest, StoppedDispatchDeliversNothing)
{
    dispatcher.addTargetedDelegate(&recorder("a"), 0, false);
    dispatcher.addStandardDelegate(&recorder("s"), 0);
    dispatcher.setDispatchEvents(false);
    dispatcher.touchesBegan({touch(1)});
    EXPECT_TRUE(take().empty());
    dispatcher.setDispatchEvents(true);
    // Dispatch is on again, but an event without touches makes no calls, not even to the standard
    // delegate.
    dispatcher.touchesBegan({});
    EXPECT_TRUE(take().empty());
}

TEST_F(DispatcherTest, ATouchThatEndsWhileDispatchIsOffIsClaimedByNobodyAfterwards)
{
    TouchRecorder& first = recorder("first");
    TouchRecorder& second = recorder("second");
    dispatcher.addTargetedDelegate(&first, -10, true);
    dispatcher.addTargetedDelegate(&second, 0, true);
    Touch* t = touch(1);
    // first has the lower priority number and swallows, so second does not learn of this touch.
    dispatcher.touchesBegan({t});                  // first claims it
    dispatcher.setDispatchEvents(false);
    dispatcher.touchesEnded({t});                  // nobody hears the end, but the claim goes
    dispatcher.setDispatchEvents(true);
    take();

    first.claims = false;                          // the same object comes back as a new touch
    dispatcher.touchesBegan({t});
    dispatcher.touchesMoved({t});
    // first declines this time, so second gets the begin, claims it and hears the move. Had the
    // old claim stuck to the Touch object, the move would have gone to first.
    EXPECT_EQ(take(), (Log{"first began 1", "second began 1", "second moved 1"}));
}
