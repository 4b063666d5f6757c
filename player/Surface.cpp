// The player's surfaces: the engine's headless EGL context, or a GLFW window with a GLES 2 context.
#include "player/Surface.h"

#include "engine/platform/desktop/EglContext.h"

#include <cstdlib>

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
class WindowSurface : public Surface {
public:
    explicit WindowSurface(GLFWwindow* window) : window_(window) {}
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

private:
    GLFWwindow* window_;
};
#endif

} // namespace

bool hasDisplay()
{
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

std::unique_ptr<Surface> Surface::createWindow(int width, int height, const std::string& title, std::string& error)
{
#if QUARNEL_HAVE_GLFW
    if (!glfwInit()) {
        error = "no window system to open a window on (try --headless)";
        return nullptr;
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        error = "the window could not be created (try --headless)";
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    return std::make_unique<WindowSurface>(window);
#else
    error = "this player was built without window support (GLFW); use --headless";
    return nullptr;
#endif
}

} // namespace player
