// The GL view.
#include "engine/platform/GLView.h"

#include "engine/render/Screen.h"

#include <GLES2/gl2.h>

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

void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    float scale = screen::contentScaleFactor();
    glViewport(static_cast<GLint>(x * scale), static_cast<GLint>(y * scale), static_cast<GLsizei>(w * scale),
               static_cast<GLsizei>(h * scale));
}

void GLView::setScissorInPoints(float x, float y, float w, float h)
{
    float scale = screen::contentScaleFactor();
    glScissor(static_cast<GLint>(x * scale), static_cast<GLint>(y * scale), static_cast<GLsizei>(w * scale),
              static_cast<GLsizei>(h * scale));
}

} // namespace engine
