// The trace recorder: nothing while off, every thread's events written as trace-event JSON (also
// while threads still record), names escaped, the event limit, and the input dispatchers' slices.
#include "util/Trace.h"

#include "animation/json.h"
#include "engine/input/IMEDispatcher.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchDispatcher.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace trace = util::trace;

// Times are kept just as the JSON gives them, in microseconds by the trace-event format, so a
// slice ends at ts + dur.
struct Slice {
    std::string name;
    double ts = 0, dur = 0;
};

// One written trace, parsed: slices and other events by thread name.
struct Parsed {
    // Stays false if the write fails or the result has no traceEvents array, so tests assert it
    // before they look at the rest.
    bool ok = false;
    // Each list keeps the order of the file; the nesting test depends on that to pair a step with
    // its job.
    std::map<std::string, std::vector<Slice>> slices;   // by thread name
    std::map<std::string, std::vector<double>> counters; // by counter name
    std::vector<std::string> instants;
};

// Accepts null and non-objects, so lookups can be chained, as in member(member(e, "args"),
// "name"), without a check at each level.
const json::Value* member(const json::Value* object, const char* key)
{
    if (!object || object->type() != json::kObject)
        return nullptr;
    return static_cast<const json::Object*>(object)->getValue(key);
}

// A missing or non-string value gives "", so comparing it with an event type simply fails.
std::string text(const json::Value* value)
{
    return value && value->type() == json::kString ? static_cast<const json::String*>(value)->value() : "";
}

// Takes both JSON number types, as a whole number may parse as an integer where a fraction parses
// as a double. Anything else gives -1.
double number(const json::Value* value)
{
    if (!value)
        return -1;
    if (value->type() == json::kDouble)
        return static_cast<const json::Double*>(value)->value();
    if (value->type() == json::kInteger)
        return static_cast<const json::Integer*>(value)->value;
    return -1;
}

Parsed writeAndParse(const std::string& path)
{
    Parsed parsed;
    std::string error;
    if (!trace::write(path, error)) {
        // ADD_FAILURE rather than ASSERT, which needs a function returning void; the caller sees
        // ok still false.
        ADD_FAILURE() << error;
        return parsed;
    }
    std::ifstream in(path);
    std::stringstream whole;
    whole << in.rdbuf();
    // Owns the whole tree. The pointers below all lead into it, so what goes into the result is
    // copied out as strings and numbers.
    std::unique_ptr<json::Value> root(json::parse(whole.str()));
    const json::Value* events = member(root.get(), "traceEvents");
    if (!events || events->type() != json::kArray)
        return parsed;
    const auto* list = static_cast<const json::Array*>(events);
    // Names are gathered in a pass of their own, so a slice finds its thread's name even if the
    // naming event comes later in the list. Slices of an unnamed thread land under "".
    std::map<double, std::string> threadNames;
    for (size_t i = 0; i < list->size(); ++i) {
        const json::Value* e = list->at(i);
        if (text(member(e, "ph")) == "M" && text(member(e, "name")) == "thread_name")
            threadNames[number(member(e, "tid"))] = text(member(member(e, "args"), "name"));
    }
    for (size_t i = 0; i < list->size(); ++i) {
        const json::Value* e = list->at(i);
        const std::string ph = text(member(e, "ph"));
        const std::string name = text(member(e, "name"));
        if (ph == "X")
            parsed.slices[threadNames[number(member(e, "tid"))]].push_back(
                {name, number(member(e, "ts")), number(member(e, "dur"))});
        else if (ph == "C")
            parsed.counters[name].push_back(number(member(member(e, "args"), "value")));
        else if (ph == "i")
            parsed.instants.push_back(name);
    }
    parsed.ok = true;
    return parsed;
}

class TraceTest : public ::testing::Test {
protected:
    // The recorder is shared by the whole process, so it is stopped here even when a failed ASSERT
    // leaves a test early.
    void TearDown() override { trace::stop(); }
    quarnel_test::ScratchDir scratch{"quarnel-trace"};
};

TEST_F(TraceTest, NothingIsRecordedWhileOffAndStartDropsTheLastRecording)
{
    { QUARNEL_TRACE_SCOPE("before"); }
    trace::counter("before", 1);
    trace::start();
    EXPECT_EQ(trace::eventCount(), 0u);
    { QUARNEL_TRACE_SCOPE("during"); }
    trace::stop();
    { QUARNEL_TRACE_SCOPE("after"); }
    trace::instant("after");
    // Only "during" counts: a whole scope is one event, not a begin and an end.
    EXPECT_EQ(trace::eventCount(), 1u);

    trace::start();
    EXPECT_EQ(trace::eventCount(), 0u);
    trace::instant("again");
    Parsed p = writeAndParse(scratch / "t.json");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.instants, std::vector<std::string>{"again"});
    EXPECT_TRUE(p.slices.empty());
}

TEST_F(TraceTest, EveryThreadsSlicesNestOnItsOwnTrackAndAreWrittenWhileThreadsRecord)
{
    // Each job records two slices and a counter, so a thread makes 18000 events and the four make
    // 72000; the default limit has to hold them all.
    constexpr int kThreads = 4, kJobs = 6000; // more than one chunk of events each
    static const char* const names[kThreads] = {"worker a", "worker b", "worker c", "worker d"};
    trace::start();
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &running] {
            trace::nameThread(names[t]);
            for (int i = 0; i < kJobs; ++i) {
                // Scopes close in reverse order of declaration, so "step" ends and is recorded
                // before "job".
                QUARNEL_TRACE_SCOPE("job");
                QUARNEL_TRACE_SCOPE("step");
                trace::counter("jobs", i);
            }
            running.fetch_sub(1);
        });
    // Written while they record: each write is whole JSON.
    int midway = 0;
    // The cap bounds the number of midway writes; if the workers finish first there may be fewer,
    // or none.
    while (running.load() > 0 && midway < 20) {
        ASSERT_TRUE(writeAndParse(scratch / "midway.json").ok);
        ++midway;
    }
    // Joined before the last write, so that its counts are exact.
    for (std::thread& thread : threads)
        thread.join();
    Parsed p = writeAndParse(scratch / "t.json");
    ASSERT_TRUE(p.ok);
    for (const char* name : names) {
        const std::vector<Slice>& slices = p.slices[name];
        ASSERT_EQ(slices.size(), 2u * kJobs) << name;
        // Each step ends before its job does, and inside it (the step's slice is written first).
        for (size_t i = 0; i + 1 < slices.size(); i += 2) {
            ASSERT_EQ(slices[i].name, "step");
            ASSERT_EQ(slices[i + 1].name, "job");
            EXPECT_GE(slices[i].ts, slices[i + 1].ts);
            // The slack of 1e-3 absorbs rounding in the two sums.
            EXPECT_LE(slices[i].ts + slices[i].dur, slices[i + 1].ts + slices[i + 1].dur + 1e-3);
        }
    }
    // Counters are grouped by name alone, so the four threads add up to 24000 samples.
    EXPECT_EQ(p.counters["jobs"].size(), static_cast<size_t>(kThreads * kJobs));
}

TEST_F(TraceTest, NamesAreEscapedAndInternedNamesAreStable)
{
    const char* odd = trace::intern("say \"hi\"\\ \n\t over");
    // Both sides are const char*, so this compares addresses: the same text must give the same
    // pointer, not just an equal string.
    EXPECT_EQ(trace::intern("say \"hi\"\\ \n\t over"), odd);
    EXPECT_NE(trace::intern("other"), odd);
    trace::start();
    // The odd name serves as thread name and slice name, so escaping is tested in both places.
    trace::nameThread(odd);
    { QUARNEL_TRACE_SCOPE(odd); }
    Parsed p = writeAndParse(scratch / "t.json");
    ASSERT_TRUE(p.ok) << "the file does not parse";
    ASSERT_EQ(p.slices[odd].size(), 1u);
    EXPECT_EQ(p.slices[odd][0].name, odd);
    // The thread's name would otherwise remain the odd one after this test.
    trace::nameThread("main");
}

TEST_F(TraceTest, EventsPastTheLimitAreDroppedAndCounted)
{
    // With room for 100, the first 100 of the 150 ticks fill the recording and the other 50 only
    // raise the dropped count.
    trace::start(100);
    for (int i = 0; i < 150; ++i)
        trace::instant("tick");
    EXPECT_EQ(trace::eventCount(), 100u);
    EXPECT_EQ(trace::droppedCount(), 50u);
    trace::start();
    EXPECT_EQ(trace::droppedCount(), 0u);
}

TEST_F(TraceTest, TouchAndKeyDispatchAreSlices)
{
    trace::start();
    // The slices are looked up by this name below.
    trace::nameThread("main");
    engine::Touch touch;
    touch.setTouchInfo(0, engine::Point(10, 20), engine::Point(10, 20));
    engine::TouchDispatcher::getInstance()->touches({&touch}, engine::TouchPhase::Began);
    engine::IMEDispatcher::getInstance()->dispatchInsertText("a", 1);
    engine::IMEDispatcher::getInstance()->dispatchDeleteBackward();
    Parsed p = writeAndParse(scratch / "t.json");
    ASSERT_TRUE(p.ok);
    std::vector<std::string> names;
    for (const Slice& s : p.slices["main"])
        names.push_back(s.name);
    // One touch call gives one slice, and inserting and deleting text give a "key" slice each, in
    // the order dispatched.
    EXPECT_EQ(names, (std::vector<std::string>{"touch", "key", "key"}));
}

} // namespace
