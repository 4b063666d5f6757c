// A GLES 2.0 context from EGL for the desktop: headless (Mesa's surfaceless platform with a
// pbuffer, or the default display with a pbuffer when that platform is missing). The context
// belongs to the thread that made it current; the game thread on a desktop.
#pragma once

#include <memory>
#include <vector>

namespace engine {

class EglContext {
public:
    // A context with an RGBA8888 pbuffer of width x height pixels (8 stencil bits for clipping
    // nodes, no depth buffer), already current on the calling thread. Null (with a log line) when
    // EGL offers no GLES 2.0 context.
    static std::unique_ptr<EglContext> createHeadless(int width, int height);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool makeCurrent();
    // For a pbuffer this only finishes the frame: its pixels stay readable after the swap. Mesa
    // queues a pbuffer's frames to its rasterizer threads without ever waiting, so a run that
    // draws faster than they rasterize would queue frames (and their memory) without bound: the
    // swap waits until the frame before this one is done, keeping at most two frames in flight.
    void swapBuffers();

    int width() const { return width_; }
    int height() const { return height_; }

    // The pixels of the bound framebuffer, width x height x 4 bytes RGBA, top row first.
    std::vector<unsigned char> readPixels() const;

private:
    EglContext() = default;
    void waitForPreviousFrame();

    void* display_ = nullptr;
    void* surface_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    void* frameFence_ = nullptr; // the fence after the last swap (EGL_KHR_fence_sync), or null
};

} // namespace engine
