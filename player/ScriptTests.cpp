// The script test runner. Each file runs in a forked child, so that every file boots a fresh library
// (its singletons, Lua state and JVM are per process). In the child the file's cases run one by one,
// each in a coroutine that the runner resumes from outside Lua: frame(n) yields to the runner, which
// draws n frames while no Lua code is active, as the host's render calls would.
#include "player/ScriptTests.h"

#include "debugger/Debugger.h"
#include "engine/base/Log.h"
#include "engine/input/IMEDispatcher.h"
#include "engine/platform/JniHelper.h"
#include "engine/platform/TextDialog.h"
#include "engine/script/LuaEngine.h"
#include "host/HostState.h"
#include "host/Lifecycle.h"
#include "player/Session.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" JNIEXPORT void JNICALL Java_org_quarnel_lib_MainActivity_setADHeight(JNIEnv*, jclass, jint);

namespace player {

namespace {

const char kCasesKey[] = "quarnel_test_cases";
const char kFrameMarker[] = "quarnel_test_frame";

Session* session = nullptr;
// Worker threads log too, also while the process exits after its last case: the lines of the case
// are guarded, and neither the lines nor their guard are ever destroyed.
std::mutex& caseLogsMutex = *new std::mutex();
std::vector<std::string>& caseLogs = *new std::vector<std::string>();
// What the script engine's error listener heard since the case began (game thread).
std::vector<std::string>& caseErrors = *new std::vector<std::string>();

// In the child, the library's standard output goes into an unlinked temporary file (never full,
// and programs that a test starts may write to it too); host.stdout() reads what the case added.
// The runner's own lines go to the real standard output.
FILE* reportOut = stdout;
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
    // Close-on-exec: programs that a test starts must not hold the runner's own descriptors.
    char path[] = "/tmp/quarnel-stdout-XXXXXX";
    int real = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    int file = mkstemp(path);
    if (real < 0 || file < 0)
        return;
    unlink(path);
    dup2(file, STDOUT_FILENO); // the library's standard output, inherited as the file
    close(file);
    stdoutFile = STDOUT_FILENO;
    reportOut = fdopen(real, "w");
}

// test(name, fn): declares a case.
int luaTest(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_getfield(L, LUA_REGISTRYINDEX, kCasesKey);      /* name, fn, cases */
    lua_createtable(L, 2, 0);                           /* name, fn, cases, case */
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, 2);                              /* name, fn, cases, {name, fn} */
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
// player's on-screen overlay gets them) since the case began, each with its traceback.
int hostErrors(lua_State* L)
{
    lua_createtable(L, static_cast<int>(caseErrors.size()), 0);
    int i = 1;
    for (const std::string& text : caseErrors) {
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, -2, i++);
    }
    return 1;
}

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
    if (luaL_dostring(L, kPrelude) != 0) {
        std::fprintf(stderr, "quarnel test: prelude failed: %s\n", lua_tostring(L, -1));
        std::exit(3);
    }
}

struct Counts {
    int passed = 0;
    int failed = 0;
};

// The child tells the parent its counts after every case ("P F"), and "done P F" at the end, so
// that a file that exits or crashes half-way keeps the cases it did run.
int countsFd = -1;

void report(const std::string& file, const std::string& name, const char* failure, Counts& counts)
{
    if (failure) {
        ++counts.failed;
        std::fprintf(reportOut, "FAIL %s: %s\n     %s\n", file.c_str(), name.c_str(), failure);
    } else {
        ++counts.passed;
        std::fprintf(reportOut, "ok   %s: %s\n", file.c_str(), name.c_str());
    }
    std::fflush(reportOut);
    if (countsFd >= 0)
        dprintf(countsFd, "%d %d\n", counts.passed, counts.failed);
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
    int status = lua_resume(T, 0);
    while (status == LUA_YIELD) {
        const char* marker = lua_tostring(T, 1);
        if (!marker || std::strcmp(marker, kFrameMarker) != 0) {
            failure = "the case yielded outside frame()";
            break;
        }
        long frames = static_cast<long>(lua_tonumber(T, 2));
        lua_settop(T, 0);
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
    luaL_unref(L, LUA_REGISTRYINDEX, threadRef);
    return failure;
}

Counts runFile(const std::string& file, const std::string& writable, bool java, const debugger::DebugOptions* debug)
{
    Counts counts;
    std::string folder = ".";
    size_t slash = file.rfind('/');
    if (slash != std::string::npos)
        folder = file.substr(0, slash);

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
        report(file, "(debugger)", error.c_str(), counts);
        return counts;
    }
    if (!session->boot(options, error)) {
        report(file, "(boot)", error.c_str(), counts);
        return counts;
    }

    engine::addLogSink([](int, const std::string& line) {
        std::lock_guard<std::mutex> lock(caseLogsMutex);
        caseLogs.push_back(line);
    });
    engine::LuaStack::setErrorListener([](const char* text) { caseErrors.push_back(text ? text : ""); });
    lua_State* L = engine::currentLuaStack()->getLuaState();
    lua_settop(L, 0);
    installGlobals(L);

    if (luaL_loadfile(L, file.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        report(file, "(load)", message.c_str(), counts);
        lua_settop(L, 0);
        return counts;
    }

    lua_getfield(L, LUA_REGISTRYINDEX, kCasesKey);
    int caseCount = static_cast<int>(lua_objlen(L, -1));
    lua_pop(L, 1);
    for (int i = 1; i <= caseCount; ++i) {
        lua_getfield(L, LUA_REGISTRYINDEX, kCasesKey);
        lua_rawgeti(L, -1, i);
        lua_rawgeti(L, -1, 1);
        std::string name = lua_tostring(L, -1);
        lua_pop(L, 3);
        startCaseStdout();
        {
            std::lock_guard<std::mutex> lock(caseLogsMutex);
            caseLogs.clear();
        }
        caseErrors.clear();
        std::string failure = runCase(L, i);
        report(file, name, failure.empty() ? nullptr : failure.c_str(), counts);
    }
    if (caseCount == 0)
        report(file, "(cases)", "the file declares no test case", counts);
    return counts;
}

} // namespace

int runScriptTests(const std::vector<std::string>& files, bool java, const debugger::DebugOptions* debug)
{
    Counts total;
    for (const std::string& file : files) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            std::perror("quarnel test: pipe");
            return 3;
        }
        // A fresh writable folder for the file, made and removed here, around the child.
        char dir[] = "/tmp/quarnel-test-XXXXXX";
        if (!mkdtemp(dir)) {
            std::perror("quarnel test: temporary folder");
            return 3;
        }
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            countsFd = fds[1];
            captureStdout();
            Counts counts = runFile(file, dir, java, debug);
            debugger::stop();
            // The Lua engine lives for the process, but a test process frees what Lua holds and
            // ends through exit, so that a leak checker sees what the file's code left behind.
            if (engine::LuaEngine* lua = engine::LuaEngine::existingEngine())
                lua->getLuaStack()->close();
            std::fflush(stdout);
            std::fflush(reportOut);
            dprintf(fds[1], "done %d %d\n", counts.passed, counts.failed);
            close(fds[1]);
            std::exit(0);
        }
        close(fds[1]);
        std::string reported;
        char buffer[256];
        ssize_t got;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
            reported.append(buffer, static_cast<size_t>(got));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);

        // The last complete line holds the counts; "done" marks a file that ran to its end.
        std::string last;
        for (size_t pos = 0, newline; (newline = reported.find('\n', pos)) != std::string::npos; pos = newline + 1)
            last = reported.substr(pos, newline - pos);
        Counts counts;
        bool done = last.compare(0, 5, "done ") == 0;
        std::sscanf(done ? last.c_str() + 5 : last.c_str(), "%d %d", &counts.passed, &counts.failed);
        total.passed += counts.passed;
        total.failed += counts.failed;
        // After its last case the process still closes Lua and exits, where a sanitizer may report.
        bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!done || !clean) {
            ++total.failed;
            if (WIFSIGNALED(status))
                std::printf("FAIL %s: the test process died of signal %d\n", file.c_str(), WTERMSIG(status));
            else if (!done)
                std::printf("FAIL %s: the test process ended before its last case (exit status %d)\n",
                            file.c_str(), WEXITSTATUS(status));
            else
                std::printf("FAIL %s: the test process ended with exit status %d after its last case\n",
                            file.c_str(), WEXITSTATUS(status));
        }
    }
    std::printf("%d passed, %d failed\n", total.passed, total.failed);
    std::fflush(stdout);
    return total.failed == 0 ? 0 : 1;
}

} // namespace player
