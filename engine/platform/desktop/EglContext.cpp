// The headless EGL context of the desktop.
#include "engine/platform/desktop/EglContext.h"

#include "engine/base/Log.h"
#include "util/Trace.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <cstring>

namespace engine {

namespace {

// Creates an off-screen GLES 2.0 context on an EGL pbuffer, paces its frames and reads its pixels
// back. createHeadless opens a display, picks a config, makes the surface and context and makes
// them current; any failure on the way gives null. After that, swapBuffers ends each frame and
// waits on a fence so that the renderer does not fall far behind, and readPixels returns the image
// top row first. Rendering and reading need the context current on the calling thread. Extensions
// are matched as whole words, so "EGL_KHR_fence" is not found in "EGL_KHR_fence_sync".
bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    size_t len = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len) {
        bool startOk = p == list || p[-1] == ' ';
        bool endOk = p[len] == ' ' || p[len] == '\0';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// Tries Mesa's surfaceless platform first, which needs no window system, then the default display.
// A display counts only once eglInitialize succeeds, so the result is ready for use or
// EGL_NO_DISPLAY.
EGLDisplay openDisplay()
{
    // Asking without a display gives the client extensions. Where EGL does not support that query
    // the answer is null, which hasExtension treats as an empty list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
                return display;
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return EGL_NO_DISPLAY;
}

// EGL_KHR_fence_sync, looked up once for the process.
struct FenceSync {
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC clientWait = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;

    bool available(EGLDisplay display) const
    {
        // The pointers alone prove nothing, since eglGetProcAddress may return one for a function
        // the display does not support; the extension list decides.
        return create && clientWait && destroy && hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_fence_sync");
    }
};

const FenceSync& fenceSync()
{
    static const FenceSync functions = [] {
        FenceSync f;
        f.create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
        f.clientWait = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
        f.destroy = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
        return f;
    }();
    return functions;
}

} // namespace

std::unique_ptr<EglContext> EglContext::createHeadless(int width, int height)
{
    if (width <= 0 || height <= 0) {
        log(1, "egl: bad surface size %dx%d", width, height);
        return nullptr;
    }
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY) {
        log(1, "egl: no display (error 0x%x)", eglGetError());
        return nullptr;
    }
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 0, EGL_STENCIL_SIZE, 8, EGL_NONE}; // a stencil for clipping nodes, no depth
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches and then reports a count of 0, so both
    // are tested.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        log(1, "egl: no RGBA8888 pbuffer config for GLES 2.0");
        eglTerminate(display);
        return nullptr;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // Without a surface no context is tried, so the single test below covers both failures.
    EGLContext context = surface == EGL_NO_SURFACE
                             ? EGL_NO_CONTEXT
                             : eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        // The error is read before the cleanup, whose own EGL calls would replace it.
        log(1, "egl: cannot create a GLES 2.0 context (error 0x%x)", eglGetError());
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        eglTerminate(display);
        return nullptr;
    }
    std::unique_ptr<EglContext> result(new EglContext());
    result->display_ = display;
    result->surface_ = surface;
    result->context_ = context;
    result->width_ = width;
    result->height_ = height;
    // makeCurrent reads the fields set above. If it fails, dropping the result runs the
    // destructor, which releases the context and the surface.
    if (!result->makeCurrent())
        return nullptr;
    return result;
}

EglContext::~EglContext()
{
    if (!display_)
        return;
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    if (frameFence_)
        fenceSync().destroy(display, static_cast<EGLSyncKHR>(frameFence_));
    // A context that is still current is only marked for deletion, so it is released first. One
    // belonging to somebody else on this thread is left alone.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(context_));
    eglDestroySurface(display, static_cast<EGLSurface>(surface_));
    // The display is shared by every context of the process; Mesa keeps it reference counted
    // only for eglTerminate, so it is left initialised for the next context.
}

bool EglContext::makeCurrent()
{
    EGLSurface surface = static_cast<EGLSurface>(surface_);
    if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), surface, surface, static_cast<EGLContext>(context_))) {
        log(1, "egl: make current failed (error 0x%x)", eglGetError());
        return false;
    }
    return true;
}

void EglContext::swapBuffers()
{
    // Swapping a pbuffer shows nothing and leaves its pixels in place; what holds the caller back
    // is the wait that follows.
    eglSwapBuffers(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_));
    QUARNEL_TRACE_SCOPE("wait for renderer");
    waitForPreviousFrame();
}

void EglContext::waitForPreviousFrame()
{
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    const FenceSync& sync = fenceSync();
    if (!sync.available(display)) {
        glFinish(); // one frame in flight
        return;
    }
    // The fence of this frame goes in first, so the wait for the previous one below covers
    // exactly one older frame.
    EGLSyncKHR fence = sync.create(display, EGL_SYNC_FENCE_KHR, nullptr);
    // The first frame has no older fence and does not wait. From then on frame N waits for the
    // fence of frame N-1, so at most the newest frame is still being drawn on return.
    if (frameFence_) {
        auto previous = static_cast<EGLSyncKHR>(frameFence_);
        // The flush bit sends queued commands to the renderer; without it a wait with no time
        // limit could hang on a fence that was never submitted.
        sync.clientWait(display, previous, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
        sync.destroy(display, previous);
    }
    frameFence_ = fence == EGL_NO_SYNC_KHR ? nullptr : fence;
    // With no fence to wait on next time, this frame is finished now, which keeps the limit on
    // unfinished frames.
    if (!frameFence_)
        glFinish();
}

std::vector<unsigned char> EglContext::readPixels() const
{
    // Four bytes per RGBA pixel: 480x320 gives a stride of 1920 and 614400 bytes in all.
    size_t stride = static_cast<size_t>(width_) * 4;
    std::vector<unsigned char> pixels(stride * height_);
    // Rows are packed without padding, as the stride arithmetic below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's first row is the bottom one.
    std::vector<unsigned char> row(stride);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and rows 1 and 3 change
    // places and row 2 stays; going past the half would swap them back.
    for (int y = 0; y < height_ / 2; ++y) {
        unsigned char* a = pixels.data() + y * stride;
        unsigned char* b = pixels.data() + (height_ - 1 - y) * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    return pixels;
}

} // namespace engine
