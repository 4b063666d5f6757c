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

    static std::unique_ptr<Surface> createHeadless(int width, int height, std::string& error);
    static std::unique_ptr<Surface> createWindow(int width, int height, const std::string& title, std::string& error);
};

// Whether a display is there to open a window on.
bool hasDisplay();

} // namespace player
