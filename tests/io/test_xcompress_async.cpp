// Asynchronous extraction: jobs run on the worker pool and each result reaches its Lua function
// through the engine scheduler, one per frame; the pool ends after the last delivery and a later
// job starts a fresh one.
#include "io/XCompress.h"

#include "engine/actions/Scheduler.h"
#include "engine/platform/Director.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaSupport.h"
#include "tests/io/archive_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace archive_test;

namespace {

// Threads of this process, from the kernel's list.
size_t threadCount()
{
    size_t n = 0;
    for (const auto& item : fs::directory_iterator("/proc/self/task")) {
        (void)item;
        ++n;
    }
    return n;
}

// The process's file creation mask as the kernel reports it (umask() would have to change it to
// read it).
mode_t currentMask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return static_cast<mode_t>(-1);
}

class XCompressAsyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack_ = engine::currentLuaStack();
        L_ = stack_->getLuaState();
        // Every call is recorded with the frame it arrived in.
        ASSERT_EQ(luaL_dostring(L_, "calls = {}; frameNo = 0\n"
                                    "function onExtracted(src, dest, ok)\n"
                                    "  calls[#calls + 1] = {src = src, dest = dest, ok = ok, frame = frameNo}\n"
                                    "end"),
                  0);
        scheduler_ = engine::Director::getInstance()->getScheduler();
    }

    int newHandler()
    {
        lua_getglobal(L_, "onExtracted");          /* onExtracted */
        const int handler = toluafix_ref_function(L_, -1, 0);
        lua_pop(L_, 1);                             /* (empty) */
        return handler;
    }

    // Lets one frame pass: the script's frame counter and then the scheduler.
    void frame()
    {
        lua_pushinteger(L_, ++frames_);
        lua_setglobal(L_, "frameNo");
        scheduler_->update(1.0f / 60);
    }

    // Steps frames until `count` calls arrived (at most 60 s of waiting).
    void framesUntilCalls(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (callCount() < count && std::chrono::steady_clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(callCount(), count);
    }

    int callCount()
    {
        lua_getglobal(L_, "calls");                 /* calls */
        const int n = static_cast<int>(lua_objlen(L_, -1));
        lua_pop(L_, 1);
        return n;
    }

    struct Call {
        std::string src, dest;
        bool ok;
        int frame;
    };
    Call call(int index)
    {
        Call c;
        lua_getglobal(L_, "calls");                 /* calls */
        lua_rawgeti(L_, -1, index);                 /* calls, call */
        lua_getfield(L_, -1, "src");                /* calls, call, src */
        c.src = lua_tostring(L_, -1);
        lua_getfield(L_, -2, "dest");               /* calls, call, src, dest */
        c.dest = lua_tostring(L_, -1);
        lua_getfield(L_, -3, "ok");                 /* calls, call, src, dest, ok */
        EXPECT_TRUE(lua_isboolean(L_, -1));
        c.ok = lua_toboolean(L_, -1);
        lua_getfield(L_, -4, "frame");              /* calls, call, src, dest, ok, frame */
        c.frame = static_cast<int>(lua_tointeger(L_, -1));
        lua_pop(L_, 6);
        return c;
    }

    bool handlerAlive(int handler)
    {
        toluafix_get_function_by_refid(L_, handler); /* function or nil */
        const bool alive = lua_isfunction(L_, -1);
        lua_pop(L_, 1);
        return alive;
    }

    bool deliveryScheduled()
    {
        return scheduler_->isScheduled(schedule_selector(XCompress::unCompressFileAsyncCallback),
                                       XCompress::getInstance());
    }

    ScratchDir dir_;
    engine::LuaStack* stack_ = nullptr;
    lua_State* L_ = nullptr;
    engine::Scheduler* scheduler_ = nullptr;
    int frames_ = 0;
};

TEST_F(XCompressAsyncTest, EachResultReachesItsHandlerOnItsOwnFrame)
{
    makeZip(dir_.path() / "a.zip", {{"a.txt", "zip"}});
    make7z(dir_.path() / "b.7z", {{"d/b.txt", "7z"}});
    writeFile(dir_.path() / "c.bin", "neither");
    const std::vector<std::pair<std::string, std::string>> jobs = {
        {dir_.str("a.zip"), dir_.str("a") + "/"}, {dir_.str("b.7z"), dir_.str("b")}, {dir_.str("c.bin"), dir_.str("c")}};

    std::vector<int> handlers;
    for (const auto& [src, dest] : jobs) {
        handlers.push_back(newHandler());
        XCompress::getInstance()->unCompressFileAsync(src, dest, false, handlers.back());
    }
    EXPECT_TRUE(deliveryScheduled());
    framesUntilCalls(3);

    std::map<std::string, bool> results;
    std::set<int> frames;
    for (int i = 1; i <= 3; ++i) {
        const Call c = call(i);
        results[c.src] = c.ok;
        frames.insert(c.frame);
        const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.first == c.src; });
        ASSERT_NE(job, jobs.end());
        EXPECT_EQ(c.dest, job->second);
    }
    EXPECT_EQ(frames.size(), 3u) << "one delivery per frame";
    EXPECT_EQ(results, (std::map<std::string, bool>{
                           {dir_.str("a.zip"), true}, {dir_.str("b.7z"), true}, {dir_.str("c.bin"), false}}));
    EXPECT_EQ(readFile(dir_.path() / "a/a.txt"), "zip");
    EXPECT_EQ(readFile(dir_.path() / "b/d/b.txt"), "7z");
    for (int handler : handlers)
        EXPECT_FALSE(handlerAlive(handler)) << "released after its one call";
    EXPECT_FALSE(deliveryScheduled());
}

TEST_F(XCompressAsyncTest, TwoResultsReadyInOneFrameComeOnConsecutiveFrames)
{
    makeZip(dir_.path() / "a.zip", {{"a.txt", "1"}});
    makeZip(dir_.path() / "b.zip", {{"b.txt", "2"}});
    XCompress::getInstance()->unCompressFileAsync(dir_.str("a.zip"), dir_.str("a") + "/", true, newHandler());
    XCompress::getInstance()->unCompressFileAsync(dir_.str("b.zip"), dir_.str("b") + "/", true, newHandler());

    // With deleteSource the archive goes just before the result is queued: once both are gone and a
    // moment has passed, both results wait for delivery.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((fs::exists(dir_.path() / "a.zip") || fs::exists(dir_.path() / "b.zip")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    frame();
    EXPECT_EQ(callCount(), 1);
    frame();
    ASSERT_EQ(callCount(), 2);
    EXPECT_EQ(call(2).frame, call(1).frame + 1);
    EXPECT_TRUE(call(1).ok && call(2).ok);
    frame();
    EXPECT_EQ(callCount(), 2);
    EXPECT_FALSE(deliveryScheduled());
}

TEST_F(XCompressAsyncTest, AJobOutlivesTheInstanceThatQueuedIt)
{
    // Scripts may make their own instances, and the binding deletes them outright when Lua collects
    // them: nothing of the pending job may hold on to such an instance.
    makeZip(dir_.path() / "a.zip", {{"a.txt", "1"}});
    auto* own = new XCompress();
    own->unCompressFileAsync(dir_.str("a.zip"), dir_.str("out") + "/", false, newHandler());
    EXPECT_EQ(own->retainCount(), 1u) << "the delivery must not be scheduled on this instance";
    delete own;
    EXPECT_TRUE(deliveryScheduled());
    framesUntilCalls(1);
    EXPECT_TRUE(call(1).ok);
    EXPECT_EQ(readFile(dir_.path() / "out/a.txt"), "1");
    EXPECT_FALSE(deliveryScheduled());
}

TEST_F(XCompressAsyncTest, PoolStopsAfterLastDeliveryAndRestartsFresh)
{
    // A first thread makes a sanitizer start its own helper thread now, not inside the count.
    std::thread([] {}).join();
    const size_t idle = threadCount();
    const size_t workers = static_cast<size_t>(XCompress::getInstance()->mThreadCount);
    ASSERT_GE(workers, 1u);
    makeZip(dir_.path() / "a.zip", {{"a.txt", "1"}});

    for (int round = 1; round <= 2; ++round) {
        XCompress::getInstance()->unCompressFileAsync(dir_.str("a.zip"), dir_.str("out") + "/", false, newHandler());
        EXPECT_TRUE(deliveryScheduled()) << round;
        EXPECT_EQ(threadCount(), idle + workers) << round;
        framesUntilCalls(round);
        EXPECT_TRUE(call(round).ok) << round;
        EXPECT_FALSE(deliveryScheduled()) << round;
        EXPECT_EQ(threadCount(), idle) << "workers joined, round " << round;
    }
}

TEST_F(XCompressAsyncTest, ACancelDropsEveryPendingResultAndReleasesItsHandler)
{
    makeZip(dir_.path() / "a.zip", {{"a.txt", "1"}});
    makeZip(dir_.path() / "b.zip", {{"b.txt", "2"}});
    const int first = newHandler(), second = newHandler();
    XCompress::getInstance()->unCompressFileAsync(dir_.str("a.zip"), dir_.str("a") + "/", false, first);
    XCompress::getInstance()->unCompressFileAsync(dir_.str("b.zip"), dir_.str("b") + "/", false, second);
    XCompress::cancelAsync();
    EXPECT_FALSE(handlerAlive(first));
    EXPECT_FALSE(handlerAlive(second));
    EXPECT_FALSE(deliveryScheduled());

    // The cancelled extractions still finish on their workers; nothing of them is delivered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!fs::exists(dir_.path() / "a/a.txt") || !fs::exists(dir_.path() / "b/b.txt")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A job after the cancel is delivered alone, by a fresh pool.
    XCompress::getInstance()->unCompressFileAsync(dir_.str("a.zip"), dir_.str("c") + "/", false, newHandler());
    framesUntilCalls(1);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(callCount(), 1);
    EXPECT_EQ(call(1).dest, dir_.str("c") + "/");
    EXPECT_FALSE(deliveryScheduled());
}

TEST_F(XCompressAsyncTest, ConcurrentJobsCreateNothingWiderThanTheMask)
{
    // Many jobs at once on the pool, folders (directory entries, parents made for file entries,
    // destinations) and files created side by side; the mask is known and must hold throughout.
    const mode_t before = ::umask(027);
    std::vector<Entry> zipEntries, sevenZEntries;
    for (int d = 0; d < 30; ++d) {
        const std::string folder = "d" + std::to_string(d);
        zipEntries.push_back({folder + "/", ""});
        sevenZEntries.push_back({folder, "", Entry::kDirectory});
        for (int f = 0; f < 10; ++f)
            for (auto* list : {&zipEntries, &sevenZEntries})
                list->push_back({folder + "/f" + std::to_string(f), "x"});
        for (auto* list : {&zipEntries, &sevenZEntries})
            list->push_back({"p" + std::to_string(d) + "/q/r.txt", "y"});
    }
    makeZip(dir_.path() / "many.zip", zipEntries);
    make7z(dir_.path() / "many.7z", sevenZEntries);
    fs::create_directories(dir_.path() / "out");
    const int jobs = 2 * std::max(2, XCompress::getInstance()->mThreadCount);
    for (int j = 0; j < jobs; ++j)
        XCompress::getInstance()->unCompressFileAsync(dir_.str(j % 2 ? "many.7z" : "many.zip"),
                                                      dir_.str("out/" + std::to_string(j)) + "/", false, newHandler());
    std::set<mode_t> masksSeen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (callCount() < jobs && std::chrono::steady_clock::now() < deadline) {
        masksSeen.insert(currentMask());
        frame();
    }
    ASSERT_EQ(callCount(), jobs);
    EXPECT_EQ(::umask(before), 027u);
    EXPECT_EQ(masksSeen, (std::set<mode_t>{027}));

    size_t files = 0, folders = 0;
    for (const auto& item : fs::recursive_directory_iterator(dir_.path() / "out")) {
        struct stat st;
        ASSERT_EQ(::lstat(item.path().c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) {
            ++folders;
            EXPECT_EQ(st.st_mode & 07777, 0750u) << item.path();
        } else {
            ++files;
            EXPECT_EQ(st.st_mode & 07777, 0640u) << item.path();
        }
    }
    EXPECT_EQ(files, static_cast<size_t>(jobs) * 30 * 11);
    EXPECT_EQ(folders, static_cast<size_t>(jobs) * (1 + 30 * 3));
    for (int i = 1; i <= jobs; ++i)
        EXPECT_TRUE(call(i).ok) << call(i).src;
}

} // namespace
