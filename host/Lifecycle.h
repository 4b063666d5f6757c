// The notifications of the application's lifecycle, and the entry points that the host's renderer
// and activity call (the JNI exports wrap these; the desktop player calls them too).
#pragma once

#include <string>
#include <vector>

constexpr const char* kEventGoToBackground = "quarnel_event_goto_background";
constexpr const char* kEventGoToForeground = "quarnel_event_goto_foreground";
constexpr const char* kEventGoToStop = "quarnel_event_goto_stop";
constexpr const char* kEventGoToDestroy = "quarnel_event_goto_destroy";
constexpr const char* kEventComeToBackground = "event_come_to_background";
constexpr const char* kEventComeToForeground = "event_come_to_foreground";

namespace quarnel {

// First surface: sizes the GL view, creates the application and launches it. Later surfaces
// (the GL context was lost and re-created): reload GL state and post "event_come_to_foreground".
void rendererInit(int width, int height);
// Before the first surface, on a device: the game is the assets/ folder of the application package
// at `apkPath` (read in place, "assets/" the resource root), and `filesPath` is the writable path.
// False, with a log line, when the package holds no game; the file utilities are then unchanged.
bool rendererSetGamePaths(const char* apkPath, const char* filesPath);
// The surface changed size (a window resized, a device rotated): the GL view takes the new size in
// pixels and the viewport and projection follow it (with a design resolution, its fit is worked out
// again). Ignored before the first surface and for a side of 0 or less.
void rendererResize(int width, int height);
void rendererPause();
void rendererResume();
void rendererStop();
void rendererDestroy();
// One pass of the frame loop.
void rendererRender();

// The command line a desktop host hands to the game: each Lua state the application opens gets
// the global table arg with arguments[0] at arg[0] (the game), the rest at arg[1], arg[2], ...
// An empty list (the default, and on a device) sets no arg.
void setScriptArguments(const std::vector<std::string>& arguments);

// Touches in surface pixels, origin at the top left, as the device reports them.
void rendererTouchesBegin(int id, float x, float y);
void rendererTouchesMove(int count, const int* ids, const float* xs, const float* ys);
void rendererTouchesEnd(int id, float x, float y);
void rendererTouchesCancel(int count, const int* ids, const float* xs, const float* ys);

} // namespace quarnel
