// The script test runner. Each file runs in a forked child, so that every file boots a fresh library
// (its singletons, Lua state and JVM are per process). In the child the file's cases run one by one,
// each in a coroutine that the runner resumes from outside Lua: frame(n) yields to the runner, which
// draws n frames while no Lua code is active, as the host's render calls would.
//
// The child tells the parent, through a pipe, when each case starts (with its timeout) and how it
// ended; the parent prints the results (as lines or TAP), writes the JUnit report, and ends a child
// whose case runs past its timeout. The child keeps its last Lua line in memory shared with the
// parent: where each frame() was called, and a sample of the running Lua code every 50 ms of CPU
// time (LuaJIT's profiler, which also samples compiled code), so that a case that hangs in a Lua loop
// or in a native call is reported with the line it was at.
#include "player/ScriptTests.h"

#include "debugger/Debugger.h"
#include "engine/base/Log.h"
#include "engine/input/IMEDispatcher.h"
#include "engine/platform/Director.h"
#include "engine/platform/JniHelper.h"
#include "engine/platform/TextDialog.h"
#include "engine/render/Image.h"
#include "engine/script/LuaEngine.h"
#include "host/HostState.h"
#include "host/Lifecycle.h"
#include "player/Session.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#if __has_include(<luajit.h>)
#include <luajit.h>
#endif
}

// LuaJIT's profiler samples from a timer signal, which any thread may take: a thread sanitizer
// would report its handler's writes as races with the game thread. Without sampling, the last line
// comes from frame() calls and the timeout's question alone.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUARNEL_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUARNEL_TSAN 1
#endif
#if defined(LUAJIT_VERSION) && !defined(QUARNEL_TSAN)
#define QUARNEL_SAMPLE_LUA 1
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" JNIEXPORT void JNICALL Java_org_quarnel_lib_MainActivity_setADHeight(JNIEnv*, jclass, jint);

namespace player {

namespace {

const char kCasesKey[] = "quarnel_test_cases";
const char kFrameMarker[] = "quarnel_test_frame";
const char kPreludeName[] = "=quarnel test";

Session* session = nullptr;
const ScriptTestOptions* runOptions = nullptr;
std::string testFolder; // the folder of the running test file: screenshots live there
// Worker threads log too, also while the process exits after its last case: the lines of the case
// are guarded, and neither the lines nor their guard are ever destroyed.
std::mutex& caseLogsMutex = *new std::mutex();
std::vector<std::string>& caseLogs = *new std::vector<std::string>();
// What the script engine's error listener heard since the case began (game thread), and how many
// of those the case has read through host.errors(): the others fail the case.
std::vector<std::string>& caseErrors = *new std::vector<std::string>();
size_t caseErrorsRead = 0;

// The child's last Lua line, in memory shared with the parent (written by the child only).
struct LastLine {
    char text[512];
    long long sampledAt;        // steady-clock nanoseconds of the last profiler sample
    volatile sig_atomic_t told; // the child answered the parent's SIGUSR1
};
LastLine* lastLine = nullptr;
lua_State* mainState = nullptr;   // the engine's state, where callbacks run
lua_State* runningCase = nullptr; // the coroutine of the running case

void setLastLine(const char* text, size_t length)
{
    if (!lastLine)
        return;
    length = std::min(length, sizeof lastLine->text - 1);
    std::memcpy(lastLine->text, text, length);
    lastLine->text[length] = '\0';
}

// Records the innermost line of `L` that is no part of the runner's own prelude; false when `L`
// runs no Lua function. No allocation: it also runs in a signal handler.
bool noteLuaLine(lua_State* L)
{
    lua_Debug ar;
    for (int level = 0; L && lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0 || std::strcmp(ar.source, kPreludeName) == 0)
            continue;
        char text[sizeof(LastLine::text)];
        int length = std::snprintf(text, sizeof text, "%s:%d", ar.short_src, ar.currentline);
        setLastLine(text, length > 0 ? static_cast<size_t>(length) : 0);
        return true;
    }
    return false;
}

// The parent's question when a case timed out while no Lua code ran (no recent profiler sample):
// the game thread is blocked, most likely in a native call, and its Lua stacks hold still. A
// callback the engine runs is on the main state; else the case's own coroutine is the one.
void answerLastLine(int)
{
    if (!noteLuaLine(mainState))
        noteLuaLine(runningCase);
    if (lastLine)
        lastLine->told = 1;
}

#ifdef QUARNEL_SAMPLE_LUA
void profileSample(void*, lua_State* L, int, int)
{
    size_t length = 0;
    const char* where = luaJIT_profile_dumpstack(L, "pl", 1, &length);
    if (where && length > 0 && std::strncmp(where, "[builtin", 8) != 0)
        setLastLine(where, length);
    if (lastLine)
        lastLine->sampledAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
}
#endif

// In the child, the library's standard output goes into an unlinked temporary file (never full,
// and programs that a test starts may write to it too); host.stdout() reads what the case added.
// The runner's own lines are the parent's.
int stdoutFile = -1;
off_t caseStdoutStart = 0;
std::string caseStdout;

// Reads what was written to standard output since the case began into caseStdout.
void drainStdout()
{
    if (stdoutFile < 0)
        return;
    std::fflush(stdout);
    off_t end = lseek(stdoutFile, 0, SEEK_END);
    caseStdout.resize(static_cast<size_t>(end > caseStdoutStart ? end - caseStdoutStart : 0));
    size_t done = 0;
    while (done < caseStdout.size()) {
        ssize_t got = pread(stdoutFile, &caseStdout[done], caseStdout.size() - done,
                            caseStdoutStart + static_cast<off_t>(done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    caseStdout.resize(done);
}

void startCaseStdout()
{
    std::fflush(stdout);
    caseStdoutStart = stdoutFile < 0 ? 0 : lseek(stdoutFile, 0, SEEK_END);
    caseStdout.clear();
}

void captureStdout()
{
    char path[] = "/tmp/quarnel-stdout-XXXXXX";
    int file = mkstemp(path);
    if (file < 0)
        return;
    unlink(path);
    dup2(file, STDOUT_FILENO); // the library's standard output, inherited as the file
    close(file);
    stdoutFile = STDOUT_FILENO;
}


// test(name, [options,] fn): declares a case; options.timeout is its limit in seconds of wall time.
int luaTest(lua_State* L)
{
    luaL_checkstring(L, 1);
    int fnIndex = 2;
    double timeout = 0;
    if (lua_istable(L, 2)) {
        fnIndex = 3;
        lua_getfield(L, 2, "timeout");
        if (!lua_isnil(L, -1)) {
            if (lua_type(L, -1) != LUA_TNUMBER || !(lua_tonumber(L, -1) > 0) || !std::isfinite(lua_tonumber(L, -1)))
                return luaL_error(L, "test: timeout is a number of seconds above 0");
            timeout = lua_tonumber(L, -1);
        }
        lua_pop(L, 1);
    }
    luaL_checktype(L, fnIndex, LUA_TFUNCTION);
    lua_getfield(L, LUA_REGISTRYINDEX, kCasesKey);      /* ..., cases */
    lua_createtable(L, 3, 0);                           /* ..., cases, case */
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, fnIndex);
    lua_rawseti(L, -2, 2);
    lua_pushnumber(L, timeout);
    lua_rawseti(L, -2, 3);                              /* ..., cases, {name, fn, timeout} */
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    return 0;
}

// logs(): the engine's log lines since the case began.
int luaLogs(lua_State* L)
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(caseLogsMutex);
        lines = caseLogs;
    }
    lua_createtable(L, static_cast<int>(lines.size()), 0);
    int i = 1;
    for (const std::string& line : lines) {
        lua_pushlstring(L, line.data(), line.size());
        lua_rawseti(L, -2, i++);
    }
    return 1;
}

// host.errors(): the Lua errors that the script engine reported to its error listener (where the
// player's on-screen overlay gets them) since the case began, each with its traceback. The case
// has seen them: they no longer fail it.
int hostErrors(lua_State* L)
{
    lua_createtable(L, static_cast<int>(caseErrors.size()), 0);
    int i = 1;
    for (const std::string& text : caseErrors) {
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, -2, i++);
    }
    caseErrorsRead = caseErrors.size();
    return 1;
}

// ---- Screenshot checks ----

struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba; // top row first
};

bool readPng(const std::string& path, Pixels& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* image = new engine::Image();
    bool ok = !bytes.empty() && image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()), engine::kFmtPng);
    if (ok) {
        out.width = image->getWidth();
        out.height = image->getHeight();
        out.rgba.assign(image->getData(), image->getData() + image->getDataLen());
    }
    image->release();
    return ok;
}

// Written without alpha, as the player's screenshots are: what the surface shows is opaque.
bool writePng(const std::string& path, const Pixels& pixels)
{
    auto* image = new engine::Image();
    std::vector<unsigned char> copy = pixels.rgba;
    bool ok = image->_initWithRawData(copy.data(), static_cast<int>(copy.size()), pixels.width, pixels.height, 8,
                                      false) &&
              image->saveToFile(path.c_str(), true);
    image->release();
    return ok;
}

// A reference name: a file name of its own beside the test (no folders, no leading dot).
bool validScreenshotName(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name.size() > 200)
        return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

int intField(lua_State* L, int table, const char* name, int fallback, int low, int high)
{
    lua_getfield(L, table, name);
    int value = fallback;
    if (!lua_isnil(L, -1)) {
        double n = lua_tonumber(L, -1);
        if (lua_type(L, -1) != LUA_TNUMBER || n != std::floor(n) || n < low || n > high)
            return luaL_error(L, "expectScreenshot: %s is a whole number from %d to %d", name, low, high);
        value = static_cast<int>(n);
    }
    lua_pop(L, 1);
    return value;
}

// expectScreenshot(name [, {tolerance = t, maxPixels = n, region = {x, y, w, h}}]): compares the
// last frame drawn (or its region, in surface pixels from the top left) with name.png beside the
// test file. A pixel differs when one of its red, green or blue values is more than `tolerance`
// (default 0) away from the reference's; the check fails when more than `maxPixels` (default 0)
// differ, writing name.actual.png and name.diff.png. With --update-screenshots it writes
// name.png instead. Returns the count of differing pixels.
int luaExpectScreenshot(lua_State* L)
{
    std::string name = luaL_checkstring(L, 1);
    if (!validScreenshotName(name))
        return luaL_error(L, "expectScreenshot: \"%s\" is not a name of letters, digits, '_', '-' and '.'", name.c_str());
    int tolerance = 0, maxPixels = 0;
    int x = 0, y = 0, w = session->width(), h = session->height();
    if (!lua_isnoneornil(L, 2)) {
        luaL_checktype(L, 2, LUA_TTABLE);
        tolerance = intField(L, 2, "tolerance", 0, 0, 255);
        maxPixels = intField(L, 2, "maxPixels", 0, 0, 1 << 30);
        lua_getfield(L, 2, "region");
        if (!lua_isnil(L, -1)) {
            luaL_argcheck(L, lua_istable(L, -1), 2, "region is {x, y, w, h}");
            int region = lua_gettop(L);
            int values[4];
            for (int i = 0; i < 4; ++i) {
                lua_rawgeti(L, region, i + 1);
                double n = lua_tonumber(L, -1);
                if (lua_type(L, -1) != LUA_TNUMBER || n != std::floor(n))
                    return luaL_error(L, "expectScreenshot: region is {x, y, w, h} in whole pixels");
                values[i] = static_cast<int>(n);
                lua_pop(L, 1);
            }
            x = values[0], y = values[1], w = values[2], h = values[3];
            if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > session->width() || y + h > session->height())
                return luaL_error(L, "expectScreenshot: region {%d, %d, %d, %d} is not inside the %dx%d surface", x, y,
                                  w, h, session->width(), session->height());
        }
        lua_pop(L, 1);
    }
    if (engine::Director::getInstance()->getTotalFrames() == 0)
        return luaL_error(L, "expectScreenshot: no frame was drawn yet (call frame() first)");

    // The headless surface is a pbuffer: swapping leaves its pixels, the last frame, in place.
    Pixels actual;
    {
        auto* image = new engine::Image();
        bool ok = image->initWithFramebuffer(x, session->height() - y - h, w, h);
        if (ok) {
            actual.width = w;
            actual.height = h;
            actual.rgba.assign(image->getData(), image->getData() + image->getDataLen());
        }
        image->release();
        if (!ok)
            return luaL_error(L, "expectScreenshot: the frame could not be read back");
    }
    for (size_t i = 3; i < actual.rgba.size(); i += 4)
        actual.rgba[i] = 255;

    std::string base = testFolder + "/" + name;
    std::string reference = base + ".png", actualPath = base + ".actual.png", diffPath = base + ".diff.png";
    std::error_code ignored;
    if (runOptions && runOptions->updateScreenshots) {
        if (!writePng(reference, actual))
            return luaL_error(L, "expectScreenshot: %s could not be written", reference.c_str());
        std::filesystem::remove(actualPath, ignored);
        std::filesystem::remove(diffPath, ignored);
        lua_pushinteger(L, 0);
        return 1;
    }
    Pixels expected;
    if (!readPng(reference, expected)) {
        writePng(actualPath, actual);
        return luaL_error(L, "expectScreenshot: no reference %s (the frame is in %s; quarnel test "
                          "--update-screenshots writes the reference)", reference.c_str(), actualPath.c_str());
    }
    if (expected.width != w || expected.height != h) {
        writePng(actualPath, actual);
        return luaL_error(L, "expectScreenshot: %s is %dx%d, the frame's %s is %dx%d (the frame is in %s)",
                          reference.c_str(), expected.width, expected.height, lua_isnoneornil(L, 2) ? "surface" : "region",
                          w, h, actualPath.c_str());
    }
    // The diff: matching pixels as a faint grey of the frame, differing ones in full red.
    Pixels diff = actual;
    int differing = 0, largest = 0;
    for (size_t p = 0; p < actual.rgba.size(); p += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(actual.rgba[p + c]) - int(expected.rgba[p + c])));
        largest = std::max(largest, worst);
        unsigned char* d = &diff.rgba[p];
        if (worst > tolerance) {
            ++differing;
            d[0] = 255, d[1] = 0, d[2] = 0;
        } else {
            unsigned char grey = static_cast<unsigned char>(
                192 + (actual.rgba[p] * 3 + actual.rgba[p + 1] * 6 + actual.rgba[p + 2]) / 10 / 4);
            d[0] = d[1] = d[2] = grey;
        }
    }
    if (differing > maxPixels) {
        writePng(actualPath, actual);
        writePng(diffPath, diff);
        return luaL_error(L, "expectScreenshot: %d of %d pixels differ from %s by more than %d (at most %d may; the "
                          "largest difference is %d); see %s and %s",
                          differing, w * h, reference.c_str(), tolerance, maxPixels, largest, actualPath.c_str(),
                          diffPath.c_str());
    }
    std::filesystem::remove(actualPath, ignored);
    std::filesystem::remove(diffPath, ignored);
    lua_pushinteger(L, differing);
    return 1;
}

// ---- The device side ----

int hostPause(lua_State*)
{
    quarnel::rendererPause();
    return 0;
}

int hostResume(lua_State*)
{
    quarnel::rendererResume();
    return 0;
}

int hostStop(lua_State*)
{
    quarnel::rendererStop();
    return 0;
}

int hostDestroy(lua_State*)
{
    quarnel::rendererDestroy();
    return 0;
}

int hostRestoreContext(lua_State*)
{
    quarnel::rendererInit(session->options().width, session->options().height);
    return 0;
}

int hostSetADHeight(lua_State* L)
{
    int height = static_cast<int>(luaL_checknumber(L, 1));
    Java_org_quarnel_lib_MainActivity_setADHeight(session->env(), nullptr, height);
    return 0;
}

// host.touch(phase, id, x, y): x, y in surface pixels, origin at the top left.
int hostTouch(lua_State* L)
{
    const char* phase = luaL_checkstring(L, 1);
    int id = static_cast<int>(luaL_checknumber(L, 2));
    float x = static_cast<float>(luaL_checknumber(L, 3));
    float y = static_cast<float>(luaL_checknumber(L, 4));
    if (std::strcmp(phase, "began") == 0)
        quarnel::rendererTouchesBegin(id, x, y);
    else if (std::strcmp(phase, "moved") == 0)
        quarnel::rendererTouchesMove(1, &id, &x, &y);
    else if (std::strcmp(phase, "ended") == 0)
        quarnel::rendererTouchesEnd(id, x, y);
    else if (std::strcmp(phase, "cancelled") == 0)
        quarnel::rendererTouchesCancel(1, &id, &x, &y);
    else
        return luaL_error(L, "host.touch: the phase is \"began\", \"moved\", \"ended\" or \"cancelled\", not \"%s\"", phase);
    return 0;
}

int hostStdout(lua_State* L)
{
    drainStdout();
    lua_pushlstring(L, caseStdout.data(), caseStdout.size());
    return 1;
}

// ---- Audio: what the player's mixer has mixed so far ----

// host.audioTime(): seconds of sound mixed since the boot (it follows game time).
int hostAudioTime(lua_State* L)
{
    lua_pushnumber(L, session->audio().mixedSeconds());
    return 1;
}

// host.audioPeak(from, to): the largest sample magnitude (0 to 1) mixed in [from, to) seconds.
int hostAudioPeak(lua_State* L)
{
    double from = luaL_checknumber(L, 1);
    double to = luaL_checknumber(L, 2);
    lua_pushnumber(L, session->audio().peak(from, to));
    return 1;
}

// host.audioJump(from, to): the largest step between neighbouring samples of a channel (0 to 2) in
// [from, to) seconds of the mix: a cut wave shows as a big step.
int hostAudioJump(lua_State* L)
{
    double from = luaL_checknumber(L, 1);
    double to = luaL_checknumber(L, 2);
    lua_pushnumber(L, session->audio().jump(from, to));
    return 1;
}

// host.audioClipped(from, to): how many samples in [from, to) seconds of the mix sit at full scale.
int hostAudioClipped(lua_State* L)
{
    double from = luaL_checknumber(L, 1);
    double to = luaL_checknumber(L, 2);
    lua_pushnumber(L, static_cast<double>(session->audio().clipped(from, to)));
    return 1;
}

// host.audioDecodedBytes(): bytes of decoded samples the mixer holds now (effects, music).
int hostAudioDecodedBytes(lua_State* L)
{
    lua_pushnumber(L, static_cast<double>(session->audio().mixer().decodedBytes()));
    return 1;
}

// host.audioVoices(): the effects playing or paused in the mixer.
int hostAudioVoices(lua_State* L)
{
    lua_pushnumber(L, static_cast<double>(session->audio().mixer().voiceCount()));
    return 1;
}

// ---- The text dialog and typing, as the host gives them ----

// Calls a static method of the host's engine-support class; false without Java.
template <typename Call>
bool callEngineSupport(const char* method, const char* signature, Call call)
{
    engine::JniMethodInfo info;
    if (!session->env() ||
        !engine::JniHelper::getStaticMethodInfo(info, engine::textdialog::kHostClass, method, signature))
        return false;
    call(info);
    engine::JniHelper::checkException(info.env, method);
    info.env->DeleteLocalRef(info.classID);
    return true;
}

// host.dialogAnswer(text): the user confirms `text` in the open dialog (through the Java host).
int hostDialogAnswer(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string copy(text, length);
    bool viaJava = callEngineSupport("answerDialog", "(Ljava/lang/String;)V", [&](engine::JniMethodInfo& info) {
        jstring s = engine::JniHelper::newString(info.env, copy);
        info.env->CallStaticVoidMethod(info.classID, info.methodID, s);
        if (s)
            info.env->DeleteLocalRef(s);
    });
    if (!viaJava)
        engine::textdialog::deliverResult(copy.data(), copy.size());
    return 0;
}

// host.keyboardHeight(h): the host reports the soft keyboard's height.
int hostKeyboardHeight(lua_State* L)
{
    int height = static_cast<int>(luaL_checknumber(L, 1));
    if (!callEngineSupport("reportKeyboardHeight", "(I)V", [&](engine::JniMethodInfo& info) {
            info.env->CallStaticVoidMethod(info.classID, info.methodID, height);
        }))
        engine::textdialog::deliverKeyboardHeight(height);
    return 0;
}

// host.lastDialog(): {title, content, inputMode, inputFlag, returnType, maxLength, inputPosType} of
// the last dialog the library asked the Java host for, or nil.
int hostLastDialog(lua_State* L)
{
    std::vector<std::string> args;
    callEngineSupport("lastDialogArguments", "()[Ljava/lang/String;", [&](engine::JniMethodInfo& info) {
        auto array = static_cast<jobjectArray>(info.env->CallStaticObjectMethod(info.classID, info.methodID));
        if (!array)
            return;
        jsize n = info.env->GetArrayLength(array);
        for (jsize i = 0; i < n; ++i) {
            auto item = static_cast<jstring>(info.env->GetObjectArrayElement(array, i));
            args.push_back(engine::JniHelper::toStdString(info.env, item));
            if (item)
                info.env->DeleteLocalRef(item);
        }
        info.env->DeleteLocalRef(array);
    });
    if (args.size() != 7) {
        lua_pushnil(L);
        return 1;
    }
    static const char* const names[] = {"title", "content", "inputMode", "inputFlag", "returnType", "maxLength",
                                        "inputPosType"};
    lua_createtable(L, 0, 7);                           /* t */
    for (int i = 0; i < 7; ++i) {
        if (i < 2)
            lua_pushlstring(L, args[i].data(), args[i].size());
        else
            lua_pushnumber(L, std::atoi(args[i].c_str()));
        lua_setfield(L, -2, names[i]);
    }
    return 1;
}

// host.type(text): typed into the attached text field; each "\n" is its own key, as on a keyboard.
int hostType(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string copy(text, length); // the field's handlers may run Lua
    engine::IMEDispatcher* ime = engine::IMEDispatcher::getInstance();
    size_t start = 0;
    while (start < copy.size()) {
        size_t newline = copy.find('\n', start);
        size_t end = newline == std::string::npos ? copy.size() : newline;
        if (end > start)
            ime->dispatchInsertText(copy.data() + start, end - start);
        if (newline == std::string::npos)
            break;
        ime->dispatchInsertText("\n", 1);
        start = newline + 1;
    }
    return 0;
}

// host.backspace(): one backward delete.
int hostBackspace(lua_State*)
{
    engine::IMEDispatcher::getInstance()->dispatchDeleteBackward();
    return 0;
}

const char kPrelude[] = R"(
function frame(n)
  n = n or 1
  if type(n) ~= "number" or n < 0 or n ~= n or n == math.huge then
    error("frame: expects a finite number of frames", 2)
  end
  if coroutine.running() == nil then
    error("frame: only inside a test case", 2)
  end
  coroutine.yield("quarnel_test_frame", n)
end
)";

void installGlobals(lua_State* L)
{
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kCasesKey);
    lua_register(L, "test", luaTest);
    lua_register(L, "logs", luaLogs);
    lua_register(L, "expectScreenshot", luaExpectScreenshot);

    static const luaL_Reg hostFunctions[] = {
        {"pause", hostPause},     {"resume", hostResume},
        {"stop", hostStop},       {"destroy", hostDestroy},
        {"restoreContext", hostRestoreContext},
        {"setADHeight", hostSetADHeight},
        {"stdout", hostStdout},
        {"touch", hostTouch},
        {"dialogAnswer", hostDialogAnswer},
        {"keyboardHeight", hostKeyboardHeight},
        {"lastDialog", hostLastDialog},
        {"type", hostType},
        {"backspace", hostBackspace},
        {"audioTime", hostAudioTime},
        {"audioPeak", hostAudioPeak},
        {"audioVoices", hostAudioVoices},
        {"audioJump", hostAudioJump},
        {"audioClipped", hostAudioClipped},
        {"audioDecodedBytes", hostAudioDecodedBytes},
        {"errors", hostErrors},
        {nullptr, nullptr},
    };
    lua_newtable(L);                                    /* host */
    for (const luaL_Reg* f = hostFunctions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, -2, f->name);
    }
    lua_setglobal(L, "host");
    if (luaL_loadbuffer(L, kPrelude, sizeof kPrelude - 1, kPreludeName) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::fprintf(stderr, "quarnel test: prelude failed: %s\n", lua_tostring(L, -1));
        std::exit(3);
    }
}

// ---- What the child tells the parent: one record a line, its fields separated by tabs ----
//   start <timeout ms> <name>         a case (or the file's loading, "(load)") begins
//   end <ok|fail> <micros> <failure>  it ended
//   cases <count>                     the file declares this many cases
//   filtered <count>                  cases that --filter left out
//   done                              the file ran to its end
// Texts are escaped: a backslash, tab or line end is written as \\, \t or \n.

int recordsFd = -1;

std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

void sendRecord(const std::string& line)
{
    if (recordsFd < 0)
        return;
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(recordsFd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += static_cast<size_t>(put);
    }
}

using Clock = std::chrono::steady_clock;

void sendStart(const std::string& name, double timeout)
{
    setLastLine("", 0);
    sendRecord("start\t" + std::to_string(static_cast<long long>(std::llround(timeout * 1000))) + "\t" + escape(name));
}

void sendEnd(const std::string& failure, Clock::time_point started)
{
    long long micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    sendRecord(std::string("end\t") + (failure.empty() ? "ok" : "fail") + "\t" + std::to_string(micros) + "\t" +
               escape(failure));
}

// The callback errors a case has not read, as the failure they make: each distinct error once, in
// the order they first came, with how often it came (a failing handler may run every frame).
std::string unreadErrors()
{
    std::vector<std::pair<std::string, int>> distinct;
    for (size_t i = caseErrorsRead; i < caseErrors.size(); ++i) {
        auto same = std::find_if(distinct.begin(), distinct.end(),
                                 [&](const auto& seen) { return seen.first == caseErrors[i]; });
        if (same != distinct.end())
            ++same->second;
        else
            distinct.emplace_back(caseErrors[i], 1);
    }
    caseErrorsRead = caseErrors.size();
    std::string text;
    for (const auto& [error, count] : distinct) {
        text += text.empty() ? "" : "\n";
        text += "a Lua error in a callback";
        if (count > 1)
            text += " (" + std::to_string(count) + " times)";
        text += ": " + error;
    }
    return text;
}

// Runs one case in its own coroutine; returns the failure text, empty on success.
std::string runCase(lua_State* L, int index)
{
    lua_State* T = lua_newthread(L);                    /* thread */
    int threadRef = luaL_ref(L, LUA_REGISTRYINDEX);     /* anchored in the registry, not on L's stack */
    lua_getfield(L, LUA_REGISTRYINDEX, kCasesKey);      /* cases */
    lua_rawgeti(L, -1, index);                          /* cases, case */
    lua_rawgeti(L, -1, 2);                              /* cases, case, fn */
    lua_xmove(L, T, 1);                                 /* cases, case | T: fn */
    lua_pop(L, 2);

    std::string failure;
    engine::Director* director = engine::Director::getInstance();
    runningCase = T;
    int status = lua_resume(T, 0);
    while (status == LUA_YIELD) {
        const char* marker = lua_tostring(T, 1);
        if (!marker || std::strcmp(marker, kFrameMarker) != 0) {
            failure = "the case yielded outside frame()";
            break;
        }
        noteLuaLine(T);
        long frames = static_cast<long>(lua_tonumber(T, 2));
        lua_settop(T, 0);
        // The case runs between two frames: a scene it asked for is the running one before the
        // next frame's update, so that after frame(n) it has seen n updates.
        if (frames > 0)
            director->applyPendingScene();
        for (long i = 0; i < frames; ++i)
            session->frame();
        status = lua_resume(T, 0);
    }
    if (failure.empty() && status != 0) {
        const char* message = lua_tostring(T, -1);
        luaL_traceback(L, T, message ? message : "(error object is not a string)", 0); /* trace */
        failure = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    runningCase = nullptr;
    std::string errors = unreadErrors();
    if (!errors.empty())
        failure += (failure.empty() ? "" : "\n") + errors;
    luaL_unref(L, LUA_REGISTRYINDEX, threadRef);
    return failure;
}

bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void runFile(const std::string& file, const std::string& writable, bool java, double defaultTimeout,
             const debugger::DebugOptions* debug)
{
    std::string folder = ".";
    size_t slash = file.rfind('/');
    if (slash != std::string::npos)
        folder = file.substr(0, slash);
    testFolder = folder;

    Clock::time_point started = Clock::now();
    // The boot and the file's top level: the run's limit, and never less than the default (a
    // short --timeout is meant for the cases, and a boot under an emulator is slow).
    sendStart("(load)", std::max(defaultTimeout, ScriptTestOptions().timeout));
    SessionOptions options;
    options.resourceRoot = folder;
    options.writablePath = writable;
    options.fixedDt = 1.0f / 60;
    options.java = java;
    options.audio.record = true;
    static Session testSession;
    session = &testSession;
    std::string error;
    if (debug && !debugger::start(*debug, error)) {
        sendEnd(error, started);
        return;
    }
    // Errors of the game's entry script and of the file's own top level fail its loading.
    engine::LuaStack::setErrorListener([](const char* text) { caseErrors.push_back(text ? text : ""); });
    // A test folder without a game: the launch's search for script/Main.lua is not worth showing.
    const bool game = isRegularFile(folder + "/script/Main.lua");
    const int logLevel = engine::logLevel();
    if (!game)
        engine::setLogLevel(1 << 20);
    bool booted = session->boot(options, error);
    if (!game && engine::logLevel() == 1 << 20)
        engine::setLogLevel(logLevel);
    if (!game)
        caseErrors.clear();
    if (!booted) {
        sendEnd(error, started);
        return;
    }

    engine::addLogSink([](int, const std::string& line) {
        std::lock_guard<std::mutex> lock(caseLogsMutex);
        caseLogs.push_back(line);
    });
    lua_State* L = engine::currentLuaStack()->getLuaState();
    lua_settop(L, 0);
    installGlobals(L);
    mainState = L;
    struct sigaction answer {};
    answer.sa_handler = answerLastLine;
    sigemptyset(&answer.sa_mask);
    sigaction(SIGUSR1, &answer, nullptr);
#ifdef QUARNEL_SAMPLE_LUA
    luaJIT_profile_start(L, "li50", profileSample, nullptr);
#endif

    if (luaL_loadfile(L, file.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        lua_settop(L, 0);
        std::string errors = unreadErrors();
        sendEnd(message + (errors.empty() ? "" : "\n" + errors), started);
        return;
    }
    std::string errors = unreadErrors();
    sendEnd(errors, started);
    if (!errors.empty())
        return;

    lua_getfield(L, LUA_REGISTRYINDEX, kCasesKey);
    int caseCount = static_cast<int>(lua_objlen(L, -1));
    lua_pop(L, 1);
    const std::string& filter = runOptions->filter;
    int filtered = 0;
    sendRecord("cases\t" + std::to_string(caseCount));
    for (int i = 1; i <= caseCount; ++i) {
        lua_getfield(L, LUA_REGISTRYINDEX, kCasesKey);
        lua_rawgeti(L, -1, i);
        lua_rawgeti(L, -1, 1);
        std::string name = lua_tostring(L, -1);
        lua_rawgeti(L, -2, 3);
        double timeout = lua_tonumber(L, -1);
        lua_pop(L, 4);
        if (!filter.empty() && name.find(filter) == std::string::npos) {
            ++filtered;
            continue;
        }
        sendStart(name, timeout > 0 ? timeout : defaultTimeout);
        startCaseStdout();
        {
            std::lock_guard<std::mutex> lock(caseLogsMutex);
            caseLogs.clear();
        }
        caseErrors.clear();
        caseErrorsRead = 0;
        Clock::time_point caseStarted = Clock::now();
        std::string failure = runCase(L, i);
        sendEnd(failure, caseStarted);
    }
    if (filtered > 0)
        sendRecord("filtered\t" + std::to_string(filtered));
    if (caseCount == 0) {
        sendStart("(cases)", defaultTimeout);
        sendEnd("the file declares no test case", Clock::now());
    }
    mainState = nullptr;
#ifdef QUARNEL_SAMPLE_LUA
    luaJIT_profile_stop(L);
#endif
}

// ---- The parent: runs the files, watches the time, reports ----

struct Result {
    std::string file, name, failure;
    bool ok = true;
    double seconds = 0;
};

// Valid UTF-8 without control characters other than a tab and line ends (those XML 1.0 allows);
// anything else becomes '?'. For XML (`xml`) the markup characters are escaped too, and in an
// attribute also the tab and line end.
std::string cleanText(const std::string& text, bool xml, bool attribute)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
        if ((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7F) {
            out += '?';
            continue;
        }
        if (!xml) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\r': out += "&#13;"; break;
        default: out += static_cast<char>(c);
        }
    }
    return out;
}

std::string xmlText(const std::string& text, bool attribute)
{
    return cleanText(text, true, attribute);
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

bool writeJunit(const std::string& path, const std::vector<Result>& results, double seconds, std::string& error)
{
    std::ostringstream xml;
    size_t failures = 0;
    for (const Result& r : results)
        failures += r.ok ? 0 : 1;
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", seconds);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"quarnel test\" tests=\"" << results.size()
        << "\" failures=\"" << failures << "\" errors=\"0\" time=\"" << number << "\">\n";
    // One suite per file, in the order the files ran.
    for (size_t i = 0; i < results.size();) {
        size_t end = i;
        size_t fileFailures = 0;
        double fileSeconds = 0;
        while (end < results.size() && results[end].file == results[i].file) {
            fileFailures += results[end].ok ? 0 : 1;
            fileSeconds += results[end].seconds;
            ++end;
        }
        std::snprintf(number, sizeof number, "%.3f", fileSeconds);
        xml << "  <testsuite name=\"" << xmlText(results[i].file, true) << "\" tests=\"" << end - i
            << "\" failures=\"" << fileFailures << "\" errors=\"0\" time=\"" << number << "\">\n";
        for (; i < end; ++i) {
            const Result& r = results[i];
            std::snprintf(number, sizeof number, "%.3f", r.seconds);
            xml << "    <testcase classname=\"" << xmlText(r.file, true) << "\" name=\"" << xmlText(r.name, true)
                << "\" time=\"" << number << "\"";
            if (r.ok) {
                xml << "/>\n";
            } else {
                xml << ">\n      <failure message=\"" << xmlText(firstLine(r.failure), true) << "\">"
                    << xmlText(r.failure, false) << "</failure>\n    </testcase>\n";
            }
        }
        xml << "  </testsuite>\n";
    }
    xml << "</testsuites>\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!(out << xml.str()) || !out.flush()) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

class Reporter {
public:
    explicit Reporter(bool tap) : tap_(tap)
    {
        if (tap_)
            std::printf("TAP version 13\n");
    }

    void add(Result result)
    {
        if (tap_) {
            std::printf("%s %zu - %s: %s\n", result.ok ? "ok" : "not ok", results_.size() + 1, result.file.c_str(),
                        tapText(result.name).c_str());
            if (!result.ok) {
                std::printf("  ---\n  message: |\n");
                std::istringstream lines(cleanText(result.failure, false, false));
                for (std::string line; std::getline(lines, line);)
                    std::printf("    %s\n", line.c_str());
                std::printf("  duration_ms: %.0f\n  ...\n", result.seconds * 1000);
            }
        } else if (result.ok) {
            std::printf("ok   %s: %s\n", result.file.c_str(), result.name.c_str());
        } else {
            std::string indented;
            for (char c : result.failure)
                indented += c == '\n' ? std::string("\n     ") : std::string(1, c);
            std::printf("FAIL %s: %s\n     %s\n", result.file.c_str(), result.name.c_str(), indented.c_str());
        }
        std::fflush(stdout);
        results_.push_back(std::move(result));
    }

    const std::vector<Result>& results() const { return results_; }

private:
    // A TAP description must not hold '#' (a directive) nor a line end.
    static std::string tapText(const std::string& text)
    {
        std::string out;
        for (char c : cleanText(text, false, false))
            out += c == '#' ? std::string("\\#") : c == '\n' ? std::string(" ") : std::string(1, c);
        return out;
    }

    bool tap_;
    std::vector<Result> results_;
};

// Test files found under a folder: .lua files that call test(, outside hidden folders and outside
// the script/ folder of a game (a folder holding script/Main.lua).
bool callsTest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comments out: "--" to the line's end, "--[[" (or "--[==[") to its closing bracket.
    std::string code;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "--") != 0) {
            code += text[i++];
            continue;
        }
        size_t open = i + 2, level = 0;
        if (open < text.size() && text[open] == '[') {
            size_t k = open + 1;
            while (k < text.size() && text[k] == '=')
                ++k, ++level;
            if (k < text.size() && text[k] == '[') {
                size_t close = text.find("]" + std::string(level, '=') + "]", k + 1);
                i = close == std::string::npos ? text.size() : close + level + 2;
                continue;
            }
        }
        size_t newline = text.find('\n', i);
        i = newline == std::string::npos ? text.size() : newline;
    }
    for (size_t at = code.find("test"); at != std::string::npos; at = code.find("test", at + 4)) {
        if (at > 0) {
            char before = code[at - 1];
            if (std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '.' || before == ':')
                continue;
        }
        size_t next = at + 4;
        while (next < code.size() && (code[next] == ' ' || code[next] == '\t'))
            ++next;
        if (next < code.size() && code[next] == '(')
            return true;
    }
    return false;
}

bool collectFolder(const std::filesystem::path& folder, std::vector<std::string>& files, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec), end;
    if (ec)
        return error = "cannot read " + folder.string() + ": " + ec.message(), false;
    for (; it != end; it.increment(ec)) {
        if (ec)
            return error = "cannot read " + it->path().string() + ": " + ec.message(), false;
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        if (it->is_directory(ec)) {
            bool gameScripts = name == "script" && fs::is_regular_file(path / "Main.lua", ec);
            if ((name.size() > 1 && name[0] == '.') || gameScripts)
                it.disable_recursion_pending();
            continue;
        }
        if (path.extension() == ".lua" && it->is_regular_file(ec) && callsTest(path.string()))
            files.push_back(path.string());
    }
    return true;
}

} // namespace

bool collectTestFiles(const std::vector<std::string>& paths, std::vector<std::string>& files, std::string& error)
{
    for (const std::string& path : paths) {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            std::vector<std::string> found;
            std::string folder = path;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            if (!collectFolder(folder, found, error))
                return false;
            std::sort(found.begin(), found.end());
            if (found.empty())
                return error = "no test file under " + path, false;
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(path); // a missing file fails its loading, as a broken one does
        }
    }
    return true;
}

namespace {

// At a timeout: when the child's profiler sampled no Lua code lately, its game thread (the
// process's first thread) is blocked; it is asked for its Lua line, and given a moment to write it.
void askLastLine(pid_t child)
{
    if (!lastLine)
        return;
    long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    if (now - lastLine->sampledAt < 300'000'000LL)
        return;
    syscall(SYS_tgkill, child, child, SIGUSR1);
    for (int i = 0; i < 50 && !lastLine->told; ++i)
        usleep(10'000);
}

// Runs one file in a child; its results go to `reporter`. `filtered` grows by the cases --filter
// left out.
void runFileInChild(const std::string& file, bool java, const ScriptTestOptions& options, Reporter& reporter,
                    int& filtered)
{
    auto fail = [&](const std::string& name, const std::string& text) {
        reporter.add(Result{file, name, text, false, 0});
    };
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return fail("(process)", std::string("no pipe: ") + std::strerror(errno));
    // A fresh writable folder for the file, made and removed here, around the child.
    char dir[] = "/tmp/quarnel-test-XXXXXX";
    if (!mkdtemp(dir)) {
        close(fds[0]);
        close(fds[1]);
        return fail("(process)", std::string("no temporary folder: ") + std::strerror(errno));
    }
    void* shared = mmap(nullptr, sizeof(LastLine), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    lastLine = shared == MAP_FAILED ? nullptr : static_cast<LastLine*>(shared);
    if (lastLine)
        lastLine->text[0] = '\0';
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        recordsFd = fds[1];
        captureStdout();
        runFile(file, dir, java, options.timeout, options.debug);
        debugger::stop();
        // The Lua engine lives for the process, but a test process frees what Lua holds and
        // ends through exit, so that a leak checker sees what the file's code left behind.
        if (engine::LuaEngine* lua = engine::LuaEngine::existingEngine())
            lua->getLuaStack()->close();
        std::fflush(stdout);
        sendRecord("done");
        close(fds[1]);
        std::exit(0);
    }
    close(fds[1]);

    // The case running now, from its start record.
    bool running = false;
    std::string caseName;
    double caseTimeout = options.timeout;
    Clock::time_point caseStarted = Clock::now();
    bool done = false, timedOut = false;
    int declared = -1, started = 0; // cases, and the starts seen (the loading's included)
    std::string pending;
    auto handle = [&](const std::string& line) {
        std::vector<std::string> fields;
        for (size_t pos = 0;;) {
            size_t tab = line.find('\t', pos);
            // The last field of a record is text and keeps its tabs escaped: split 4 at most.
            if (tab == std::string::npos || fields.size() == 3) {
                fields.push_back(line.substr(pos));
                break;
            }
            fields.push_back(line.substr(pos, tab - pos));
            pos = tab + 1;
        }
        if (fields[0] == "start" && fields.size() == 3) {
            running = true;
            ++started;
            caseTimeout = std::atof(fields[1].c_str()) / 1000;
            caseName = unescape(fields[2]);
            caseStarted = Clock::now();
        } else if (fields[0] == "end" && fields.size() == 4) {
            running = false;
            std::string failure = unescape(fields[3]);
            bool ok = fields[1] == "ok";
            // A file's loading is shown only when it fails.
            if (!(ok && caseName == "(load)"))
                reporter.add(Result{file, caseName, failure, ok, std::atof(fields[2].c_str()) / 1e6});
        } else if (fields[0] == "cases" && fields.size() == 2) {
            declared = std::atoi(fields[1].c_str());
        } else if (fields[0] == "filtered" && fields.size() == 2) {
            filtered += std::atoi(fields[1].c_str());
        } else if (fields[0] == "done") {
            done = true;
        }
    };
    for (;;) {
        int wait = -1;
        if (running) {
            double left = caseTimeout - std::chrono::duration<double>(Clock::now() - caseStarted).count();
            wait = left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000));
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            timedOut = true;
            askLastLine(child);
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
            handle(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string where = lastLine && lastLine->text[0] ? lastLine->text : "";
    if (lastLine)
        munmap(lastLine, sizeof(LastLine));
    lastLine = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", caseTimeout);
    if (timedOut) {
        std::string text = std::string("timed out after ") + seconds + " s of wall time; the last Lua line run: " +
                           (where.empty() ? "none yet" : where) + "; the test process was ended";
        int notRun = declared - (started - 1); // the loading's start is no case
        if (declared >= 0 && notRun > 0 && options.filter.empty())
            text += " (" + std::to_string(notRun) + (notRun == 1 ? " later case" : " later cases") + " of the file did not run)";
        reporter.add(Result{file, caseName, text, false,
                            std::chrono::duration<double>(Clock::now() - caseStarted).count()});
        return;
    }
    std::string how = WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                          : "ended with exit status " + std::to_string(WEXITSTATUS(status));
    if (running) {
        // The process ended inside a case: that case failed.
        reporter.add(Result{file, caseName,
                            "the test process " + how + " during the case (last Lua line: " +
                                (where.empty() ? "none" : where) + ")",
                            false, std::chrono::duration<double>(Clock::now() - caseStarted).count()});
        return;
    }
    // After its last case the process still closes Lua and exits, where a sanitizer may report.
    bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!done)
        fail("(process)", "the test process ended before its last case (" + how + ")");
    else if (!clean)
        fail("(process)", "the test process " + how + " after its last case");
}

} // namespace

int runScriptTests(const std::vector<std::string>& paths, bool java, const ScriptTestOptions& options)
{
    std::vector<std::string> files;
    std::string error;
    if (!collectTestFiles(paths, files, error)) {
        std::fprintf(stderr, "quarnel test: %s\n", error.c_str());
        return 2;
    }
    runOptions = &options;
    Clock::time_point started = Clock::now();
    Reporter reporter(options.tap);
    int filtered = 0;
    for (const std::string& file : files)
        runFileInChild(file, java, options, reporter, filtered);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    const std::vector<Result>& results = reporter.results();
    int passed = 0, failed = 0;
    for (const Result& r : results)
        (r.ok ? passed : failed) += 1;
    bool nothingMatched = !options.filter.empty() && passed + failed == 0;
    std::string summary = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (!options.filter.empty())
        summary += ", " + std::to_string(filtered) + " left out by --filter";
    char number[64];
    std::snprintf(number, sizeof number, " in %.2f s", seconds);
    summary += number;
    std::vector<const Result*> slowest;
    for (const Result& r : results) {
        if (r.seconds >= 0.01)
            slowest.push_back(&r);
    }
    std::sort(slowest.begin(), slowest.end(), [](const Result* a, const Result* b) { return a->seconds > b->seconds; });
    if (slowest.size() > 3)
        slowest.resize(3);
    for (size_t i = 0; i < slowest.size(); ++i) {
        std::snprintf(number, sizeof number, " %.2f s", slowest[i]->seconds);
        summary += (i == 0 ? "; slowest: " : ", ") + slowest[i]->file + ": " + slowest[i]->name + number;
    }
    if (options.tap)
        std::printf("1..%zu\n# %s\n", results.size(), summary.c_str());
    else
        std::printf("%s\n", summary.c_str());
    if (nothingMatched)
        std::printf("%sno case matches --filter %s\n", options.tap ? "# " : "", options.filter.c_str());
    std::fflush(stdout);
    if (!options.junit.empty() && !writeJunit(options.junit, results, seconds, error)) {
        std::fprintf(stderr, "quarnel test: %s\n", error.c_str());
        return 1;
    }
    return failed == 0 && !nothingMatched ? 0 : 1;
}

} // namespace player
