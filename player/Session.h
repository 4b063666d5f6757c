// One boot of the library as a device does it: JNI_OnLoad with a JVM holding the host classes, a
// GL surface, the renderer's init entry with the surface size, then one render call per frame.
#pragma once

#include "player/Audio.h"
#include "player/JavaHost.h"
#include "player/Overlay.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class ResourcePackage;
}

namespace player {

class Surface;

struct SessionOptions {
    std::string resourceRoot;   // the game folder, or the package file when `package` is set
    std::shared_ptr<const engine::ResourcePackage> package;
    bool packageAssets = false; // `package` is an application package's assets/ folder
    bool overlay = false;       // Lua errors (and the stats, when asked) drawn over the game
    bool stats = false;         // frame rate and draw calls on screen
    std::string writablePath;
    int width = 960;
    int height = 640;
    bool window = false;
    float fixedDt = 0;
    bool unpaced = false;      // a window swaps without waiting for the display's refresh
    std::string contextApi;    // a window's context API: "egl", "glx", or empty for the faster one there is
    bool java = true;
    // Sound and the device the host reports.
    AudioOptions audio;
    std::string deviceModel = "Quarnel Desktop";
    int sdk = 33;
    std::string release = "13";
    // The design resolution (0: none) and its fit (engine::DesignFit).
    int designWidth = 0, designHeight = 0;
    int designFit = 0;
    // Called with each Lua error (its message and traceback) besides the overlay.
    std::function<void(const std::string&)> onLuaError;
};

class Session {
public:
    Session();
    ~Session();

    // Starts Java (unless disabled), the surface, and the library. False with a message on failure.
    bool boot(const SessionOptions& options, std::string& error);
    // One pass of the frame loop (the renderer's render entry).
    void frame();
    // False once the user closed the window.
    bool isOpen() const;
    // Ends the game and starts it again from script/Main.lua: the scene ends, the script timers,
    // script observers (the event centre's too), sounds and cached pictures go, and a fresh Lua
    // state runs the entry script.
    void restartGame();
    // Stops the game as a device stops an application: the renderer's pause, stop and destroy
    // entries (the game's hooks and notifications), then the user defaults are written.
    void shutDown();
    // Current surface size in pixels (changes when the window is resized).
    int width() const { return width_; }
    int height() const { return height_; }
    Overlay& overlay() { return overlay_; }
    // While the game is stopped in the debugger: the sound device holds its mix and the window's
    // input is kept for the next frame.
    void setStopped(bool stopped);
    // The next frame is also written as a PNG file (read back before its buffers swap).
    void requestScreenshot(const std::string& path);
    // Empty when the screenshot was written, else why not.
    const std::string& screenshotError() const { return screenshotError_; }

    JNIEnv* env() const { return java_.env(); }
    Audio& audio() { return audio_; }
    const SessionOptions& options() const { return options_; }
    // What the frames are drawn on: "headless", "window, GLX" or "window, EGL".
    std::string surfaceName() const;

private:
    SessionOptions options_;
    JavaHost java_;
    Audio audio_;
    std::unique_ptr<Surface> surface_;
    Overlay overlay_;
    int width_ = 0, height_ = 0;
    int keyScreenshots_ = 0;
    std::string keyScreenshotPath_; // the F12 screenshot being written, to report it
    std::string screenshotPath_;
    std::string screenshotError_;
};

} // namespace player
