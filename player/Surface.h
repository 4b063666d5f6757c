// The GL surface the player draws on: a headless EGL context (Mesa) or a window.
#pragma once

#include <memory>
#include <string>

namespace player {

class Surface {
public:
    virtual ~Surface() = default;
    virtual void swapBuffers() = 0;
    // Handles window events; false once the window was closed.
    virtual bool pollEvents() { return true; }
    // A new surface size in pixels since the last call (the window was resized).
    virtual bool takeResize(int& width, int& height) { (void)width, (void)height; return false; }
    // Whether the screenshot key (F12) was pressed since the last call.
    virtual bool takeScreenshotKey() { return false; }
    // While held, the touches, keys and text that would reach the game are kept (the game is
    // stopped in the debugger); deliverHeldInput hands them over once the hold has ended.
    virtual void holdInput(bool hold) { (void)hold; }
    virtual void deliverHeldInput() {}
    virtual std::string name() const { return "headless"; }

    static std::unique_ptr<Surface> createHeadless(int width, int height, std::string& error);
    // A window with a GLES 2.0 context made through contextApi ("egl" or "glx"); an empty contextApi
    // tries GLX first (on Mesa it presents a frame in less time than EGL on X11), then EGL. Without
    // vsync, swaps do not wait for the display's refresh.
    static std::unique_ptr<Surface> createWindow(int width, int height, const std::string& title, std::string& error,
                                                 const std::string& contextApi = "", bool vsync = true);
};

// Whether a display is there to open a window on.
bool hasDisplay();

} // namespace player
