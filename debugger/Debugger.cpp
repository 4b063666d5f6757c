// The debugger's game-thread side: requests, Lua hooks, breakpoints, stepping, stack, variables
// and evaluation. Only the protocol's transport runs elsewhere (DapServer).
#include "debugger/Debugger.h"

#include "debugger/DapJson.h"
#include "debugger/DapServer.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/script/LuaStack.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_set>
#include <vector>

namespace debugger {

namespace {

constexpr size_t kMaxValueText = 2000;
constexpr int kThreadId = 1;

// The lines of every function in a chunk that hold code: the line of each bytecode instruction of
// each prototype (jit.util.funcinfo with a pc), the nested prototypes found among the constants.
const char kActiveLines[] = R"(
local text, name = ...
local f, err = loadstring(text, name)
if not f then return nil, err end
local util = require("jit.util")
local funcinfo, funck = util.funcinfo, util.funck
local lines = {}
local function walk(proto)
  local info = funcinfo(proto)
  for pc = 1, (info.bytecodes or 1) - 1 do
    local line = funcinfo(proto, pc).currentline
    if line then lines[#lines + 1] = line end
  end
  local i = -1
  while true do
    local k = funck(proto, i)
    if k == nil then break end
    if type(k) == "proto" then walk(k) end
    i = i - 1
  end
end
walk(f)
return lines
)";

// pcall and xpcall that report every error to `handler` while the failing frames are live.
const char kCatchingCalls[] = R"(
local handler, rawxpcall = ...
local function pcall(f, ...) return rawxpcall(f, handler, ...) end
local function xpcall(f, h, ...)
  return rawxpcall(f, function(e) handler(e) return h(e) end, ...)
end
return pcall, xpcall
)";

// coroutine.create that remembers what it made (weakly), so that a stop can list the suspended ones.
const char kTrackedCreate[] = R"(
local create = ...
local known = setmetatable({}, { __mode = "k" })
return function(f)
  local co = create(f)
  known[co] = true
  return co
end, known
)";

// Frame ids name a thread of the stop (0: the one that stopped, 1...: the suspended coroutines
// in the order of the threads response) and a stack level.
constexpr int kFramesPerThread = 1 << 16;

enum class Step { None, Pause, In, Over, Out };
enum class Catch { None, All, Uncaught };

struct Breakpoint {
    int id = 0;
    int line = 0;
    std::string condition, hitCondition, logMessage;
    long hits = 0;
};

struct FunctionBreakpoint {
    int id = 0;
    std::string name, condition, hitCondition;
    long hits = 0;
};

// A chunk's source as the client sees it.
struct SourceEntry {
    std::string key;  // what breakpoints are filed under: a real path, or "ref:N"
    std::string json; // the protocol's Source object
    std::string text; // for a source served by reference
};

// A variables container while the game is stopped.
struct Ref {
    enum class Kind { Locals, Upvalues, Value } kind;
    lua_State* thread = nullptr; // Locals, Upvalues: the thread and its stack level
    int level = 0;
    int slot = 0;     // Value: the index in the stop's value table
};

std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string realPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out = real;
    std::free(real);
    return out;
}

// Where a packaged file would be in the folder beside its package that has the package's name
// ("/games/race.zip" and "script/Main.lua": "/games/race/script/Main.lua"); empty when the package
// path has no extension.
std::string packageOrigin(const std::string& fullPath, const std::string& member)
{
    if (member.empty() || fullPath.size() <= member.size() + 1)
        return "";
    std::string package = fullPath.substr(0, fullPath.size() - member.size() - 1);
    size_t dot = package.rfind('.');
    size_t slash = package.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return package.substr(0, dot) + "/" + member;
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// "N" or "==N": on the Nth hit; ">=N", ">N", "<N", "<=N"; "%N": every Nth. Empty: always.
bool hitConditionHolds(const std::string& condition, long hits)
{
    if (condition.empty())
        return true;
    std::string op, digits;
    for (char c : condition) {
        if (c == ' ')
            continue;
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (digits.empty())
            op += c;
        else
            return true;
    }
    if (digits.empty())
        return true;
    long n = std::atol(digits.c_str());
    if (op.empty() || op == "==" || op == "=")
        return hits == n;
    if (op == ">=")
        return hits >= n;
    if (op == ">")
        return hits > n;
    if (op == "<")
        return hits < n;
    if (op == "<=")
        return hits <= n;
    if (op == "%")
        return n > 0 && hits % n == 0;
    return true;
}

class Debugger {
public:
    bool start(const DebugOptions& options, std::string& error);
    void stop();
    void setPauseHooks(PauseHooks hooks) { hooks_ = std::move(hooks); }
    void betweenFrames();
    void onState(lua_State* L);
    void onError(lua_State* L, const char* message, bool caught);
    void onHook(lua_State* L, lua_Debug* ar);
    void onLog(const std::string& line);
    // On the protocol thread: a pause request came; running Lua looks at the queue at its next
    // instruction (the way an interrupt signal stops a Lua interpreter).
    void interrupt();
    // The process exits (a script called os.exit): the client hears of it; Lua is not touched.
    void atExit();

private:
    // Transport.
    void send(const std::string& body) { server_.send(body); }
    void respond(const json::Object* request, bool success, const std::string& body = "",
                 const std::string& message = "");
    void event(const char* name, const std::string& body = "{}");
    // Serves what waits; with `wait`, waits that long for the first item. False when nothing came.
    bool serve(std::chrono::milliseconds wait);
    void handle(const json::Object* request);
    void attach();
    void detach();

    // Hooks and breakpoints.
    void updateHook();
    void installCatchingCalls(bool on);
    void trackCoroutines(bool on);
    // The thread and level a frame id names, or null.
    lua_State* frameThread(int frameId, int& level);
    // Whether a breakpoint on the line stops here (conditions, hit counts and log points applied).
    bool lineBreakpoint(lua_State* L, lua_Debug* ar);
    bool conditionHolds(lua_State* L, int level, const std::string& condition);
    void logPoint(lua_State* L, int level, const std::string& message);
    int depth(lua_State* L);
    // Stops the game here until the client continues or goes.
    void stopHere(lua_State* L, const char* reason, const std::string& text = "");
    void resume(Step step);

    // Sources.
    const SourceEntry& sourceOf(const char* chunkSource);
    std::vector<int> activeLines(const std::string& text, const std::string& name, bool& loaded);

    // Inspection while stopped.
    int firstLevel();
    std::string stackTrace(const json::Object* args);
    std::string scopes(int frameId, std::string& error);
    std::string variables(const json::Object* args, std::string& error);
    std::string variableJson(lua_State* L, const std::string& name, int index);
    std::string describe(lua_State* L, int index, std::string& type);
    int childReference(lua_State* L, int index);
    // Evaluates on L; with a frame thread, in the context of that thread's frame at `level`.
    bool evaluate(lua_State* L, int level, const std::string& expression, std::string& error,
                  lua_State* frame = nullptr);
    bool setVariable(const json::Object* args, std::string& body, std::string& error);
    bool pushFrameEnvironment(lua_State* L, lua_State* frame, int level);
    bool isTracked(lua_State* L, void* object);

    DapServer server_;
    DebugOptions options_;
    PauseHooks hooks_;
    int logSink_ = -1;
    std::atomic<int> seq_{1};
    std::atomic<bool> attached_{false};
    bool configured_ = false;
    lua_State* L_ = nullptr;        // the game's main state
    lua_State* verify_ = nullptr;   // a private state for line checks
    // The state an interrupt may set a hook in (null while none may), and the lock that orders
    // the hook changes of both threads.
    std::mutex hookMutex_;
    lua_State* interruptible_ = nullptr;
    bool jitOff_ = false;
    bool catching_ = false;
    bool trackingCoroutines_ = false;
    std::vector<lua_State*> suspended_; // the stop's suspended coroutines (anchored in its value table)

    std::map<std::string, std::vector<Breakpoint>> breakpoints_; // by source key
    std::vector<int> lineCounts_;                                 // breakpoints per line number, all files
    std::vector<FunctionBreakpoint> functionBreakpoints_;
    int nextBreakpointId_ = 1;
    Catch catch_ = Catch::None;

    Step step_ = Step::None;
    lua_State* stepThread_ = nullptr;
    int stepDepth_ = 0;
    const char* pendingReason_ = nullptr; // a function breakpoint stops at the function's first line
    bool pausePending_ = false;
    int pauseFrames_ = 0;

    // LuaJIT reports a line again when a Lua function called on it returns. The last line that
    // stopped or held a breakpoint (its thread, frame slot and line, and the count of line events
    // then) tells that report from a new pass over the line.
    unsigned long lineEvents_ = 0;
    lua_State* lastL_ = nullptr;
    int lastFrame_ = -1, lastLine_ = -1;
    unsigned long lastEvents_ = 0;

    bool stopped_ = false;
    bool evaluating_ = false;
    lua_State* stoppedL_ = nullptr;
    std::string exceptionText_;
    int valuesRef_ = LUA_NOREF;      // the stop's table of inspected values
    int valueCount_ = 0;
    std::vector<Ref> refs_;
    std::unique_ptr<std::unordered_set<void*>> tracked_;

    std::map<std::string, SourceEntry> sources_; // by chunk source
    std::map<int, std::string> sourceTexts_;     // by reference
    int nextSourceRef_ = 1;
};

Debugger* instance = nullptr;

void hookThunk(lua_State* L, lua_Debug* ar)
{
    if (instance)
        instance->onHook(L, ar);
}

void errorThunk(lua_State* L, const char* message)
{
    if (instance)
        instance->onError(L, message, false);
}

void stateThunk(lua_State* L)
{
    if (instance)
        instance->onState(L);
}

void exitThunk()
{
    if (instance)
        instance->atExit();
}

int caughtErrorThunk(lua_State* L)
{
    if (instance)
        instance->onError(L, lua_tostring(L, 1), true);
    lua_settop(L, 1);
    return 1;
}

bool Debugger::start(const DebugOptions& options, std::string& error)
{
    options_ = options;
    if (!server_.start(options.host, options.port, options.hostGiven, error))
        return false;
    std::fprintf(stderr, "debugger: listening on %s:%d\n", options.host.c_str(), server_.port());
    std::fflush(stderr);
    verify_ = luaL_newstate();
    luaL_openlibs(verify_);
    server_.setPauseInterrupt([this] { interrupt(); });
    static bool exitHandler = false;
    if (!exitHandler)
        exitHandler = std::atexit(exitThunk) == 0;
    logSink_ = engine::addLogSink([this](int, const std::string& line) { onLog(line); });
    engine::LuaStack::setStateHook(stateThunk);
    engine::LuaStack::setErrorHook(errorThunk);
    if (options.wait) {
        std::fprintf(stderr, "debugger: waiting for a client to attach\n");
        std::fflush(stderr);
        while (!configured_)
            serve(std::chrono::milliseconds(100));
    }
    return true;
}

void Debugger::stop()
{
    if (attached_) {
        event("terminated");
        event("exited", "{\"exitCode\":0}");
    }
    engine::LuaStack::setStateHook(nullptr);
    engine::LuaStack::setErrorHook(nullptr);
    if (logSink_ >= 0)
        engine::removeLogSink(logSink_);
    logSink_ = -1;
    server_.stop();
    if (L_)
        detach();
    attached_ = false;
    if (verify_)
        lua_close(verify_);
    verify_ = nullptr;
}

void Debugger::atExit()
{
    if (attached_) {
        event("terminated"); // the exit status is not known here
        attached_ = false;
    }
    server_.stop();
}

void Debugger::interrupt()
{
    std::lock_guard<std::mutex> lock(hookMutex_);
    if (interruptible_)
        lua_sethook(interruptible_, hookThunk, lua_gethookmask(interruptible_) | LUA_MASKCOUNT, 1);
}

void Debugger::onLog(const std::string& line)
{
    if (!attached_)
        return;
    event("output", "{\"category\":\"console\",\"output\":" + quote(line + "\n") + "}");
}

void Debugger::respond(const json::Object* request, bool success, const std::string& body, const std::string& message)
{
    std::string out = "{\"seq\":" + std::to_string(seq_++) + ",\"type\":\"response\",\"request_seq\":" +
                      std::to_string(integerAt(request, "seq")) + ",\"success\":" + (success ? "true" : "false") +
                      ",\"command\":" + quote(stringAt(request, "command"));
    if (!message.empty())
        out += ",\"message\":" + quote(message);
    if (!body.empty())
        out += ",\"body\":" + body;
    else if (!success)
        out += ",\"body\":{\"error\":{\"id\":1,\"format\":" + quote(message) + ",\"showUser\":false}}";
    out += "}";
    send(out);
}

void Debugger::event(const char* name, const std::string& body)
{
    send("{\"seq\":" + std::to_string(seq_++) + ",\"type\":\"event\",\"event\":\"" + name + "\",\"body\":" + body + "}");
}

bool Debugger::serve(std::chrono::milliseconds wait)
{
    bool any = false;
    DapServer::Incoming item;
    while (server_.take(item, any ? std::chrono::milliseconds(0) : wait)) {
        any = true;
        switch (item.kind) {
        case DapServer::Incoming::Kind::Connected:
            engine::log(1, "debugger: a client connected");
            break;
        case DapServer::Incoming::Kind::Disconnected:
            if (attached_)
                engine::log(1, "debugger: the client disconnected; the game goes on");
            detach();
            break;
        case DapServer::Incoming::Kind::Message: {
            std::unique_ptr<json::Value> parsed(json::parse(item.body));
            if (!parsed || parsed->type() != json::kObject) {
                engine::log(1, "debugger: a message that is not a JSON object was ignored");
                break;
            }
            const auto* message = static_cast<const json::Object*>(parsed.get());
            if (stringAt(message, "type") != "request") {
                engine::log(1, "debugger: a message that is no request was ignored");
                break;
            }
            handle(message);
            break;
        }
        }
    }
    return any;
}

void Debugger::attach()
{
    if (attached_)
        return;
    attached_ = true;
    if (L_) {
        // Compiled traces run no line hooks: while a client is attached, everything is interpreted.
        luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
        luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        jitOff_ = true;
        trackCoroutines(true);
    }
    updateHook();
}

void Debugger::detach()
{
    attached_ = false;
    configured_ = configured_ || options_.wait; // a wait ends when its client goes
    breakpoints_.clear();
    lineCounts_.clear();
    functionBreakpoints_.clear();
    catch_ = Catch::None;
    step_ = Step::None;
    pendingReason_ = nullptr;
    pausePending_ = false;
    if (L_) {
        installCatchingCalls(false);
        trackCoroutines(false);
        if (jitOff_)
            luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
        jitOff_ = false;
        updateHook();
    }
    stopped_ = false; // a nested stop loop ends
}

void Debugger::onState(lua_State* L)
{
    if (!L) {
        // The state closes: nothing of it may be touched any more.
        {
            std::lock_guard<std::mutex> lock(hookMutex_);
            interruptible_ = nullptr;
        }
        if (stopped_)
            stopped_ = false;
        L_ = nullptr;
        jitOff_ = false;
        catching_ = false;
        trackingCoroutines_ = false;
        sources_.clear();
        return;
    }
    L_ = L;
    if (attached_) {
        attached_ = false;
        attach();
        installCatchingCalls(catch_ == Catch::All);
    }
}

void Debugger::betweenFrames()
{
    serve(std::chrono::milliseconds(0));
    // A pause asked for while no Lua ran stops between frames, with no Lua on the stack.
    if (pausePending_ && L_ && ++pauseFrames_ >= 2)
        stopHere(L_, "pause");
}

void Debugger::updateHook()
{
    if (!L_)
        return;
    // No hook at all while nothing needs one: a pause request interrupts (interrupt()).
    int mask = 0;
    if (attached_) {
        if (!breakpoints_.empty() || step_ != Step::None)
            mask |= LUA_MASKLINE;
        if (!functionBreakpoints_.empty())
            mask |= LUA_MASKCALL;
    }
    std::lock_guard<std::mutex> lock(hookMutex_);
    interruptible_ = attached_ ? L_ : nullptr;
    lua_sethook(L_, mask ? hookThunk : nullptr, mask, 0);
}

void Debugger::installCatchingCalls(bool on)
{
    if (!L_ || on == catching_)
        return;
    static const char kSaved[] = "quarnel.debugger.calls";
    if (on) {
        lua_getglobal(L_, "pcall");                                    /* pcall */
        lua_getglobal(L_, "xpcall");                                   /* pcall, xpcall */
        if (!lua_isfunction(L_, -1) || !lua_isfunction(L_, -2) ||
            luaL_loadbuffer(L_, kCatchingCalls, sizeof kCatchingCalls - 1, "=debugger") != 0) {
            lua_settop(L_, 0);
            return;
        }                                                              /* pcall, xpcall, chunk */
        lua_createtable(L_, 2, 0);                                     /* pcall, xpcall, chunk, saved */
        lua_pushvalue(L_, -4);
        lua_rawseti(L_, -2, 1);
        lua_pushvalue(L_, -3);
        lua_rawseti(L_, -2, 2);
        lua_setfield(L_, LUA_REGISTRYINDEX, kSaved);                   /* pcall, xpcall, chunk */
        lua_pushcfunction(L_, caughtErrorThunk);                       /* pcall, xpcall, chunk, handler */
        lua_pushvalue(L_, -3);                                         /* ..., chunk, handler, xpcall */
        if (lua_pcall(L_, 2, 2, 0) != 0) {                             /* pcall, xpcall, pcall', xpcall' */
            lua_pop(L_, 3);
            return;
        }
        lua_setglobal(L_, "xpcall");
        lua_setglobal(L_, "pcall");
        lua_pop(L_, 2);
        catching_ = true;
    } else {
        lua_getfield(L_, LUA_REGISTRYINDEX, kSaved);                   /* saved */
        if (lua_istable(L_, -1)) {
            lua_rawgeti(L_, -1, 1);
            lua_setglobal(L_, "pcall");
            lua_rawgeti(L_, -1, 2);
            lua_setglobal(L_, "xpcall");
        }
        lua_pop(L_, 1);
        catching_ = false;
    }
}

void Debugger::trackCoroutines(bool on)
{
    static const char kSaved[] = "quarnel.debugger.coroutines";
    if (!L_ || on == trackingCoroutines_)
        return;
    lua_getglobal(L_, "coroutine");                                    /* co */
    if (!lua_istable(L_, -1)) {
        lua_pop(L_, 1);
        return;
    }
    if (on) {
        lua_getfield(L_, -1, "create");                                /* co, create */
        if (luaL_loadbuffer(L_, kTrackedCreate, sizeof kTrackedCreate - 1, "=debugger") != 0) {
            lua_pop(L_, 3);
            return;
        }                                                              /* co, create, chunk */
        lua_pushvalue(L_, -2);                                         /* co, create, chunk, create */
        if (lua_pcall(L_, 1, 2, 0) != 0) {                             /* co, create, tracked, known */
            lua_pop(L_, 3);
            return;
        }
        lua_createtable(L_, 2, 0);                                     /* co, create, tracked, known, saved */
        lua_pushvalue(L_, -4);
        lua_rawseti(L_, -2, 1);
        lua_pushvalue(L_, -2);
        lua_rawseti(L_, -2, 2);
        lua_setfield(L_, LUA_REGISTRYINDEX, kSaved);                   /* co, create, tracked, known */
        lua_pop(L_, 1);                                                /* co, create, tracked */
        lua_setfield(L_, -3, "create");                                /* co, create */
        lua_pop(L_, 2);
        trackingCoroutines_ = true;
    } else {
        lua_getfield(L_, LUA_REGISTRYINDEX, kSaved);                   /* co, saved */
        if (lua_istable(L_, -1)) {
            lua_rawgeti(L_, -1, 1);                                    /* co, saved, create */
            lua_setfield(L_, -3, "create");
        }
        lua_pop(L_, 2);
        trackingCoroutines_ = false;
    }
}

lua_State* Debugger::frameThread(int frameId, int& level)
{
    if (!stoppedL_ || frameId < 1)
        return nullptr;
    size_t thread = static_cast<size_t>((frameId - 1) / kFramesPerThread);
    level = (frameId - 1) % kFramesPerThread;
    if (thread == 0)
        return stoppedL_;
    return thread <= suspended_.size() ? suspended_[thread - 1] : nullptr;
}

int Debugger::depth(lua_State* L)
{
    lua_Debug ar;
    int n = 0;
    while (lua_getstack(L, n, &ar))
        ++n;
    return n;
}

void Debugger::onHook(lua_State* L, lua_Debug* ar)
{
    if (stopped_ || evaluating_)
        return;
    if (ar->event == LUA_HOOKCOUNT) {
        // An interrupt: serve the pause request (and what came before it), then drop the count hook.
        serve(std::chrono::milliseconds(0));
        updateHook();
        return;
    }
    if (ar->event == LUA_HOOKCALL) {
        if (functionBreakpoints_.empty() || !lua_getinfo(L, "n", ar) || !ar->name)
            return;
        for (FunctionBreakpoint& bp : functionBreakpoints_) {
            if (bp.name != ar->name)
                continue;
            // At the call the function's frame holds its parameters: the condition reads them.
            if (!bp.condition.empty() && !conditionHolds(L, 0, bp.condition))
                continue;
            ++bp.hits;
            if (!hitConditionHolds(bp.hitCondition, bp.hits))
                continue;
            pendingReason_ = "function breakpoint";
            step_ = Step::In;
            updateHook();
            return;
        }
        return;
    }
    if (ar->event != LUA_HOOKLINE)
        return;
    ++lineEvents_;
    if (L == lastL_ && ar->i_ci == lastFrame_) {
        if (ar->currentline == lastLine_ && lineEvents_ != lastEvents_ + 1) {
            lastEvents_ = lineEvents_; // back on the line after a call: the same pass
            return;
        }
        if (ar->currentline != lastLine_)
            lastL_ = nullptr;
    }
    bool stop = false;
    const char* reason = "step";
    switch (step_) {
    case Step::None: break;
    case Step::Pause:
        stop = true;
        reason = "pause";
        break;
    case Step::In:
        stop = true;
        if (pendingReason_)
            reason = pendingReason_;
        break;
    case Step::Over: stop = L == stepThread_ && depth(L) <= stepDepth_; break;
    case Step::Out: stop = L == stepThread_ && depth(L) < stepDepth_; break;
    }
    const bool marked = ar->currentline >= 0 && static_cast<size_t>(ar->currentline) < lineCounts_.size() &&
                        lineCounts_[ar->currentline] > 0;
    if (!stop && marked && lineBreakpoint(L, ar)) {
        stop = true;
        reason = "breakpoint";
    }
    if (stop || marked) {
        lastL_ = L;
        lastFrame_ = ar->i_ci;
        lastLine_ = ar->currentline;
        lastEvents_ = lineEvents_;
    }
    if (stop)
        stopHere(L, reason);
}

bool Debugger::lineBreakpoint(lua_State* L, lua_Debug* ar)
{
    if (!lua_getinfo(L, "S", ar) || !ar->source)
        return false;
    auto file = breakpoints_.find(sourceOf(ar->source).key);
    if (file == breakpoints_.end())
        return false;
    for (Breakpoint& bp : file->second) {
        if (bp.line != ar->currentline)
            continue;
        if (!bp.condition.empty() && !conditionHolds(L, 0, bp.condition))
            continue;
        ++bp.hits;
        if (!hitConditionHolds(bp.hitCondition, bp.hits))
            continue;
        if (!bp.logMessage.empty()) {
            logPoint(L, 0, bp.logMessage);
            continue;
        }
        return true;
    }
    return false;
}

bool Debugger::conditionHolds(lua_State* L, int level, const std::string& condition)
{
    std::string error;
    if (!evaluate(L, level, condition, error)) {
        event("output", "{\"category\":\"stderr\",\"output\":" +
                            quote("breakpoint condition '" + condition + "': " + error + "\n") + "}");
        return true; // a broken condition stops, so that it is seen
    }
    bool holds = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return holds;
}

void Debugger::logPoint(lua_State* L, int level, const std::string& message)
{
    // {expression} parts are evaluated in the frame; the rest is copied.
    std::string out;
    for (size_t i = 0; i < message.size();) {
        size_t open = message.find('{', i);
        size_t close = open == std::string::npos ? std::string::npos : message.find('}', open);
        if (close == std::string::npos) {
            out.append(message, i, std::string::npos);
            break;
        }
        out.append(message, i, open - i);
        std::string error, type;
        if (evaluate(L, level, message.substr(open + 1, close - open - 1), error)) {
            out += lua_isstring(L, -1) && !lua_isnumber(L, -1) ? lua_tostring(L, -1) : describe(L, -1, type);
            lua_pop(L, 1);
        } else {
            out += "<" + error + ">";
        }
        i = close + 1;
    }
    event("output", "{\"category\":\"console\",\"output\":" + quote(out + "\n") + "}");
}

void Debugger::onError(lua_State* L, const char* message, bool caught)
{
    if (!attached_ || stopped_ || evaluating_ || catch_ == Catch::None)
        return;
    if (caught && catch_ != Catch::All)
        return;
    exceptionText_ = message ? message : "(an error object that is not a string)";
    stopHere(L, "exception", exceptionText_);
    exceptionText_.clear();
}

void Debugger::stopHere(lua_State* L, const char* reason, const std::string& text)
{
    stopped_ = true;
    stoppedL_ = L;
    step_ = Step::None;
    pendingReason_ = nullptr;
    pausePending_ = false;
    lua_newtable(L_);
    valuesRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    valueCount_ = 0;
    refs_.clear();
    tracked_.reset();
    suspended_.clear();
    lua_getfield(L_, LUA_REGISTRYINDEX, "quarnel.debugger.coroutines"); /* saved */
    if (lua_istable(L_, -1)) {
        lua_rawgeti(L_, -1, 2);                                        /* saved, known */
        lua_rawgeti(L_, LUA_REGISTRYINDEX, valuesRef_);                /* saved, known, values */
        lua_pushnil(L_);
        while (lua_next(L_, -3)) {                                     /* ..., co, true */
            lua_pop(L_, 1);
            lua_State* co = lua_tothread(L_, -1);
            if (co && co != L && lua_status(co) == LUA_YIELD) {
                suspended_.push_back(co);
                lua_pushvalue(L_, -1);
                lua_rawseti(L_, -3, ++valueCount_);                    /* held while stopped */
            }
        }
        lua_pop(L_, 2);
    }
    lua_pop(L_, 1);
    updateHook();
    std::string body = "{\"reason\":" + quote(reason) + ",\"threadId\":1,\"allThreadsStopped\":true";
    if (!text.empty())
        body += ",\"description\":" + quote(std::string("Lua error: ") + text) + ",\"text\":" + quote(text);
    event("stopped", body + "}");
    if (hooks_.stopped)
        hooks_.stopped(true);
    // The nested loop: the window stays alive and the client is served; nothing else of the game runs.
    while (stopped_) {
        if (hooks_.pollWindow && !hooks_.pollWindow()) {
            engine::log(1, "debugger: the window closed while the game was stopped");
            event("terminated");
            detach();
            break;
        }
        serve(std::chrono::milliseconds(hooks_.pollWindow ? 15 : 200));
    }
    if (hooks_.stopped)
        hooks_.stopped(false);
    if (L_ && valuesRef_ != LUA_NOREF)
        luaL_unref(L_, LUA_REGISTRYINDEX, valuesRef_);
    valuesRef_ = LUA_NOREF;
    refs_.clear();
    tracked_.reset();
    suspended_.clear();
    stoppedL_ = nullptr;
    updateHook();
}

void Debugger::resume(Step step)
{
    if (stopped_ && step != Step::None) {
        step_ = step;
        stepThread_ = stoppedL_;
        stepDepth_ = depth(stoppedL_);
    }
    stopped_ = false;
    event("continued", "{\"threadId\":1,\"allThreadsContinued\":true}");
}

const SourceEntry& Debugger::sourceOf(const char* chunkSource)
{
    auto found = sources_.find(chunkSource);
    if (found != sources_.end())
        return found->second;
    SourceEntry entry;
    std::string member;
    if (chunkSource[0] == '@' && engine::FileUtils::packageMember(chunkSource + 1, member)) {
        unsigned long size = 0;
        unsigned char* data = engine::FileUtils::getInstance().getFileData(chunkSource + 1, "rb", &size);
        std::string text = data ? std::string(reinterpret_cast<char*>(data), size) : std::string();
        delete[] data;
        // The folder a package was packed from, when it is known: GAME/ beside GAME.zip holding the
        // same text. The client then opens (and sets breakpoints in) the file the author edits.
        std::string origin = packageOrigin(chunkSource + 1, member);
        std::string originText;
        if (!origin.empty() && readFile(origin, originText) && originText == text) {
            entry.key = realPath(origin);
            entry.json = "{\"name\":" + quote(baseName(entry.key)) + ",\"path\":" + quote(entry.key) + "}";
            return sources_.emplace(chunkSource, std::move(entry)).first->second;
        }
        // Else the client reads the packaged text through source requests.
        int ref = nextSourceRef_++;
        sourceTexts_[ref] = text;
        entry.key = "ref:" + std::to_string(ref);
        entry.json = "{\"name\":" + quote(baseName(member)) + ",\"sourceReference\":" + std::to_string(ref) +
                     ",\"origin\":" + quote("game package: " + member) + "}";
    } else if (chunkSource[0] == '@') {
        entry.key = realPath(chunkSource + 1);
        entry.json = "{\"name\":" + quote(baseName(entry.key)) + ",\"path\":" + quote(entry.key) + "}";
    } else if (chunkSource[0] == '=') {
        entry.key = chunkSource;
        entry.json = "{\"name\":" + quote(chunkSource + 1) + ",\"presentationHint\":\"deemphasize\"}";
    } else {
        // A chunk loaded from a string: its text is its source.
        int ref = nextSourceRef_++;
        sourceTexts_[ref] = chunkSource;
        entry.key = "ref:" + std::to_string(ref);
        entry.json = "{\"name\":\"(string)\",\"sourceReference\":" + std::to_string(ref) + "}";
    }
    return sources_.emplace(chunkSource, std::move(entry)).first->second;
}

std::vector<int> Debugger::activeLines(const std::string& text, const std::string& name, bool& loaded)
{
    std::vector<int> lines;
    loaded = false;
    lua_State* L = verify_;
    if (luaL_loadbuffer(L, kActiveLines, sizeof kActiveLines - 1, "=debugger") != 0) {
        lua_settop(L, 0);
        return lines;
    }
    lua_pushlstring(L, text.data(), text.size());
    lua_pushstring(L, ("@" + name).c_str());
    if (lua_pcall(L, 2, 1, 0) == 0 && lua_istable(L, -1)) {
        loaded = true;
        int n = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            lines.push_back(static_cast<int>(lua_tointeger(L, -1)));
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

int Debugger::firstLevel()
{
    // A stop in an error handler has the handler (and error) on top: the first Lua frame leads.
    lua_Debug ar;
    for (int level = 0; lua_getstack(stoppedL_, level, &ar); ++level) {
        lua_getinfo(stoppedL_, "S", &ar);
        if (std::strcmp(ar.what, "C") != 0)
            return level;
    }
    return 0;
}

std::string Debugger::stackTrace(const json::Object* args)
{
    const int startFrame = static_cast<int>(integerAt(args, "startFrame", 0));
    const int levels = static_cast<int>(integerAt(args, "levels", 0));
    // Thread 1 is the one that stopped; 2... the suspended coroutines.
    const size_t thread = static_cast<size_t>(std::max<long long>(integerAt(args, "threadId", kThreadId) - 1, 0));
    lua_State* L = !stoppedL_ ? nullptr : thread == 0 ? stoppedL_ : thread <= suspended_.size() ? suspended_[thread - 1] : nullptr;
    std::string frames;
    int total = 0;
    lua_Debug ar;
    for (int level = L == stoppedL_ && L ? firstLevel() : 0; L && level < kFramesPerThread && lua_getstack(L, level, &ar);
         ++level, ++total) {
        if (total < startFrame || (levels > 0 && total >= startFrame + levels))
            continue;
        lua_getinfo(L, "nSl", &ar);
        // A function called from native code has no name: it is named by where it is defined.
        std::string name = ar.name                               ? ar.name
                           : std::strcmp(ar.what, "main") == 0 ? "main chunk"
                                                               : "function " + baseName(sourceOf(ar.source).key) + ":" +
                                                                     std::to_string(ar.linedefined);
        if (std::strcmp(ar.what, "C") == 0)
            name = ar.name ? std::string(ar.name) + " [C]" : "[C]";
        std::string frame = "{\"id\":" + std::to_string(static_cast<int>(thread) * kFramesPerThread + level + 1) + ",\"name\":" + quote(name) +
                            ",\"line\":" + std::to_string(std::max(ar.currentline, 0)) + ",\"column\":1";
        if (std::strcmp(ar.what, "C") != 0)
            frame += ",\"source\":" + sourceOf(ar.source).json;
        else
            frame += ",\"presentationHint\":\"subtle\"";
        frames += (frames.empty() ? "" : ",") + frame + "}";
    }
    return "{\"stackFrames\":[" + frames + "],\"totalFrames\":" + std::to_string(total) + "}";
}

std::string Debugger::scopes(int frameId, std::string& error)
{
    lua_Debug ar;
    int level = 0;
    lua_State* thread = frameThread(frameId, level);
    if (!thread || !lua_getstack(thread, level, &ar)) {
        error = "no such frame";
        return "";
    }
    refs_.push_back({Ref::Kind::Locals, thread, level, 0});
    int locals = static_cast<int>(refs_.size());
    refs_.push_back({Ref::Kind::Upvalues, thread, level, 0});
    int upvalues = static_cast<int>(refs_.size());
    lua_pushvalue(L_, LUA_GLOBALSINDEX);
    int globals = childReference(L_, -1);
    lua_pop(L_, 1);
    return "{\"scopes\":[{\"name\":\"Locals\",\"presentationHint\":\"locals\",\"variablesReference\":" +
           std::to_string(locals) + ",\"expensive\":false},{\"name\":\"Upvalues\",\"variablesReference\":" +
           std::to_string(upvalues) + ",\"expensive\":false},{\"name\":\"Globals\",\"variablesReference\":" +
           std::to_string(globals) + ",\"expensive\":true}]}";
}

bool Debugger::isTracked(lua_State* L, void* object)
{
    if (!tracked_) {
        tracked_ = std::make_unique<std::unordered_set<void*>>();
        lua_getfield(L, LUA_REGISTRYINDEX, "toluafix_refid_ptr_mapping"); /* mapping */
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {                                      /* mapping, key, pointer */
                tracked_->insert(lua_touserdata(L, -1));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    return tracked_->count(object) != 0;
}

std::string Debugger::describe(lua_State* L, int index, std::string& type)
{
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    type = luaL_typename(L, index);
    char buffer[64];
    switch (lua_type(L, index)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER:
        std::snprintf(buffer, sizeof buffer, "%.14g", lua_tonumber(L, index));
        return buffer;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* s = lua_tolstring(L, index, &length);
        std::string text(s, std::min(length, kMaxValueText));
        std::string out = "\"";
        for (char c : text)
            out += c == '"' ? std::string("\\\"") : c == '\n' ? std::string("\\n") : std::string(1, c);
        return out + (length > kMaxValueText ? "\"…" : "\"");
    }
    case LUA_TTABLE: {
        std::snprintf(buffer, sizeof buffer, "table: %p", lua_topointer(L, index));
        size_t n = lua_objlen(L, index);
        return n ? std::string(buffer) + " [" + std::to_string(n) + "]" : buffer;
    }
    case LUA_TFUNCTION: {
        lua_Debug ar;
        lua_pushvalue(L, index);
        lua_getinfo(L, ">S", &ar);
        if (std::strcmp(ar.what, "C") == 0)
            return "function [C]";
        return "function " + baseName(sourceOf(ar.source).key) + ":" + std::to_string(ar.linedefined);
    }
    case LUA_TUSERDATA: {
        // A bound class: tolua++ files each class's metatable under its name in the registry.
        std::string name;
        if (lua_getmetatable(L, index)) {                  /* mt */
            lua_rawget(L, LUA_REGISTRYINDEX);              /* name */
            if (lua_isstring(L, -1))
                name = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        if (name.empty())
            return "userdata";
        type = name;
        void* object = *static_cast<void**>(lua_touserdata(L, index));
        // The bindings clear a tracked object's pointer when it dies.
        if (!object)
            return name + " (released)";
        if (isTracked(L, object))
            return name + " (alive)";
        std::snprintf(buffer, sizeof buffer, " %p", object);
        return name + buffer;
    }
    case LUA_TTHREAD: {
        lua_State* thread = lua_tothread(L, index);
        int status = lua_status(thread);
        lua_Debug ar;
        const char* state = status == LUA_YIELD ? "suspended"
                            : status != 0       ? "dead"
                            : thread == L       ? "running"
                            : lua_getstack(thread, 0, &ar) ? "normal"
                            : lua_gettop(thread) == 0      ? "dead"
                                                           : "suspended";
        return std::string("thread (") + state + ")";
    }
    default:
        std::snprintf(buffer, sizeof buffer, "%s: %p", luaL_typename(L, index), lua_topointer(L, index));
        return buffer;
    }
}

int Debugger::childReference(lua_State* L, int index)
{
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    int type = lua_type(L, index);
    if (type == LUA_TUSERDATA) {
        // A userdata expands to its peer table when it has fields there.
        lua_getfenv(L, index);
        bool fields = lua_istable(L, -1) && (lua_pushnil(L), lua_next(L, -2) ? (lua_pop(L, 2), true) : false);
        lua_pop(L, 1);
        if (!fields)
            return 0;
    } else if (type != LUA_TTABLE) {
        return 0;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, valuesRef_);        /* values */
    lua_pushvalue(L, index);                              /* values, v */
    lua_rawseti(L, -2, ++valueCount_);                    /* values */
    lua_pop(L, 1);
    refs_.push_back({Ref::Kind::Value, nullptr, 0, valueCount_});
    return static_cast<int>(refs_.size());
}

std::string Debugger::variableJson(lua_State* L, const std::string& name, int index)
{
    std::string type;
    std::string value = describe(L, index, type);
    int child = childReference(L, index);
    std::string out = "{\"name\":" + quote(name) + ",\"value\":" + quote(value) + ",\"type\":" + quote(type) +
                      ",\"variablesReference\":" + std::to_string(child);
    if (child && lua_istable(L, index)) {
        size_t indexed = lua_objlen(L, index);
        if (indexed > 0)
            out += ",\"indexedVariables\":" + std::to_string(indexed);
    }
    return out + "}";
}

namespace {

std::string keyName(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* s = lua_tostring(L, index);
        bool identifier = *s && !std::isdigit(static_cast<unsigned char>(*s));
        for (const char* c = s; *c && identifier; ++c)
            identifier = std::isalnum(static_cast<unsigned char>(*c)) || *c == '_';
        return identifier ? s : "[" + quote(s) + "]";
    }
    if (lua_type(L, index) == LUA_TNUMBER) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "[%.14g]", lua_tonumber(L, index));
        return buffer;
    }
    lua_pushvalue(L, index);
    std::string text = std::string("[") + luaL_typename(L, index) + "]";
    lua_pop(L, 1);
    return text;
}

// Pushes the table key a variable's name stands for ("[3]", "[\"a b\"]", "field").
void pushKeyOf(lua_State* L, const std::string& name)
{
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        std::string inner = name.substr(1, name.size() - 2);
        char* end = nullptr;
        double number = std::strtod(inner.c_str(), &end);
        if (!inner.empty() && end && *end == '\0') {
            lua_pushnumber(L, number);
            return;
        }
        if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') {
            std::unique_ptr<json::Value> parsed(json::parse("[" + inner + "]"));
            if (parsed && parsed->type() == json::kArray && static_cast<json::Array*>(parsed.get())->size() == 1) {
                const json::Value* v = static_cast<json::Array*>(parsed.get())->at(0);
                if (v->type() == json::kString) {
                    const std::string& s = static_cast<const json::String*>(v)->ref();
                    lua_pushlstring(L, s.data(), s.size());
                    return;
                }
            }
        }
    }
    lua_pushlstring(L, name.data(), name.size());
}

} // namespace

std::string Debugger::variables(const json::Object* args, std::string& error)
{
    const int id = static_cast<int>(integerAt(args, "variablesReference"));
    if (!stoppedL_ || id < 1 || id > static_cast<int>(refs_.size())) {
        error = "no such variables reference (the game is not stopped there)";
        return "";
    }
    const Ref ref = refs_[id - 1];
    const std::string filter = stringAt(args, "filter");
    const long start = static_cast<long>(integerAt(args, "start", 0));
    const long count = static_cast<long>(integerAt(args, "count", 0));
    lua_State* L = stoppedL_;
    lua_checkstack(L, 16);
    std::vector<std::string> out;
    lua_Debug ar;
    // A frame's values are read on its thread and described on the stopped one.
    lua_State* T = ref.thread ? ref.thread : L;
    if (ref.kind == Ref::Kind::Locals) {
        if (lua_getstack(T, ref.level, &ar)) {
            // The innermost declaration of a name is the one in scope: later ones win.
            std::map<std::string, size_t> seen;
            for (int i = 1;; ++i) {
                const char* name = lua_getlocal(T, &ar, i);   /* value */
                if (!name)
                    break;
                if (T != L)
                    lua_xmove(T, L, 1);
                if (name[0] != '(') {
                    std::string json = variableJson(L, name, -1);
                    auto it = seen.find(name);
                    if (it != seen.end())
                        out[it->second] = json;
                    else {
                        seen[name] = out.size();
                        out.push_back(json);
                    }
                }
                lua_pop(L, 1);
            }
        }
    } else if (ref.kind == Ref::Kind::Upvalues) {
        if (lua_getstack(T, ref.level, &ar) && lua_getinfo(T, "f", &ar)) { /* fn */
            if (T != L)
                lua_xmove(T, L, 1);
            for (int i = 1;; ++i) {
                const char* name = lua_getupvalue(L, -1, i);                  /* fn, value */
                if (!name)
                    break;
                out.push_back(variableJson(L, *name ? name : "?", -1));
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, valuesRef_);                       /* values */
        lua_rawgeti(L, -1, ref.slot);                                         /* values, v */
        lua_remove(L, -2);                                                    /* v */
        if (lua_type(L, -1) == LUA_TUSERDATA)
            lua_getfenv(L, -1);                                               /* v, peer */
        else
            lua_pushvalue(L, -1);                                             /* v, t */
        int table = lua_gettop(L);
        long indexed = lua_istable(L, table) ? static_cast<long>(lua_objlen(L, table)) : 0;
        if (filter != "indexed") {
            // Named entries: every key that is not 1..#t, in the order of their names.
            std::vector<std::pair<std::string, std::string>> named;
            lua_pushnil(L);
            while (lua_istable(L, table) && lua_next(L, table)) {            /* ..., key, value */
                bool arrayKey = lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) >= 1 &&
                                lua_tonumber(L, -2) <= indexed &&
                                lua_tonumber(L, -2) == static_cast<double>(static_cast<long>(lua_tonumber(L, -2)));
                if (!arrayKey) {
                    std::string name = keyName(L, -2);
                    named.emplace_back(name, variableJson(L, name, -1));
                }
                lua_pop(L, 1);
            }
            std::sort(named.begin(), named.end());
            for (auto& entry : named)
                out.push_back(std::move(entry.second));
            if (filter == "named" && (start > 0 || count > 0)) {
                long from = std::min<long>(start, static_cast<long>(out.size()));
                long to = count > 0 ? std::min<long>(from + count, static_cast<long>(out.size())) : static_cast<long>(out.size());
                out = std::vector<std::string>(out.begin() + from, out.begin() + to);
            }
        }
        if (filter != "named") {
            long from = filter == "indexed" ? start : 0;
            long to = filter == "indexed" && count > 0 ? std::min(indexed, start + count) : indexed;
            for (long i = from + 1; i <= to; ++i) {
                lua_rawgeti(L, table, static_cast<int>(i));
                out.push_back(variableJson(L, "[" + std::to_string(i) + "]", -1));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 2);
    }
    std::string list;
    for (const std::string& v : out)
        list += (list.empty() ? "" : ",") + v;
    return "{\"variables\":[" + list + "]}";
}

bool Debugger::pushFrameEnvironment(lua_State* L, lua_State* frame, int level)
{
    // The frame's values are read on its own thread and moved to L, where the table is built.
    lua_Debug ar;
    if (!lua_getstack(frame, level, &ar))
        return false;
    lua_checkstack(frame, 4);
    lua_newtable(L);                                      /* env */
    if (lua_getinfo(frame, "f", &ar)) {                   /* frame: fn */
        if (frame != L)
            lua_xmove(frame, L, 1);                       /* env, fn */
        for (int i = 1;; ++i) {
            const char* name = lua_getupvalue(L, -1, i);  /* env, fn, value */
            if (!name)
                break;
            if (*name)
                lua_setfield(L, -3, name);                /* env, fn */
            else
                lua_pop(L, 1);
        }
        lua_newtable(L);                                  /* env, fn, mt */
        lua_getfenv(L, -2);                               /* env, fn, mt, globals */
        lua_setfield(L, -2, "__index");                   /* env, fn, mt */
        lua_getfenv(L, -2);
        lua_setfield(L, -2, "__newindex");
        lua_setmetatable(L, -3);                          /* env, fn */
        lua_pop(L, 1);                                    /* env */
    }
    for (int i = 1;; ++i) {
        const char* name = lua_getlocal(frame, &ar, i);   /* frame: value */
        if (!name)
            break;
        if (frame != L)
            lua_xmove(frame, L, 1);                       /* env, value */
        if (name[0] != '(')
            lua_setfield(L, -2, name);                    /* env */
        else
            lua_pop(L, 1);
    }
    return true;
}

bool Debugger::evaluate(lua_State* L, int level, const std::string& expression, std::string& error, lua_State* frame)
{
    lua_checkstack(L, 20);
    int top = lua_gettop(L);
    std::string asExpression = "return " + expression;
    if (luaL_loadbuffer(L, asExpression.data(), asExpression.size(), "=eval") != 0) {
        lua_pop(L, 1);
        if (luaL_loadbuffer(L, expression.data(), expression.size(), "=eval") != 0) {
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot compile";
            lua_settop(L, top);
            return false;
        }
    }                                                     /* chunk */
    if (level >= 0) {
        if (!pushFrameEnvironment(L, frame ? frame : L, level)) {
            error = "no such frame";
            lua_settop(L, top);
            return false;
        }                                                 /* chunk, env */
        lua_setfenv(L, -2);                               /* chunk */
    }
    evaluating_ = true;
    int status = lua_pcall(L, 0, 1, 0);                   /* result or error */
    evaluating_ = false;
    if (status != 0) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(an error object that is not a string)";
        lua_settop(L, top);
        return false;
    }
    return true;
}

bool Debugger::setVariable(const json::Object* args, std::string& body, std::string& error)
{
    const int id = static_cast<int>(integerAt(args, "variablesReference"));
    if (!stoppedL_ || id < 1 || id > static_cast<int>(refs_.size())) {
        error = "no such variables reference";
        return false;
    }
    const Ref ref = refs_[id - 1];
    const std::string name = stringAt(args, "name");
    lua_State* L = stoppedL_;
    lua_State* T = ref.thread ? ref.thread : L;
    if (!evaluate(L, ref.kind == Ref::Kind::Value ? firstLevel() : ref.level, stringAt(args, "value"), error, T))
        return false;                                     /* value */
    int value = lua_gettop(L);
    bool done = false;
    lua_Debug ar;
    if (ref.kind == Ref::Kind::Locals && lua_getstack(T, ref.level, &ar)) {
        int slot = 0;
        for (int i = 1;; ++i) {
            const char* local = lua_getlocal(T, &ar, i);
            if (!local)
                break;
            lua_pop(T, 1);
            if (name == local)
                slot = i;
        }
        if (slot) {
            lua_pushvalue(L, value);
            if (T != L)
                lua_xmove(L, T, 1);
            done = lua_setlocal(T, &ar, slot) != nullptr;
        }
    } else if (ref.kind == Ref::Kind::Upvalues && lua_getstack(T, ref.level, &ar) && lua_getinfo(T, "f", &ar)) {
        if (T != L)
            lua_xmove(T, L, 1);
        for (int i = 1;; ++i) {                           /* value, fn */
            const char* up = lua_getupvalue(L, -1, i);
            if (!up)
                break;
            lua_pop(L, 1);
            if (name == up) {
                lua_pushvalue(L, value);
                done = lua_setupvalue(L, -2, i) != nullptr;
                break;
            }
        }
        lua_pop(L, 1);
    } else if (ref.kind == Ref::Kind::Value) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, valuesRef_);    /* value, values */
        lua_rawgeti(L, -1, ref.slot);                     /* value, values, t */
        if (lua_type(L, -1) == LUA_TUSERDATA)
            lua_getfenv(L, -1);                           /* value, values, u, peer */
        if (lua_istable(L, -1)) {
            pushKeyOf(L, name);                           /* ..., t, key */
            lua_pushvalue(L, value);                      /* ..., t, key, value */
            lua_rawset(L, -3);
            done = true;
        }
        lua_settop(L, value);
    }
    if (!done) {
        lua_settop(L, value - 1);
        error = "cannot set " + name;
        return false;
    }
    std::string json = variableJson(L, name, value);
    lua_settop(L, value - 1);
    // The same object without the name: value, type, variablesReference.
    body = "{" + json.substr(json.find(",\"value\"") + 1);
    return true;
}

void Debugger::handle(const json::Object* request)
{
    const std::string command = stringAt(request, "command");
    const json::Object* args = objectAt(request, "arguments");
    std::string error;
    if (command == "initialize") {
        respond(request, true,
                "{\"supportsConfigurationDoneRequest\":true,\"supportsConditionalBreakpoints\":true,"
                "\"supportsHitConditionalBreakpoints\":true,\"supportsLogPoints\":true,"
                "\"supportsFunctionBreakpoints\":true,\"supportsSetVariable\":true,"
                "\"supportsEvaluateForHovers\":true,\"supportsExceptionInfoRequest\":true,"
                "\"supportsTerminateRequest\":false,\"exceptionBreakpointFilters\":["
                "{\"filter\":\"all\",\"label\":\"All Lua errors\",\"default\":false},"
                "{\"filter\":\"uncaught\",\"label\":\"Uncaught Lua errors\",\"default\":true}]}");
        attach();
        event("initialized");
    } else if (command == "attach" || command == "launch") {
        // The game is already running: both mean "debug it".
        respond(request, true);
    } else if (command == "configurationDone") {
        configured_ = true;
        respond(request, true);
    } else if (command == "setBreakpoints") {
        const json::Object* source = objectAt(args, "source");
        std::string key, text, name;
        bool haveText = false;
        if (long long ref = integerAt(source, "sourceReference", 0); ref > 0) {
            key = "ref:" + std::to_string(ref);
            auto found = sourceTexts_.find(static_cast<int>(ref));
            haveText = found != sourceTexts_.end();
            if (haveText)
                text = found->second;
            name = stringAt(source, "name");
        } else {
            key = realPath(stringAt(source, "path"));
            name = key;
            haveText = readFile(key, text);
        }
        bool loaded = false;
        std::vector<int> lines = haveText ? activeLines(text, name, loaded) : std::vector<int>();
        std::vector<Breakpoint>& list = breakpoints_[key];
        list.clear();
        std::string results;
        const json::Array* requested = arrayAt(args, "breakpoints");
        for (size_t i = 0; requested && i < requested->size(); ++i) {
            const json::Value* v = requested->at(i);
            if (v->type() != json::kObject)
                continue;
            const auto* b = static_cast<const json::Object*>(v);
            Breakpoint bp;
            bp.id = nextBreakpointId_++;
            int line = static_cast<int>(integerAt(b, "line"));
            bp.condition = stringAt(b, "condition");
            bp.hitCondition = stringAt(b, "hitCondition");
            bp.logMessage = stringAt(b, "logMessage");
            // A line without code takes the next line that has some.
            auto next = std::lower_bound(lines.begin(), lines.end(), line);
            std::string result = "{\"id\":" + std::to_string(bp.id);
            if (next != lines.end()) {
                bp.line = *next;
                list.push_back(bp);
                result += ",\"verified\":true,\"line\":" + std::to_string(bp.line);
            } else {
                result += ",\"verified\":false,\"line\":" + std::to_string(line) + ",\"message\":" +
                          quote(!haveText ? "the file cannot be read" : !loaded ? "the file does not compile"
                                                                                 : "no code on or after this line");
            }
            results += (results.empty() ? "" : ",") + result + "}";
        }
        if (list.empty())
            breakpoints_.erase(key);
        lineCounts_.clear();
        for (const auto& file : breakpoints_)
            for (const Breakpoint& bp : file.second) {
                if (static_cast<size_t>(bp.line) >= lineCounts_.size())
                    lineCounts_.resize(bp.line + 1, 0);
                ++lineCounts_[bp.line];
            }
        updateHook();
        respond(request, true, "{\"breakpoints\":[" + results + "]}");
    } else if (command == "setFunctionBreakpoints") {
        functionBreakpoints_.clear();
        std::string results;
        const json::Array* requested = arrayAt(args, "breakpoints");
        for (size_t i = 0; requested && i < requested->size(); ++i) {
            const json::Value* v = requested->at(i);
            if (v->type() != json::kObject)
                continue;
            const auto* b = static_cast<const json::Object*>(v);
            FunctionBreakpoint bp;
            bp.id = nextBreakpointId_++;
            bp.name = stringAt(b, "name");
            bp.condition = stringAt(b, "condition");
            bp.hitCondition = stringAt(b, "hitCondition");
            functionBreakpoints_.push_back(bp);
            results += (results.empty() ? "" : ",") + std::string("{\"id\":") + std::to_string(bp.id) + ",\"verified\":true}";
        }
        updateHook();
        respond(request, true, "{\"breakpoints\":[" + results + "]}");
    } else if (command == "setExceptionBreakpoints") {
        catch_ = Catch::None;
        const json::Array* filters = arrayAt(args, "filters");
        for (size_t i = 0; filters && i < filters->size(); ++i) {
            const json::Value* v = filters->at(i);
            if (v->type() != json::kString)
                continue;
            const std::string& f = static_cast<const json::String*>(v)->ref();
            if (f == "all")
                catch_ = Catch::All;
            else if (f == "uncaught" && catch_ == Catch::None)
                catch_ = Catch::Uncaught;
        }
        installCatchingCalls(catch_ == Catch::All);
        respond(request, true);
    } else if (command == "threads") {
        std::string threads = "{\"id\":1,\"name\":\"game\"}";
        for (size_t i = 0; i < suspended_.size(); ++i)
            threads += ",{\"id\":" + std::to_string(i + 2) + ",\"name\":\"coroutine " + std::to_string(i + 1) + " (suspended)\"}";
        respond(request, true, "{\"threads\":[" + threads + "]}");
    } else if (command == "stackTrace") {
        respond(request, true, stackTrace(args));
    } else if (command == "scopes") {
        std::string body = scopes(static_cast<int>(integerAt(args, "frameId")), error);
        respond(request, !body.empty(), body, error);
    } else if (command == "variables") {
        std::string body = variables(args, error);
        respond(request, !body.empty(), body, error);
    } else if (command == "setVariable") {
        std::string body;
        bool ok = setVariable(args, body, error);
        respond(request, ok, ok ? body : "", error);
    } else if (command == "evaluate") {
        int frameId = static_cast<int>(integerAt(args, "frameId", 0));
        int level = -1;
        lua_State* frame = stoppedL_ && frameId > 0 ? frameThread(frameId, level) : nullptr;
        lua_State* L = stoppedL_ ? stoppedL_ : L_;
        if (!L) {
            respond(request, false, "", "no Lua state");
            return;
        }
        if (stoppedL_ && frameId > 0 && !frame) {
            respond(request, false, "", "no such frame");
            return;
        }
        if (!evaluate(L, frame ? level : -1, stringAt(args, "expression"), error, frame)) {
            respond(request, false, "", error);
            return;
        }
        if (!stoppedL_ && valuesRef_ == LUA_NOREF) {
            // Running: the value is shown, not expanded.
            std::string type;
            std::string value = describe(L, -1, type);
            lua_pop(L, 1);
            respond(request, true, "{\"result\":" + quote(value) + ",\"type\":" + quote(type) + ",\"variablesReference\":0}");
            return;
        }
        std::string json = variableJson(L, "", -1);
        lua_pop(L, 1);
        // {"name":"","value":V,...} as the evaluate body's {"result":V,...}
        size_t at = json.find(",\"value\":");
        respond(request, true, "{\"result\":" + json.substr(at + 9));
    } else if (command == "source") {
        long long ref = integerAt(args, "sourceReference", integerAt(objectAt(args, "source"), "sourceReference"));
        auto found = sourceTexts_.find(static_cast<int>(ref));
        if (found == sourceTexts_.end())
            respond(request, false, "", "no such source");
        else
            respond(request, true, "{\"content\":" + quote(found->second) + ",\"mimeType\":\"text/x-lua\"}");
    } else if (command == "exceptionInfo") {
        respond(request, true, "{\"exceptionId\":\"error\",\"description\":" + quote(exceptionText_) +
                                   ",\"breakMode\":" + quote(catch_ == Catch::All ? "always" : "unhandled") + "}");
    } else if (command == "continue") {
        respond(request, true, "{\"allThreadsContinued\":true}");
        resume(Step::None);
    } else if (command == "next" || command == "stepIn" || command == "stepOut") {
        respond(request, true);
        if (stopped_)
            resume(command == "next" ? Step::Over : command == "stepIn" ? Step::In : Step::Out);
    } else if (command == "pause") {
        respond(request, true);
        if (!stopped_) {
            step_ = Step::Pause;
            pausePending_ = true;
            pauseFrames_ = 0;
            updateHook();
        }
    } else if (command == "disconnect") {
        respond(request, true);
        engine::log(1, "debugger: the client detached; the game goes on");
        detach();
    } else {
        respond(request, false, "", "unsupported request: " + command);
    }
}

} // namespace

bool parseAddress(const std::string& text, DebugOptions& options, std::string& error)
{
    std::string host, port = text;
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    }
    char* end = nullptr;
    long value = port.empty() ? -1 : std::strtol(port.c_str(), &end, 10);
    if (value < 0 || value > 65535 || !end || *end != '\0') {
        error = "--debug wants [HOST:]PORT with a port from 0 to 65535, not '" + text + "'";
        return false;
    }
    options.port = static_cast<int>(value);
    options.hostGiven = !host.empty();
    if (!host.empty())
        options.host = host;
    return true;
}

bool start(const DebugOptions& options, std::string& error)
{
    if (instance)
        return true;
    instance = new Debugger();
    if (!instance->start(options, error)) {
        delete instance;
        instance = nullptr;
        return false;
    }
    return true;
}

void setPauseHooks(PauseHooks hooks)
{
    if (instance)
        instance->setPauseHooks(std::move(hooks));
}

void stop()
{
    if (!instance)
        return;
    instance->stop();
    delete instance;
    instance = nullptr;
}

bool active()
{
    return instance != nullptr;
}

void betweenFrames()
{
    if (instance)
        instance->betweenFrames();
}

} // namespace debugger
