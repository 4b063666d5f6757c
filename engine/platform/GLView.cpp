// The GL view.
#include "engine/platform/GLView.h"

#include "engine/platform/Director.h"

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
}

void GLView::swapBuffers()
{
    if (swap_)
        swap_();
}

void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    float scale = Director::getInstance()->getContentScaleFactor();
    glViewport(static_cast<GLint>(x * scale), static_cast<GLint>(y * scale), static_cast<GLsizei>(w * scale),
               static_cast<GLsizei>(h * scale));
}

void GLView::setScissorInPoints(float x, float y, float w, float h)
{
    float scale = Director::getInstance()->getContentScaleFactor();
    glScissor(static_cast<GLint>(x * scale), static_cast<GLint>(y * scale), static_cast<GLsizei>(w * scale),
              static_cast<GLsizei>(h * scale));
}

} // namespace engine
