// The test side of the GL context: one headless EGL context per test process (GL objects of the
// caches outlive single tests), the GL view and the director set to a 2D projection of its size,
// and the fixture that render and image tests derive from.
#pragma once

#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/desktop/EglContext.h"
#include "engine/render/GLStateCache.h"

#include <gtest/gtest.h>

namespace quarnel_test {

constexpr int kSurfaceWidth = 128;
constexpr int kSurfaceHeight = 96;

inline engine::EglContext* glContext()
{
    static engine::EglContext* context = [] {
        auto created = engine::EglContext::createHeadless(kSurfaceWidth, kSurfaceHeight);
        engine::EglContext* raw = created.release(); // kept for the whole test process
        if (raw) {
            engine::GLView* view = engine::GLView::sharedOpenGLView();
            view->setFrameSize(kSurfaceWidth, kSurfaceHeight);
            view->setSwapHandler([raw] { raw->swapBuffers(); });
            engine::Director::getInstance()->setOpenGLView(view);
        }
        return raw;
    }();
    return context;
}

class GLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(glContext(), nullptr) << "no headless GLES 2.0 context from EGL";
        engine::Director::getInstance()->setProjection(engine::kDirectorProjection2D);
        engine::gl::invalidateStateCache();
        glViewport(0, 0, kSurfaceWidth, kSurfaceHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace quarnel_test
