// The GL view.
#include "engine/platform/GLView.h"

#include "engine/render/Screen.h"

#include <GLES2/gl2.h>
#include <climits>

namespace engine {

GLView* GLView::sharedOpenGLView()
{
    static GLView* view = new GLView(); // lives for the process
    return view;
}

void GLView::setFrameSize(float width, float height)
{
    frameSize_ = Size(width, height);
    screen::setPixelSize(frameSize_);
}

void GLView::swapBuffers()
{
    if (swap_)
        swap_();
}

namespace {

// Points to GL pixels: a coordinate that a script made NaN gives 0, one past GL's integer range its
// limit (the cast alone would be undefined there).
GLint toPixels(float points, float scale, float offset = 0)
{
    double pixels = static_cast<double>(offset) + static_cast<double>(points) * scale;
    if (pixels != pixels)
        return 0;
    if (pixels >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (pixels <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<GLint>(pixels);
}

} // namespace

void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    screen::PointMapping m = screen::pointMapping();
    glViewport(toPixels(x, m.scaleX, m.x), toPixels(y, m.scaleY, m.y), toPixels(w, m.scaleX), toPixels(h, m.scaleY));
}

void GLView::setScissorInPoints(float x, float y, float w, float h)
{
    screen::PointMapping m = screen::pointMapping();
    glScissor(toPixels(x, m.scaleX, m.x), toPixels(y, m.scaleY, m.y), toPixels(w, m.scaleX), toPixels(h, m.scaleY));
}

} // namespace engine
