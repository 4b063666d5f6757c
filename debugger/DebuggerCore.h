// The debugger's game-thread state, shared by Debugger.cpp (the session, hooks, breakpoints,
// stepping and requests) and StoppedState.cpp (stacks, scopes, variables and evaluation). Internal to
// debugger/; game thread only, but for the members the class names otherwise.
#pragma once

#include "debugger/Debugger.h"
#include "debugger/DapServer.h"

#include "animation/json.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace debugger {

constexpr size_t kMaxValueText = 2000;
constexpr int kThreadId = 1;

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
};

// A variables container while the game is stopped.
struct Ref {
    enum class Kind { Locals, Upvalues, Value } kind;
    lua_State* thread = nullptr; // Locals, Upvalues: the thread and its stack level
    int level = 0;
    int slot = 0;     // Value: the index in the stop's value table
};

// The last component of a path.
std::string baseName(const std::string& path);
// The canonical path of an existing file; the path itself when there is none.
std::string realPath(const std::string& path);

// Where a packaged file would be in the folder beside its package that has the package's name
// ("/games/race.zip" and "script/Main.lua": "/games/race/script/Main.lua"); empty when the package
// path has no extension.
std::string packageOrigin(const std::string& fullPath, const std::string& member);

// The whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& text);

// "N" or "==N": on the Nth hit; ">=N", ">N", "<N", "<=N"; "%N": every Nth. Empty: always.
bool hitConditionHolds(const std::string& condition, long hits);

// The debug session of the process (one instance, made by debugger::start): the protocol server,
// the client's breakpoints and filters, and the state of a stop.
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

} // namespace debugger
