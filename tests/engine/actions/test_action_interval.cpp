// Interval actions: their curves, end states, frame counts, re-initialisation and composition.
#include "action_fixture.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/NodeActions.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Holds position, scale and rotation together, so a case also notices a change it did not ask for:
// a move must leave scale 2 and rotation 30 alone.
struct NodeState {
    Point position;
    float scaleX, scaleY, rotation;
};

// Compares with small tolerances because the values come from float interpolation. The text in
// where names the case and the moment in a failure message.
void expectState(const Node* node, const NodeState& want, const std::string& where)
{
    EXPECT_NEAR(node->getPositionX(), want.position.x, 1e-3) << where;
    EXPECT_NEAR(node->getPositionY(), want.position.y, 1e-3) << where;
    EXPECT_NEAR(node->getScaleX(), want.scaleX, 1e-4) << where;
    EXPECT_NEAR(node->getScaleY(), want.scaleY, 1e-4) << where;
    EXPECT_NEAR(node->getRotation(), want.rotation, 1e-3) << where;
}

BezierConfig curve(Point c1, Point c2, Point end)
{
    BezierConfig config;
    config.controlPoint1 = c1;
    config.controlPoint2 = c2;
    config.endPosition = end;
    return config;
}

} // namespace

// Every case starts from position (10, 20), scale 2, rotation 30 and lasts 0.5 s: 1 tick at
// progress 0, then 32 frames of 1/64 s. "mid" is the state at progress 0.5.
TEST_F(ActionTest, IntervalActionsFollowTheirCurvesAndEndExactly)
{
    // At progress 0.5 a cubic curve is (start + 3 * cp1 + 3 * cp2 + end) / 8. BezierTo takes the
    // points as they are: x = (10 + 30 + 90 + 50) / 8 = 22.5. BezierBy takes them as offsets from
    // the start: x = 10 + (0 + 30 + 90 + 50) / 8 = 31.25, and it ends at 10 + 50 = 60.
    const Point cp1(10, 20), cp2(30, 40), endPoint(50, 60);
    struct Case {
        const char* name;
        // A factory rather than a ready action: the object is created in the loop, when its case
        // is about to run.
        std::function<ActionInterval*()> make;
        // The values follow from the common start state. ScaleBy 3, for example, takes scale 2 to
        // 6 and so passes 4 half-way, while ScaleTo 4 passes 3.
        NodeState mid, end;
    } cases[] = {
        {"MoveTo", [] { return MoveTo::create(0.5f, Point(110, 220)); },
         {{60, 120}, 2, 2, 30}, {{110, 220}, 2, 2, 30}},
        {"MoveBy", [] { return MoveBy::create(0.5f, Point(100, -20)); },
         {{60, 10}, 2, 2, 30}, {{110, 0}, 2, 2, 30}},
        {"ScaleTo one scale", [] { return ScaleTo::create(0.5f, 4); },
         {{10, 20}, 3, 3, 30}, {{10, 20}, 4, 4, 30}},
        {"ScaleTo two scales", [] { return ScaleTo::create(0.5f, 3, 6); },
         {{10, 20}, 2.5f, 4, 30}, {{10, 20}, 3, 6, 30}},
        {"ScaleBy", [] { return ScaleBy::create(0.5f, 3); },
         {{10, 20}, 4, 4, 30}, {{10, 20}, 6, 6, 30}},
        {"RotateBy", [] { return RotateBy::create(0.5f, 90); },
         {{10, 20}, 2, 2, 75}, {{10, 20}, 2, 2, 120}},
        // 30 -> 270 the short way is -120 degrees: half-way is -30 (330), the end is 270 itself.
        {"RotateTo", [] { return RotateTo::create(0.5f, 270); },
         {{10, 20}, 2, 2, 330}, {{10, 20}, 2, 2, 270}},
        {"BezierTo", [=] { return BezierTo::create(0.5f, curve(cp1, cp2, endPoint)); },
         {{22.5f, 32.5f}, 2, 2, 30}, {{50, 60}, 2, 2, 30}},
        {"BezierBy", [=] { return BezierBy::create(0.5f, curve(cp1, cp2, endPoint)); },
         {{31.25f, 50}, 2, 2, 30}, {{60, 80}, 2, 2, 30}},
    };
    for (const Case& c : cases) {
        // The previous case left its end state on the node, so the start is set again before the
        // action runs and reads it.
        node->setPosition(10, 20);
        node->setScale(2);
        node->setRotation(30);
        node->runAction(c.make());
        // The 16 frames after the tick at progress 0 make 0.25 s, half of the duration.
        frames(1 + 16);
        expectState(node, c.mid, std::string(c.name) + " mid");
        // The other 16 frames must finish the action. Another count would mean that it ended early
        // or needed an extra frame.
        EXPECT_EQ(runToEnd(), 16) << c.name;
        expectState(node, c.end, std::string(c.name) + " end");
    }
}

TEST_F(ActionTest, RefusedArgumentsCreateNothing)
{
    // NaN needs a case of its own: comparisons such as duration < 0 are false for it, so a check
    // for negative values alone would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(MoveTo::create(-0.1f, Point()), nullptr);
    EXPECT_EQ(MoveBy::create(nan, Point()), nullptr);
    EXPECT_EQ(DelayTime::create(-1), nullptr);
    EXPECT_EQ(Sequence::createWithTwoActions(DelayTime::create(1), nullptr), nullptr);
    EXPECT_EQ(Sequence::create({}), nullptr);
    EXPECT_EQ(Spawn::createWithTwoActions(nullptr, DelayTime::create(1)), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);

    Sequence* sequence = Sequence::createWithTwoActions(DelayTime::create(1), DelayTime::create(2));
    // A sequence lasts as long as its two parts together, so one that contained itself could have
    // no finite duration.
    EXPECT_FALSE(sequence->initWithTwoActions(sequence, DelayTime::create(1))) << "a sequence inside itself";
}

TEST_F(ActionTest, KeptActionsRunAgainWithNewValues)
{
    ScaleTo* scale = ScaleTo::create(0.25f, 3);
    // The reference held here keeps the object beyond its first run, so that it can be
    // re-initialised and run again.
    scale->retain();
    node->runAction(scale);
    runToEnd();
    // The next run starts from this scale, so its half-way value of (3 + 2) / 2 = 2.5 depends on
    // it.
    ASSERT_FLOAT_EQ(node->getScaleX(), 3);

    // The next run of the same object scales both axes to 2 over 0.5 s.
    ASSERT_TRUE(scale->initWithDuration(0.5f, 2));
    node->runAction(scale);
    frames(1 + 16);
    EXPECT_FLOAT_EQ(node->getScaleX(), 2.5f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 2.5f);
    EXPECT_EQ(runToEnd(), 16);
    EXPECT_FLOAT_EQ(node->getScaleY(), 2);

    // A refused duration leaves the previous values in place.
    EXPECT_FALSE(scale->initWithDuration(-1, 7));
    EXPECT_FLOAT_EQ(scale->getDuration(), 0.5f);
    // Moves the scale away from 2, so that the final 2 has to come from a new run and not from the
    // one before.
    node->setScale(1);
    node->runAction(scale);
    runToEnd();
    EXPECT_FLOAT_EQ(node->getScaleX(), 2);
    scale->release();

    // ScaleBy re-initialised through the scale-to initialiser multiplies.
    ScaleBy* by = ScaleBy::create(0.25f, 2);
    by->retain();
    ASSERT_TRUE(by->initWithDuration(0.25f, 3));
    node->runAction(by);
    runToEnd();
    // The node is at scale 2 from the run above, so the new factor gives 2 * 3 = 6. The old factor
    // would give 4, and treating 3 as a target scale would give 3.
    EXPECT_FLOAT_EQ(node->getScaleX(), 6);
    by->release();

    MoveTo* move = MoveTo::create(1, Point(5, 5));
    move->retain();
    ASSERT_TRUE(move->initWithDuration(0.25f, Point(-40, 80)));
    node->runAction(move);
    // The new 0.25 s count, not the 1 s from creation: 1 starting tick and 16 frames.
    EXPECT_EQ(runToEnd(), 17);
    EXPECT_EQ(node->getPosition(), Point(-40, 80));
    move->release();
}

TEST_F(ActionTest, SequenceRunsItsActionsInTurnAndCanBeRefilled)
{
    node->setPosition(10, 20);
    Sequence* sequence = Sequence::createWithTwoActions(MoveTo::create(0.25f, Point(100, 20)),
                                                        MoveTo::create(0.25f, Point(100, 120)));
    sequence->retain();
    node->runAction(sequence);
    // After 0.125 s the first move is half-way, at x = (10 + 100) / 2 = 55. An unchanged y shows
    // that the second move has not begun.
    frames(1 + 8);
    EXPECT_NEAR(node->getPositionX(), 55, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 20, 1e-4);
    // Now 0.375 s have passed, which is half-way through the second move: y = (20 + 120) / 2 = 70.
    // That move started from where the first one ended.
    frames(16);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 70, 1e-4);
    EXPECT_EQ(runToEnd(), 8);
    EXPECT_EQ(node->getPosition(), Point(100, 120));

    // Refilled: it runs the new pair, and nothing of the old one.
    ASSERT_TRUE(sequence->initWithTwoActions(MoveBy::create(0.25f, Point(0, -100)), ScaleTo::create(0.125f, 5)));
    // The duration is worked out again from the new pair: 0.25 + 0.125.
    EXPECT_FLOAT_EQ(sequence->getDuration(), 0.375f);
    node->setPosition(0, 0);
    node->runAction(sequence);
    // Stops on the frame where the move completes. The scale is still 1 there, so the second
    // action has not run ahead of its turn.
    frames(1 + 16);
    EXPECT_EQ(node->getPosition(), Point(0, -100));
    EXPECT_FLOAT_EQ(node->getScaleX(), 1);
    runToEnd();
    EXPECT_FLOAT_EQ(node->getScaleX(), 5);
    EXPECT_EQ(node->getPosition(), Point(0, -100));
    sequence->release();
}

TEST_F(ActionTest, SequenceFromAListKeepsOrderAndTiming)
{
    std::vector<std::string> calls;
    // The list is captured by reference because the test reads it afterwards. The name is captured
    // by value in the inner function, which runs after this lambda's parameter is gone.
    auto mark = [&](const char* name) {
        return CallFunc::create([&calls, name](Node*) { calls.push_back(name); });
    };
    node->runAction(Sequence::create({mark("a"), DelayTime::create(0.25f), mark("b"), DelayTime::create(0.25f),
                                      mark("c")}));
    // Nothing comes before "a", so the tick at time 0 already calls it.
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    // 15 frames are 15/64 s, just short of the 0.25 s delay. The next frame completes the delay
    // and calls "b" at once.
    frames(15);
    EXPECT_EQ(calls.size(), 1u);
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(runToEnd(), 16);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));

    // One action alone is a sequence too.
    calls.clear();
    node->runAction(Sequence::create({mark("only")}));
    runToEnd();
    EXPECT_EQ(calls, (std::vector<std::string>{"only"}));
}

TEST_F(ActionTest, LongFramesSkipNothing)
{
    // One frame longer than the whole sequence: the move still ends at its destination, the call
    // happens once.
    int calls = 0;
    node->runAction(Sequence::create({MoveTo::create(0.25f, Point(30, 40)), CallFunc::create([&](Node*) { ++calls; }),
                                      MoveBy::create(0.25f, Point(1, 1))}));
    // The starting tick is separate, so that the 10 s frame is the one that has to cover the whole
    // 0.5 s sequence.
    frames(1);
    frames(1, 10.0f);
    // (30, 40) plus (1, 1): the second move must take its start after the first has reached its
    // destination, even though both finish in one frame.
    EXPECT_EQ(node->getPosition(), Point(31, 41));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    // The same for a repeat: every run happens.
    calls = 0;
    node->setPosition(0, 0);
    node->runAction(Repeat::create(
        Sequence::createWithTwoActions(MoveBy::create(0.125f, Point(10, 0)), CallFunc::create([&](Node*) { ++calls; })),
        3));
    frames(1);
    // The three runs take 0.375 s together, so they all fall within this one frame, and each adds
    // 10 to x.
    frames(1, 10.0f);
    EXPECT_EQ(calls, 3);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-4);
}

TEST_F(ActionTest, RepeatRunsTheActionTheGivenNumberOfTimes)
{
    int calls = 0;
    node->setPosition(10, 0);
    node->runAction(Repeat::create(
        Sequence::createWithTwoActions(MoveBy::create(0.125f, Point(10, 0)), CallFunc::create([&](Node*) { ++calls; })),
        3));
    // One run takes 8 frames, and its call comes in the frame that completes the move: x goes from
    // 10 to 20.
    frames(1 + 8);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(node->getPositionX(), 20, 1e-4);
    // Two runs of 8 frames are left. The moves add up over the runs, so x ends at 10 + 3 * 10 =
    // 40.
    EXPECT_EQ(runToEnd(), 16);
    EXPECT_EQ(calls, 3);
    EXPECT_NEAR(node->getPositionX(), 40, 1e-4);

    // An instant action repeated runs that many times in one frame; zero times runs nothing.
    calls = 0;
    node->runAction(Repeat::create(CallFunc::create([&](Node*) { ++calls; }), 4));
    // Adding 100 makes a stray call by the zero-times repeat easy to tell from the four calls of
    // the other one.
    node->runAction(Repeat::create(CallFunc::create([&](Node*) { calls += 100; }), 0));
    EXPECT_EQ(runToEnd(), 1);
    EXPECT_EQ(calls, 4);
}

TEST_F(ActionTest, RepeatForeverNeverEndsAndCarriesTimeOver)
{
    int calls = 0;
    Action* forever = node->runAction(RepeatForever::create(
        Sequence::createWithTwoActions(DelayTime::create(0.25f), CallFunc::create([&](Node*) { ++calls; }))));
    // 64 frames of 1/64 s hold four loops of 0.25 s.
    frames(1 + 64); // one second
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(node->numberOfRunningActions(), 1u);
    // The action does not end by itself, and its callback refers to the local counter, so it is
    // stopped before the test returns.
    node->stopAction(forever);

    // Frames of 0.375 s over a 0.25 s loop: 3 s hold 12 runs, however the frames cut them.
    calls = 0;
    forever = node->runAction(RepeatForever::create(
        Sequence::createWithTwoActions(DelayTime::create(0.25f), CallFunc::create([&](Node*) { ++calls; }))));
    frames(1);
    // The first frame finishes one loop with 0.125 s over. With that remainder the second has 0.5
    // s and finishes two. Three runs per pair of frames make 12 over four pairs, while dropping
    // the remainder would give 8.
    frames(8, 0.375f);
    EXPECT_EQ(calls, 12);
    node->stopAction(forever);
}

TEST_F(ActionTest, SpawnRunsBothAndEachEndsOnce)
{
    int calls = 0;
    node->setPosition(10, 20);
    node->runAction(Spawn::create({MoveTo::create(0.5f, Point(110, 20)), ScaleTo::create(0.25f, 4),
                                   CallFunc::create([&](Node*) { ++calls; })}));
    // The call sits beside the longer actions, not after them, so it happens in the first tick.
    frames(1);
    EXPECT_EQ(calls, 1);
    // At 0.25 s the scaling is complete and the move is half-way, at x = (10 + 110) / 2 = 60. The
    // spawn goes on until its longest action ends.
    frames(16);
    EXPECT_NEAR(node->getPositionX(), 60, 1e-4);
    EXPECT_FLOAT_EQ(node->getScale(), 4);
    EXPECT_EQ(runToEnd(), 16);
    EXPECT_EQ(node->getPosition(), Point(110, 20));
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionTest, BlinkTogglesAndRestoresVisibility)
{
    for (bool visibleAtStart : {true, false}) {
        node->setVisible(visibleAtStart);
        node->runAction(Blink::create(1, 4));
        int changes = 0;
        bool last = node->isVisible();
        // Steps frame by frame because the end state alone cannot show how often the visibility
        // changed.
        while (node->numberOfRunningActions() > 0) {
            frames(1);
            if (node->isVisible() != last)
                ++changes;
            last = node->isVisible();
        }
        EXPECT_EQ(changes, 2 * 4) << visibleAtStart; // each blink hides and shows once
        EXPECT_EQ(node->isVisible(), visibleAtStart);
    }

    // Stopped while hidden, the node comes back as it was.
    node->setVisible(true);
    Action* blink = node->runAction(Blink::create(1, 2));
    frames(2);
    // The check after stopping means something only if the node is hidden at this moment, so the
    // test gives up here otherwise.
    ASSERT_FALSE(node->isVisible());
    node->stopAction(blink);
    EXPECT_TRUE(node->isVisible());

    // Zero blinks change nothing.
    node->runAction(Blink::create(0.25f, 0));
    // Looks after each frame, since a short flicker would not show in the final state.
    while (node->numberOfRunningActions() > 0) {
        frames(1);
        ASSERT_TRUE(node->isVisible());
    }
}

TEST_F(ActionTest, ReversedActionsUndoTheOriginal)
{
    node->setPosition(10, 20);
    node->setRotation(5);
    auto* forward = Sequence::createWithTwoActions(MoveBy::create(0.25f, Point(30, -10)), RotateBy::create(0.25f, 45));
    node->runAction(Sequence::createWithTwoActions(forward, forward->reverse()));
    // 32 frames after the starting tick the forward half is complete: (10 + 30, 20 - 10) and 5 +
    // 45 degrees. Without this check, a sequence that did nothing would pass the final one.
    frames(1 + 32);
    EXPECT_EQ(node->getPosition(), Point(40, 10));
    EXPECT_FLOAT_EQ(node->getRotation(), 50);
    runToEnd();
    EXPECT_EQ(node->getPosition(), Point(10, 20));
    EXPECT_FLOAT_EQ(node->getRotation(), 5);

    // The curve walked back ends where the forward curve began.
    BezierBy* bezier = BezierBy::create(0.25f, curve(Point(10, 20), Point(30, 40), Point(50, 60)));
    // The node is back at (10, 20), so the offsets lead it to (60, 80) and the reversed curve has
    // to bring it home.
    node->runAction(Sequence::createWithTwoActions(bezier, bezier->reverse()));
    runToEnd();
    EXPECT_NEAR(node->getPositionX(), 10, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 20, 1e-4);
}

TEST_F(ActionTest, StoppingACompositeStopsTheRunningInnerAction)
{
    auto* inner = MoveBy::create(1, Point(10, 0));
    auto* repeat = Repeat::create(Sequence::createWithTwoActions(DelayTime::create(0.125f), inner), 2);
    node->runAction(repeat);
    // 0.25 s covers the 0.125 s delay and puts the inner move in the middle of its run.
    frames(1 + 16);
    ASSERT_EQ(inner->getTarget(), node);
    node->stopAction(repeat);
    // The move sits two levels down, inside the sequence inside the repeat. Its cleared target
    // shows that the stop was passed through both.
    EXPECT_EQ(inner->getTarget(), nullptr);
    EXPECT_EQ(repeat->getTarget(), nullptr);
}
