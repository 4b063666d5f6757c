// The debugger's game-thread side: the session, Lua hooks, breakpoints, stepping, stops, sources
// and requests (stacks and variables are read in StoppedState.cpp). Only the protocol's transport
// runs elsewhere (DapServer).
#include "debugger/DebuggerCore.h"

#include "debugger/DapJson.h"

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


// Lua hooks, the engine's state and error hooks and atexit take plain functions without an object,
// so the thunks below reach the debugger through this pointer. It is null before start() and after
// stop(), and each thunk then does nothing.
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

// The message handler that the replaced pcall and xpcall use. It runs before the stack unwinds, so
// a stop here can still show the failing frames. It returns its first argument, which the
// protected call then hands to its caller.
int caughtErrorThunk(lua_State* L)
{
    if (instance)
        instance->onError(L, lua_tostring(L, 1), true);
    lua_settop(L, 1);
    return 1;
}

} // namespace

std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves links and relative parts so that one file has one spelling as a breakpoint key. A path
// that cannot be resolved, such as one that does not exist, comes back unchanged.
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
    // The path must be longer than the member plus its slash; otherwise the subtraction below
    // would wrap around.
    if (member.empty() || fullPath.size() <= member.size() + 1)
        return "";
    std::string package = fullPath.substr(0, fullPath.size() - member.size() - 1);
    size_t dot = package.rfind('.');
    size_t slash = package.rfind('/');
    // A dot before the last slash belongs to a folder, not to an extension: "/games.d/race" yields
    // no origin.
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
        // Spaces are skipped, so ">= 3" reads as operator ">=" and number 3. Anything else after
        // the first digit makes the condition unreadable, and it then holds on every hit, as does
        // an unknown operator.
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
    // With "%3" this holds on hits 3, 6 and 9. The test of n comes first because "%0" would divide
    // by zero; that condition never holds.
    if (op == "%")
        return n > 0 && hits % n == 0;
    return true;
}

// Brings up the transport first, since it is the step that can fail with a message, and then hooks
// into the log and the script engine. Remote addresses are allowed only when the host was given
// explicitly. With options.wait it does not return until a client has finished its configuration
// or has gone.
bool Debugger::start(const DebugOptions& options, std::string& error)
{
    options_ = options;
    // Before the protocol thread starts: it reads the interrupt when a pause request comes in.
    server_.setPauseInterrupt([this] { interrupt(); });
    if (!server_.start(options.host, options.port, options.hostGiven, error))
        return false;
    std::fprintf(stderr, "debugger: listening on %s:%d\n", options.host.c_str(), server_.port());
    std::fflush(stderr);
    // A Lua state of the debugger's own, used by activeLines to compile sources. The game's state
    // and its stack stay out of that work.
    verify_ = luaL_newstate();
    luaL_openlibs(verify_);
    // The flag is static because atexit has no counterpart that removes a handler: a later start()
    // in the same process must not register a second one.
    static bool exitHandler = false;
    if (!exitHandler)
        exitHandler = std::atexit(exitThunk) == 0;
    logSink_ = engine::addLogSink([this](int, const std::string& line) { onLog(line); });
    engine::LuaStack::setStateHook(stateThunk);
    engine::LuaStack::setErrorHook(errorThunk);
    if (options.wait) {
        std::fprintf(stderr, "debugger: waiting for a client to attach\n");
        std::fflush(stderr);
        // configured_ becomes true through configurationDone, or through detach() when the client
        // leaves before sending it. Messages are served on this thread meanwhile, so breakpoints
        // are in place before the game goes on.
        while (!configured_)
            serve(std::chrono::milliseconds(100));
    }
    return true;
}

// Ends the session in a fixed order. The last events are queued before server_.stop(), which still
// writes them. Joining the protocol thread before detach() means no pause interrupt can arrive
// while the hooks are taken down.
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

// The short form of stop() for a process that is exiting: it tells the client and joins the
// protocol thread, but leaves the Lua states alone. Once stop() has deleted the instance,
// exitThunk does not get here.
void Debugger::atExit()
{
    if (attached_) {
        event("terminated"); // the exit status is not known here
        attached_ = false;
    }
    server_.stop();
}

// Runs on the protocol thread while the game thread may be inside Lua. A count hook of 1 fires at
// the next instruction, and onHook then serves the queue. The current mask is kept so that line
// and call hooks survive. The mutex keeps the state from being replaced or closed between the test
// and the call.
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

// Builds the answer to one request, echoing its seq and command so that the client can match them.
// body must be complete JSON or empty; an empty body with a failure is replaced by an error object
// made from message.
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
    // The name goes in without escaping, so it must be a plain literal, and body must be a
    // complete JSON value.
    send("{\"seq\":" + std::to_string(seq_++) + ",\"type\":\"event\",\"event\":\"" + name + "\",\"body\":" + body + "}");
}

// Handles queued items on the game thread in order of arrival. Only the first take() waits; once
// something came, the rest is drained without waiting, so a burst of requests costs one wait at
// most. The result tells whether anything was handled.
bool Debugger::serve(std::chrono::milliseconds wait)
{
    bool any = false;
    DapServer::Incoming item;
    while (server_.take(item, any ? std::chrono::milliseconds(0) : wait)) {
        any = true;
        switch (item.kind) {
        case DapServer::Incoming::Kind::Connected:
            // A connection alone changes nothing in Lua. The hooks and the interpreter mode wait
            // for the client's initialize request.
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

// Starts the session on the Lua side; a second call does nothing. Without a Lua state only the
// flag is set, and onState() does the remaining work when a state appears.
void Debugger::attach()
{
    if (attached_)
        return;
    attached_ = true;
    if (L_) {
        // Compiled traces run no line hooks: while a client is attached, everything is interpreted.
        luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
        luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        // Remembers that the debugger turned the compiler off, so that detach() turns it on again
        // only in that case.
        jitOff_ = true;
        trackCoroutines(true);
    }
    updateHook();
}

// Undoes everything a client has set up, so that the game runs as before. The breakpoints and the
// step are cleared before updateHook(), which therefore computes an empty mask and removes the
// hook. It also works during a stop, where it ends the loop in stopHere().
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

// Follows the engine's Lua state: null announces that the current one closes, anything else is the
// new one. Client settings such as breakpoints and the exception filter outlive the change, while
// what belonged to the old state is forgotten.
void Debugger::onState(lua_State* L)
{
    if (!L) {
        // The state closes: nothing of it may be touched any more.
        {
            // The lock shuts out interrupt(), which could otherwise set a hook on the closing
            // state from the protocol thread.
            std::lock_guard<std::mutex> lock(hookMutex_);
            interruptible_ = nullptr;
        }
        // If the state closes during a stop, this ends the nested loop. stopHere() then finds L_
        // null and skips releasing its registry reference.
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
        // attach() returns early while the flag is set. Clearing it first makes the call switch
        // off the compiler, track coroutines and set hooks in the new state.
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

// Derives the hook mask from the session's state, so it must be called after each change to the
// breakpoints, the step or attached_. Setting the mask with a count of 0 also drops the count hook
// that interrupt() added.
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
    // Set whenever a client is attached, even with an empty mask, because a pause must be able to
    // reach Lua code that has no hook at all.
    interruptible_ = attached_ ? L_ : nullptr;
    lua_sethook(L_, mask ? hookThunk : nullptr, mask, 0);
}

// Swaps the global pcall and xpcall for versions that report errors to caughtErrorThunk, or puts
// the saved ones back. The originals are kept in the registry, out of reach of scripts' globals.
// Code that stored either function in a local before the swap keeps calling what it stored.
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
        // The wrapper chunk receives the handler and the original xpcall. Passing the original is
        // essential: a wrapper that looked up the global would call itself.
        lua_pushvalue(L_, -3);                                         /* ..., chunk, handler, xpcall */
        if (lua_pcall(L_, 2, 2, 0) != 0) {                             /* pcall, xpcall, pcall', xpcall' */
            lua_pop(L_, 3);
            return;
        }
        // lua_setglobal pops the top value, so the two results are stored in reverse order. The
        // two originals then remain on the stack and are popped.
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

// Replaces coroutine.create by a version that records each new coroutine, or restores the
// original. The registry table holds the original at index 1 and the record at index 2, which
// stopHere() reads. The record has weak keys, so tracking does not keep finished coroutines alive.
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
        // The record is now reachable through the registry, so it is popped to bring the new
        // function to the top for lua_setfield.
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

// Counts the active frames by asking for levels 0, 1, 2 and so on until one is missing. Step over
// and step out compare this number with the depth recorded in resume().
int Debugger::depth(lua_State* L)
{
    lua_Debug ar;
    int n = 0;
    while (lua_getstack(L, n, &ar))
        ++n;
    return n;
}

// Entry point for the three kinds of hook: count for a pause interrupt, call for function
// breakpoints, line for steps and line breakpoints. It blocks inside stopHere() for as long as the
// game is stopped.
void Debugger::onHook(lua_State* L, lua_Debug* ar)
{
    // Lua code run for the client during a stop or an evaluation also triggers hooks; without this
    // test it could start a stop inside the stop.
    if (stopped_ || evaluating_)
        return;
    if (ar->event == LUA_HOOKCOUNT) {
        // An interrupt: serve the pause request (and what came before it), then drop the count hook.
        serve(std::chrono::milliseconds(0));
        updateHook();
        return;
    }
    if (ar->event == LUA_HOOKCALL) {
        // The name comes from the calling code and not from the function itself. A call without a
        // name, or through an alias, does not match a breakpoint on the original name.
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
            // The stop does not happen at the call but at the next line event, normally the
            // function's first line, where the stack can be shown with a line number.
            // pendingReason_ replaces the reason "step" there.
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
        // Another line in the same frame ends the pass, so that coming back to the remembered line
        // later counts afresh.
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
    // With a stop at depth 3, lines of a called function at depth 4 pass by, and the next line at
    // depth 3, or at 2 after a return, stops. Other coroutines are ignored because their depths
    // are not comparable.
    case Step::Over: stop = L == stepThread_ && depth(L) <= stepDepth_; break;
    // From depth 3 only a line at depth 2 or less stops, so the rest of the current function runs
    // through.
    case Step::Out: stop = L == stepThread_ && depth(L) < stepDepth_; break;
    }
    // A cheap filter for every executed line. lineCounts_ is indexed by line number across all
    // files, so a hit says only that some file has a breakpoint on that line; lineBreakpoint()
    // then looks up the file.
    const bool marked = ar->currentline >= 0 && static_cast<size_t>(ar->currentline) < lineCounts_.size() &&
                        lineCounts_[ar->currentline] > 0;
    if (!stop && marked && lineBreakpoint(L, ar)) {
        stop = true;
        reason = "breakpoint";
    }
    // A marked line is remembered even when its breakpoint did not stop. Otherwise returning to it
    // from a call would evaluate the condition and raise the hit count twice in one pass.
    if (stop || marked) {
        lastL_ = L;
        lastFrame_ = ar->i_ci;
        lastLine_ = ar->currentline;
        lastEvents_ = lineEvents_;
    }
    if (stop)
        stopHere(L, reason);
}

// Decides whether a marked line stops in this file. A hit is counted only when the condition
// holds, so a hit condition of 3 means the third time the condition was true.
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
            // A log point writes its message and lets the game run on, but another breakpoint on
            // the same line may still stop it.
            continue;
        }
        return true;
    }
    return false;
}

// Evaluates the condition in the given frame and applies Lua's truth rule, under which 0 and ""
// are true. A successful evaluate() leaves its value on the stack, and it must be popped here
// because the hook runs on the game's own stack.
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
    // Each round copies the text before a brace and then the value. For "hi {who}!" with who =
    // "Bo", open is 3 and close is 7, the expression is "who", and the scan goes on at 8, giving
    // "hi Bo!". A brace without a partner is copied as text. The first closing brace ends the
    // expression.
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
            // A string is inserted bare, while numbers and other values go through describe().
            // lua_isstring is also true for numbers, hence the second test.
            out += lua_isstring(L, -1) && !lua_isnumber(L, -1) ? lua_tostring(L, -1) : describe(L, -1, type);
            lua_pop(L, 1);
        } else {
            out += "<" + error + ">";
        }
        i = close + 1;
    }
    event("output", "{\"category\":\"console\",\"output\":" + quote(out + "\n") + "}");
}

// Stops on a Lua error if the client's filter asks for it. Errors that a protected call will catch
// count only under Catch::All. Errors raised during a stop or an evaluation are left to the code
// that runs them.
void Debugger::onError(lua_State* L, const char* message, bool caught)
{
    if (!attached_ || stopped_ || evaluating_ || catch_ == Catch::None)
        return;
    if (caught && catch_ != Catch::All)
        return;
    // Kept in a member for the duration of the stop, because the client fetches it through a
    // separate exceptionInfo request. stopHere() returns only when the game goes on.
    exceptionText_ = message ? message : "(an error object that is not a string)";
    stopHere(L, "exception", exceptionText_);
    exceptionText_.clear();
}

// Holds the game by not returning. It sets up the data that belongs to this stop, tells the
// client, and serves requests until resume(), detach() or a closing state clears stopped_.
// Everything set up here is released again at the end, so references given to the client are valid
// for one stop only.
void Debugger::stopHere(lua_State* L, const char* reason, const std::string& text)
{
    stopped_ = true;
    stoppedL_ = L;
    step_ = Step::None;
    pendingReason_ = nullptr;
    pausePending_ = false;
    // A table in the registry anchors the values that the client may expand, so the collector
    // cannot free them during the stop. It is made through L_ but serves coroutines too, since all
    // threads of a state share the registry.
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
            // Pops the value and leaves the key, which lua_next needs for its next step.
            lua_pop(L_, 1);
            lua_State* co = lua_tothread(L_, -1);
            // Leaves out the coroutine that is stopped and those that have ended. One that was
            // created but never resumed has status 0 and is not listed either.
            if (co && co != L && lua_status(co) == LUA_YIELD) {
                suspended_.push_back(co);
                // suspended_ holds bare pointers and the record of coroutines is weak, so this
                // copy in the values table is what keeps each listed coroutine alive.
                lua_pushvalue(L_, -1);
                lua_rawseti(L_, -3, ++valueCount_);                    /* held while stopped */
            }
        }
        lua_pop(L_, 2);
    }
    lua_pop(L_, 1);
    // step_ is now None, so this removes the line hook unless breakpoints still need it.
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
        // With a window the wait is short, so that it is polled at least about 60 times a second
        // while no request is being handled. Without one, 200 ms is enough, since an arriving
        // message ends the wait early.
        serve(std::chrono::milliseconds(hooks_.pollWindow ? 15 : 200));
    }
    if (hooks_.stopped)
        hooks_.stopped(false);
    // The state may have closed while the game was stopped; its registry has then gone and there
    // is nothing to release.
    if (L_ && valuesRef_ != LUA_NOREF)
        luaL_unref(L_, LUA_REGISTRYINDEX, valuesRef_);
    valuesRef_ = LUA_NOREF;
    refs_.clear();
    tracked_.reset();
    suspended_.clear();
    stoppedL_ = nullptr;
    // resume() may have set a step. The line hook it needs is installed only here, after the
    // stop's data is gone.
    updateHook();
}

// Lets the loop in stopHere() end once the current request is served. A step records the thread
// and its depth now, while the stopped stack is unchanged, as the base for later comparisons.
// Step::None runs on to the next breakpoint.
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

// Maps a chunk's source string to the key that breakpoints are filed under and to the JSON the
// client gets. By Lua's convention "@" starts a file name and "=" a plain label; anything else is
// the chunk's own text. Results are cached, because lineBreakpoint() asks on every marked line and
// resolving a path or reading a package costs file access.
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
        // The texts must be equal, because a folder edited after packing would show lines that do
        // not match the running code.
        if (!origin.empty() && readFile(origin, originText) && originText == text) {
            entry.key = realPath(origin);
            entry.json = "{\"name\":" + quote(baseName(entry.key)) + ",\"path\":" + quote(entry.key) + "}";
            return sources_.emplace(chunkSource, std::move(entry)).first->second;
        }
        // Else the client reads the packaged text through source requests.
        int ref = nextSourceRef_++;
        sourceTexts_[ref] = text;
        // The setBreakpoints request builds the same "ref:N" form from the client's
        // sourceReference, so both sides meet at one key.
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

// Finds the lines of a source that can hold a breakpoint, sorted and without duplicates. The
// helper chunk compiles the text in the debugger's own state but does not run it. If compiling
// fails, the helper returns nil, so loaded stays false and the caller can tell this from a file
// without code.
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
        // Set even when the table is empty: loaded means that the text compiled.
        loaded = true;
        int n = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            lines.push_back(static_cast<int>(lua_tointeger(L, -1)));
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    // The helper lists lines function by function and repeats them, for example 3, 5, 5, 4.
    // Sorting gives 3, 4, 5, 5 and unique leaves 3, 4, 5. The binary search for breakpoints needs
    // that order.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// Dispatches one request on the game thread, both between frames and inside a stop. Each branch
// answers exactly once, since the client waits for a response to every request. Changes to
// breakpoints or steps are followed by updateHook(), here or in stopHere().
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
        // The response goes out before the initialized event, which tells the client that it may
        // now send its breakpoints and finish with configurationDone.
        attach();
        event("initialized");
    } else if (command == "attach" || command == "launch") {
        // The game is already running: both mean "debug it".
        respond(request, true);
    } else if (command == "configurationDone") {
        // Releases a start() that waits for the client.
        configured_ = true;
        respond(request, true);
    } else if (command == "setBreakpoints") {
        const json::Object* source = objectAt(args, "source");
        std::string key, text, name;
        bool haveText = false;
        // A positive reference names a text the client got from this debugger, such as a packaged
        // file or a string chunk. Otherwise the source is a file, keyed by its resolved path just
        // as sourceOf() does.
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
        // The request carries the full set for one source, so the old list is replaced, and hit
        // counts start again even for breakpoints that stay. list refers into the map and must not
        // be used after the erase below.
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
        // updateHook() tests whether the map is empty. An entry with an empty list would keep the
        // line hook on for nothing.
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
            // Always reported as verified, because a name is matched only when a call happens.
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
            // "all" wins in either order: it overwrites "uncaught", and a later "uncaught" applies
            // only while nothing is set.
            if (f == "all")
                catch_ = Catch::All;
            else if (f == "uncaught" && catch_ == Catch::None)
                catch_ = Catch::Uncaught;
        }
        installCatchingCalls(catch_ == Catch::All);
        respond(request, true);
    } else if (command == "threads") {
        // Id 1 is the game itself, which every stop is reported under. The suspended coroutines
        // follow from 2, so the first one, suspended_[0], has id 2 and the name "coroutine 1".
        std::string threads = "{\"id\":1,\"name\":\"game\"}";
        for (size_t i = 0; i < suspended_.size(); ++i)
            threads += ",{\"id\":" + std::to_string(i + 2) + ",\"name\":\"coroutine " + std::to_string(i + 1) + " (suspended)\"}";
        respond(request, true, "{\"threads\":[" + threads + "]}");
    } else if (command == "stackTrace") {
        respond(request, true, stackTrace(args));
    } else if (command == "scopes") {
        std::string body = scopes(static_cast<int>(integerAt(args, "frameId")), error);
        // An empty body is the sign of failure here; error then holds the message for the client.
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
        // A frame id has meaning only during a stop. Without one the level stays -1 and no frame
        // is passed on to evaluate().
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
        // No values table exists outside a stop, so nothing could keep a table alive for the
        // client to expand. The reference 0 tells it that there are no children.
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
        // The reference may stand in the arguments themselves or inside their source object; the
        // first takes precedence.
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
        // The response is queued before resume() sends the continued event, so the client sees its
        // request confirmed first.
        resume(Step::None);
    } else if (command == "next" || command == "stepIn" || command == "stepOut") {
        respond(request, true);
        if (stopped_)
            resume(command == "next" ? Step::Over : command == "stepIn" ? Step::In : Step::Out);
    } else if (command == "pause") {
        respond(request, true);
        // Prepares for both cases: Step::Pause turns on the line hook for Lua that runs, and
        // pausePending_ lets betweenFrames() stop when none does. Nothing is changed if the game
        // is already stopped.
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

// Reads PORT, HOST:PORT or [IPV6]:PORT, changing options only on success. The last colon separates
// the port, so "[::1]:4711" gives host "::1" and port 4711. With ":4711" the host is empty: the
// existing one stays and hostGiven is false, which keeps the server to loopback addresses.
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
    // An empty port gets -1 and fails the range test. Testing *end rejects trailing characters, as
    // in "47x".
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

// Creates the one debugger of the process. A call while it exists succeeds without applying the
// new options. The pointer is set before Debugger::start() runs, since the hooks installed there
// reach the object through it.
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

// Takes effect only after a successful start(); without a debugger the hooks are dropped.
void setPauseHooks(PauseHooks hooks)
{
    if (instance)
        instance->setPauseHooks(std::move(hooks));
}

void stop()
{
    if (!instance)
        return;
    // The pointer stays valid while the debugger shuts down, because callbacks may still arrive
    // through the thunks, and it is cleared only after the delete.
    instance->stop();
    delete instance;
    instance = nullptr;
}

bool active()
{
    return instance != nullptr;
}

// To be called by the game loop once per frame, outside Lua. It serves waiting requests and may
// block for the length of a stop when a pause was asked for.
void betweenFrames()
{
    if (instance)
        instance->betweenFrames();
}

} // namespace debugger
