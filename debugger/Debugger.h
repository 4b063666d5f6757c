// The Lua debugger behind `--debug [HOST:]PORT`: serves the debug protocol (DapServer, on its own
// thread) for the game thread's Lua state. Everything that reads or changes Lua runs here, on the
// game thread: at Lua line and call hooks, in the error hook of the engine's protected call, and
// between frames (betweenFrames). While the game is stopped, the thread stays in a nested loop that
// keeps the window alive and serves the client, so no frame, scheduler tick or action runs.
#pragma once

#include <functional>
#include <string>

namespace debugger {

struct DebugOptions {
    std::string host = "127.0.0.1";
    int port = 0;               // 0: a free port, printed to the standard error
    bool hostGiven = false;     // the host came from the command line: it may be a non-loopback one
    bool wait = false;          // --debug-wait: hold the first frame until the client is configured
};

// Parses "[HOST:]PORT". False with a message on a bad value.
bool parseAddress(const std::string& text, DebugOptions& options, std::string& error);

// What the player does for the debugger while the game is stopped.
struct PauseHooks {
    // Polls the window's events; false once the window closed (the debugger then lets the game go).
    std::function<bool()> pollWindow;
    // Called with true when the game stops and false when it goes on (the sound device is paused).
    std::function<void(bool stopped)> stopped;
};

// Starts listening, before the library boots (the hooks go into every Lua state it opens); with
// `wait` set, returns once a client has configured its breakpoints. False with a message when the
// address cannot be used.
bool start(const DebugOptions& options, std::string& error);
// What to do for the window and the sound while the game is stopped (once the player has them).
void setPauseHooks(PauseHooks hooks);
// The game ends: the client is told so and the connection closes.
void stop();
bool active();
// Between two frames: serves what the client asked, and installs the hooks in a new Lua state.
void betweenFrames();

} // namespace debugger
