// The scheduler: timers, updates by priority, pausing, and changes made from inside callbacks.
#include "engine/actions/Scheduler.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Target::update() and Target::tick() append the target's name and the kind of call to this shared
// log, and the tests compare the whole list, so one check covers both order and count. It outlives
// each test, so the fixture clears it in SetUp. Time is whatever the tests pass to
// scheduler.update(), which makes every run the same.
std::vector<std::string> calls;

struct Target : engine::Object {
    explicit Target(std::string name) : name(std::move(name)) {}
    void update(float dt) override { calls.push_back(name + ":update"); }
    void tick(float dt)
    {
        calls.push_back(name + ":tick");
        lastDt = dt;
        // Needs both fields set, so a plain Target only records. Unscheduling comes last because
        // it may give up the last reference to this object, and no member is touched after it.
        if (scheduler && unscheduleSelf)
            scheduler->unscheduleAllForTarget(this);
    }
    std::string name;
    float lastDt = 0;
    engine::Scheduler* scheduler = nullptr;
    bool unscheduleSelf = false;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    engine::Scheduler scheduler;
};

TEST_F(SchedulerTest, IntervalTimersFireWithTheTimeThatPassed)
{
    Target t("t");
    scheduler.scheduleSelector(schedule_selector(Target::tick), &t, 0.5f, false);
    for (int i = 0; i < 6; ++i)
        scheduler.update(0.2f);
    // fires at 0.6 (after three frames) and at 1.2
    EXPECT_EQ(calls.size(), 2u);
    // The callback gets the time since its last call, 3 x 0.2 = 0.6, not the interval of 0.5. A
    // timer that carried the extra 0.1 over would fire again at 1.0 and report less.
    EXPECT_NEAR(t.lastDt, 0.6f, 1e-5);
    // The target lives on the stack and the scheduler in the fixture, which lasts longer, so the
    // target must be taken out before it goes out of scope.
    scheduler.unscheduleAllForTarget(&t);
}

TEST_F(SchedulerTest, UpdatesRunByPriorityThenArrival)
{
    Target a("a"), b("b"), c("c");
    // a and c share priority 5, so arrival decides between them; b arrives second but runs first
    // with -1.
    scheduler.scheduleUpdateForTarget(&a, 5, false);
    scheduler.scheduleUpdateForTarget(&b, -1, false);
    scheduler.scheduleUpdateForTarget(&c, 5, false);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"b:update", "a:update", "c:update"}));
    scheduler.unscheduleAll();
}

TEST_F(SchedulerTest, ANewPriorityKeepsTheOnlyHeldTargetAlive)
{
    auto* t = new Target("t");
    scheduler.scheduleUpdateForTarget(t, 0, false);
    t->release(); // only the scheduler holds it
    // The count is 1 here. If the old entry let go before the new one took hold, it would pass
    // through zero and delete t; the count of 1 below also rules out a leaked extra reference.
    scheduler.scheduleUpdateForTarget(t, 3, false);
    EXPECT_EQ(t->retainCount(), 1u);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"t:update"}));
    scheduler.unscheduleUpdateForTarget(t); // the last reference goes
}

TEST_F(SchedulerTest, PausedTargetsWaitAndTheTargetIsRetained)
{
    auto* t = new Target("t");
    // Interval 0 asks for a call on each update, and the last argument starts the timer paused.
    // The count of 2 is the test's reference plus the scheduler's.
    scheduler.scheduleSelector(schedule_selector(Target::tick), t, 0, true);
    EXPECT_EQ(t->retainCount(), 2u);
    scheduler.update(0.1f);
    EXPECT_TRUE(calls.empty());
    scheduler.resumeTarget(t);
    scheduler.update(0.1f);
    EXPECT_EQ(calls.size(), 1u);
    scheduler.unscheduleSelector(schedule_selector(Target::tick), t);
    EXPECT_EQ(t->retainCount(), 1u);
    t->release();
}

TEST_F(SchedulerTest, ACallbackMayUnscheduleItsOwnTarget)
{
    auto* t = new Target("t");
    t->scheduler = &scheduler;
    t->unscheduleSelf = true;
    // Scheduled after t, so it shows that removing t in the middle of a pass does not make the
    // pass skip the next target.
    Target other("other");
    scheduler.scheduleSelector(schedule_selector(Target::tick), t, 0, false);
    scheduler.scheduleSelector(schedule_selector(Target::tick), &other, 0, false);
    t->release(); // only the scheduler holds it now
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"t:tick", "other:tick", "other:tick"}));
    scheduler.unscheduleAll();
}

// A timer target that schedules itself again from its own callback. Its counter hides the file's
// log of the same name inside the struct.
struct Rearming : engine::Object {
    void once(float)
    {
        ++calls;
        // The count has already gone up, so calls 1 and 2 schedule another and call 3 does not,
        // which makes three in total.
        if (calls < 3)
            scheduler->scheduleSelector(schedule_selector(Rearming::once), this, 0, false, 0, 0.1f);
    }
    engine::Scheduler* scheduler = nullptr;
    int calls = 0;
};

TEST_F(SchedulerTest, AOneShotTimerMayScheduleItselfAgainFromItsCall)
{
    Rearming r;
    r.scheduler = &scheduler;
    scheduler.scheduleSelector(schedule_selector(Rearming::once), &r, 0, false, 0, 0.1f);
    // Twenty steps of 0.05 make 1.0, far more than the three delays of 0.1 need, so a timer that
    // failed to stop would show up as extra calls.
    for (int i = 0; i < 20; ++i)
        scheduler.update(0.05f);
    EXPECT_EQ(r.calls, 3);
    EXPECT_FALSE(scheduler.isScheduled(schedule_selector(Rearming::once), &r));
}

struct Adder : engine::Object {
    explicit Adder(engine::Scheduler* s) : scheduler(s), late("late") {}
    void update(float) override
    {
        calls.push_back("adder:update");
        // Without the flag each later update would schedule late again.
        if (!added) {
            added = true;
            scheduler->scheduleUpdateForTarget(&late, -5, false); // before everyone, during the tick
        }
    }
    engine::Scheduler* scheduler;
    Target late;
    bool added = false;
};

TEST_F(SchedulerTest, AnUpdateScheduledDuringATickWaitsForTheNextOne)
{
    Adder adder(&scheduler);
    Target after("after");
    scheduler.scheduleUpdateForTarget(&adder, 0, false);
    scheduler.scheduleUpdateForTarget(&after, 1, false);
    scheduler.update(0.1f);
    // late is missing although it was scheduled during this tick; in the next one its priority of
    // -5 puts it first.
    EXPECT_EQ(calls, (std::vector<std::string>{"adder:update", "after:update"}));
    calls.clear();
    scheduler.update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"late:update", "adder:update", "after:update"}));
    scheduler.unscheduleAll();
}

TEST_F(SchedulerTest, UnscheduleAllRemovesEveryScriptFunction)
{
    // Three different handles make three entries. update() is not called, so none of them is ever
    // run.
    for (int i = 0; i < 3; ++i)
        scheduler.scheduleScriptFunc(100000 + i, 1, false); // handles that name no function
    EXPECT_EQ(scheduler.scriptEntryCount(), 3u);
    scheduler.unscheduleAll();
    EXPECT_EQ(scheduler.scriptEntryCount(), 0u);
}

TEST_F(SchedulerTest, RepeatAndDelayLimitTheCalls)
{
    Target t("t");
    // A repeat count of 2 after a delay of 0.3 gives 1 + 2 = 3 calls. The twenty updates cover
    // 2.0, so the timer has long finished and removed itself, and t needs no unscheduling.
    scheduler.scheduleSelector(schedule_selector(Target::tick), &t, 0.1f, false, 2, 0.3f);
    for (int i = 0; i < 20; ++i)
        scheduler.update(0.1f);
    EXPECT_EQ(calls.size(), 3u); // the first call and two repeats
    EXPECT_FALSE(scheduler.isScheduled(schedule_selector(Target::tick), &t));
}

} // namespace
