// The player's surfaces: the engine's headless EGL context, or a GLFW window with a GLES 2 context.
#include "player/Surface.h"

#include "engine/input/IMEDispatcher.h"
#include "engine/platform/desktop/EglContext.h"
#include "host/HostState.h"
#include "host/Lifecycle.h"
#include "util/utf_codec.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#if QUARNEL_HAVE_GLFW
#define GLFW_INCLUDE_ES2
#include <GLFW/glfw3.h>
#endif

namespace player {

namespace {

class HeadlessSurface : public Surface {
public:
    explicit HeadlessSurface(std::unique_ptr<engine::EglContext> context) : context_(std::move(context)) {}
    void swapBuffers() override { context_->swapBuffers(); }

private:
    std::unique_ptr<engine::EglContext> context_;
};

#if QUARNEL_HAVE_GLFW
// A window: the left mouse button is touch 0, the modifier keys and the pointer reach the
// host-state registry, as a host that links the library reports them.
class WindowSurface : public Surface {
public:
    WindowSurface(GLFWwindow* window, const char* api) : window_(window), api_(api)
    {
        glfwSetWindowUserPointer(window, this);
        glfwSetFramebufferSizeCallback(window, onFramebufferSize);
        glfwSetMouseButtonCallback(window, onMouseButton);
        glfwSetCursorPosCallback(window, onCursor);
        glfwSetKeyCallback(window, onKey);
        glfwSetCharCallback(window, onChar);
    }
    ~WindowSurface() override
    {
        glfwDestroyWindow(window_);
        glfwTerminate();
    }
    void swapBuffers() override { glfwSwapBuffers(window_); }
    bool pollEvents() override
    {
        glfwPollEvents();
        return !glfwWindowShouldClose(window_);
    }
    bool takeResize(int& width, int& height) override
    {
        if (!resized_)
            return false;
        resized_ = false;
        width = width_;
        height = height_;
        return true;
    }
    bool takeScreenshotKey() override { return std::exchange(screenshotKey_, false); }
    void holdInput(bool hold) override { holding_ = hold; }
    void deliverHeldInput() override
    {
        if (holding_ || held_.empty())
            return;
        std::vector<std::function<void()>> events;
        events.swap(held_);
        for (auto& event : events)
            event();
    }
    std::string name() const override { return std::string("window, ") + api_; }

private:
    static void pointer(GLFWwindow* window, float& x, float& y)
    {
        double cx = 0, cy = 0;
        glfwGetCursorPos(window, &cx, &cy);
        // Window coordinates to surface pixels (they differ on high-density screens).
        int ww = 1, wh = 1, fw = 1, fh = 1;
        glfwGetWindowSize(window, &ww, &wh);
        glfwGetFramebufferSize(window, &fw, &fh);
        x = static_cast<float>(cx * fw / (ww > 0 ? ww : 1));
        y = static_cast<float>(cy * fh / (wh > 0 ? wh : 1));
    }
    static void onMouseButton(GLFWwindow* window, int button, int action, int)
    {
        if (button != GLFW_MOUSE_BUTTON_LEFT)
            return;
        float x, y;
        pointer(window, x, y);
        if (action == GLFW_PRESS)
            self(window)->input([x, y] { quarnel::rendererTouchesBegin(0, x, y); });
        else if (action == GLFW_RELEASE)
            self(window)->input([x, y] { quarnel::rendererTouchesEnd(0, x, y); });
    }
    static void onCursor(GLFWwindow* window, double, double)
    {
        float x, y;
        pointer(window, x, y);
        setMousePositionX(static_cast<int>(x));
        setMousePositionY(static_cast<int>(y));
        if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) {
            self(window)->input([x, y]() mutable {
                int id = 0;
                quarnel::rendererTouchesMove(1, &id, &x, &y);
            });
        }
    }
    static WindowSurface* self(GLFWwindow* window)
    {
        return static_cast<WindowSurface*>(glfwGetWindowUserPointer(window));
    }
    static void onFramebufferSize(GLFWwindow* window, int width, int height)
    {
        // A minimised window reports 0 x 0: the last real size stays.
        if (width <= 0 || height <= 0)
            return;
        WindowSurface* surface = self(window);
        surface->width_ = width;
        surface->height_ = height;
        surface->resized_ = true;
    }
    static void onKey(GLFWwindow* window, int key, int, int action, int)
    {
        bool down = action != GLFW_RELEASE;
        if (key == GLFW_KEY_F12 && action == GLFW_PRESS) {
            self(window)->screenshotKey_ = true;
            return;
        }
        if (key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL)
            setControlDown(down);
        else if (key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT)
            setAltDown(down);
        else if (key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT)
            setShiftDown(down);
        // Editing keys reach an attached text field through the input method, as a soft keyboard's do.
        else if (down && key == GLFW_KEY_BACKSPACE)
            self(window)->input([] { engine::IMEDispatcher::getInstance()->dispatchDeleteBackward(); });
        else if (down && (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER))
            self(window)->input([] { engine::IMEDispatcher::getInstance()->dispatchInsertText("\n", 1); });
    }
    static void onChar(GLFWwindow* window, unsigned int codePoint)
    {
        std::string text;
        utf::appendUtf8(text, static_cast<char32_t>(codePoint));
        self(window)->input([text] { engine::IMEDispatcher::getInstance()->dispatchInsertText(text.data(), text.size()); });
    }
    // What reaches the game's scripts: now, or after a hold.
    void input(std::function<void()> event)
    {
        if (holding_)
            held_.push_back(std::move(event));
        else
            event();
    }

    GLFWwindow* window_;
    bool resized_ = false;
    int width_ = 0, height_ = 0;
    bool screenshotKey_ = false;
    bool holding_ = false;
    std::vector<std::function<void()>> held_;
    const char* api_;
};
#endif

} // namespace

bool hasDisplay()
{
    // A variable that is set but empty counts as absent. Nothing is connected to here, so glfwInit
    // can still fail after this returned true.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

std::unique_ptr<Surface> Surface::createHeadless(int width, int height, std::string& error)
{
    std::unique_ptr<engine::EglContext> context = engine::EglContext::createHeadless(width, height);
    if (!context) {
        error = "no headless GL context (EGL with Mesa) could be created";
        return nullptr;
    }
    return std::make_unique<HeadlessSurface>(std::move(context));
}

std::unique_ptr<Surface> Surface::createWindow(int width, int height, const std::string& title, std::string& error,
                                               const std::string& contextApi, bool vsync)
{
#if QUARNEL_HAVE_GLFW
    if (!glfwInit()) {
        error = "no window system to open a window on (try --headless)";
        return nullptr;
    }
    // GLX makes the GLES 2.0 context through GLX_EXT_create_context_es2_profile: the same API and
    // semantics as EGL's, the same libGLESv2 entry points (the dispatch follows the current context).
    struct Api {
        const char* name;
        int hint;
    };
    const Api glx{"GLX", GLFW_NATIVE_CONTEXT_API}, egl{"EGL", GLFW_EGL_CONTEXT_API};
    std::vector<Api> order;
    if (contextApi != "egl")
        order.push_back(glx);
    if (contextApi != "glx")
        order.push_back(egl);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    // A stencil for clipping nodes and no depth buffer: nothing a game draws tests depth. The
    // stencil is never cleared as a whole (a clipping node resets its own bit over the surface before
    // it draws its stencil), so a game without clipping nodes pays nothing for it; a depth buffer
    // cleared every frame cost a tenth to a fifth of an empty windowed frame on Mesa.
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    for (const Api& api : order) {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, api.hint);
        if (GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr)) {
            glfwMakeContextCurrent(window);
            glfwSwapInterval(vsync ? 1 : 0);
            return std::make_unique<WindowSurface>(window, api.name);
        }
    }
    glfwTerminate();
    error = contextApi.empty() ? "the window could not be created (try --headless)"
                               : "the window could not be created with a " + contextApi + " context (try --headless)";
    return nullptr;
#else
    error = "this player was built without window support (GLFW); use --headless";
    return nullptr;
#endif
}

} // namespace player
