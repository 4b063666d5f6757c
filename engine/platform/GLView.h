// The GL view: the size of the surface the game draws on (in pixels) and the swap of its buffers.
// The GL context itself belongs to the host: the Java renderer on a device, the player on a desktop.
#pragma once

#include "engine/base/Geometry.h"

#include <functional>

namespace engine {

class GLView {
public:
    static GLView* sharedOpenGLView();

    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return frameSize_; }
    bool isOpenGLReady() const { return frameSize_.width > 0 && frameSize_.height > 0; }

    // The host's buffer swap; without one, swapBuffers does nothing.
    void setSwapHandler(std::function<void()> handler) { swap_ = std::move(handler); }
    void swapBuffers();

    // Touches from the host, in surface pixels with the origin at the top left; they reach the
    // touch dispatcher in points with the origin at the bottom left (engine/input/).
    void handleTouchesBegin(int count, const int* ids, const float* xs, const float* ys);
    void handleTouchesMove(int count, const int* ids, const float* xs, const float* ys);
    void handleTouchesEnd(int count, const int* ids, const float* xs, const float* ys);
    void handleTouchesCancel(int count, const int* ids, const float* xs, const float* ys);

    // Sets the GL viewport from a rectangle in points.
    void setViewPortInPoints(float x, float y, float w, float h);
    void setScissorInPoints(float x, float y, float w, float h);

private:
    GLView() = default;
    Size frameSize_;
    std::function<void()> swap_;
};

} // namespace engine
