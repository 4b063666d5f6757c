// The director and the frame loop.
#include "engine/platform/Director.h"

#include "engine/actions/ActionManager.h"
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/nodes/Scene.h"
#include "engine/effects/TransitionScene.h"
#include "engine/platform/GLView.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/RenderStats.h"
#include "engine/render/Screen.h"
#include "util/Trace.h"

#include <GLES2/gl2.h>
#include <climits>
#include <cmath>

namespace engine {

Director* Director::getInstance()
{
    static Director* director = new Director(); // lives for the process
    return director;
}

Director::Director() : scheduler_(Scheduler::getInstance()), actionManager_(ActionManager::getInstance())
{
    // Marks the constructing thread as the game thread, so the first getInstance call has to come
    // from that thread.
    markGameThread();
    // Actions step before any game timer.
    scheduler_->scheduleUpdateForTarget(actionManager_, INT_MIN, false);
    // Both hooks look the director up when they are called, not here, where the instance is still
    // being constructed. A scene handed over through the second hook takes the usual replaceScene
    // path and becomes the running one when a frame next draws.
    setTransitionDirectorHooks([] { return Director::getInstance()->getRunningScene(); },
                               [](Scene* scene) { Director::getInstance()->replaceScene(scene); });
}

void Director::setOpenGLView(GLView* view)
{
    // Worked out before view_ is overwritten. Going back to null and then setting a view counts as
    // a first view again and restarts the animation.
    bool first = !view_ && view;
    view_ = view;
    // The pixel size has to be in place before setGLDefaultValues, because the viewport and the
    // projection are derived from it.
    screen::setPixelSize(view_ ? view_->getFrameSize() : Size());
    if (view_ && view_->isOpenGLReady())
        setGLDefaultValues();
    // Frames run from the first surface on, scene or not: a game may start its first scene from a
    // timer or a loader's callback, which only the frames' scheduler ticks can call.
    if (first)
        startAnimation();
}

void Director::setGLDefaultValues()
{
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(projection_);
    glClearColor(0, 0, 0, 1);
    gl::invalidateStateCache(); // the calls above went around the state cache
}

void Director::setAlphaBlending(bool on)
{
    if (on) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // textures hold premultiplied alpha
    } else {
        glDisable(GL_BLEND);
    }
}

void Director::setDepthTest(bool on)
{
    // Remembered because drawScene clears the depth buffer only while this is on.
    depthTest_ = on;
    if (on) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void Director::setProjection(int projection)
{
    QuadBatcher::getInstance().flush(); // queued quads belong to the projection they were made in
    Size size = getWinSize();
    if (view_)
        view_->setViewPortInPoints(0, 0, size.width, size.height);
    MatrixStack& proj = MatrixStack::projection();
    MatrixStack& modelView = MatrixStack::modelView();
    switch (projection) {
    case kDirectorProjection2D:
        proj.load(Mat4::ortho(0, size.width, 0, size.height, -1024, 1024));
        modelView.loadIdentity();
        break;
    case kDirectorProjection3D: {
        // With a 60 degree field of view, the plane z = 0 shows 2 * tan(30°) * zeye = 1.1547 *
        // zeye points of height. For a height of 640, zeye is about 553.3 and about 639 points are
        // visible, so nodes at z = 0 appear at nearly their 2D size. The far plane at zeye * 2
        // cuts off whatever lies further behind the screen plane than the eye stands in front of
        // it.
        float zeye = getZEye();
        float aspect = size.height > 0 ? size.width / size.height : 1;
        proj.load(Mat4::perspective(60, aspect, 0.1f, zeye * 2));
        modelView.load(Mat4::lookAt(size.width / 2, size.height / 2, zeye, size.width / 2, size.height / 2, 0, 0, 1, 0));
        break;
    }
    case kDirectorProjectionCustom:
        // Without a delegate both matrices stay as they were, yet the custom kind is still
        // recorded below.
        if (delegate_)
            delegate_->updateProjection();
        break;
    default:
        log(1, "director: unknown projection %d", projection);
        // Leaves projection_ at the last valid kind, which surfaceResized and
        // setContentScaleFactor apply again later.
        return;
    }
    projection_ = projection;
}

void Director::startAnimation()
{
    animating_ = true;
    nextDeltaTimeZero_ = true;
}

void Director::resume()
{
    paused_ = false;
    // The first step after a pause is 0, unless a fixed dt is set, which takes precedence.
    nextDeltaTimeZero_ = true;
}

void Director::setDesignResolution(float width, float height, int fit)
{
    screen::setDesignResolution(Size(width, height), fit);
    surfaceResized();
}

Size Director::getDesignResolution() const
{
    return screen::designResolution();
}

int Director::getDesignFit() const
{
    return screen::designFit();
}

void Director::surfaceResized()
{
    if (view_ && view_->isOpenGLReady())
        setProjection(projection_);
}

Size Director::getWinSize() const
{
    if (view_ && screen::hasDesignResolution())
        return screen::designResolution();
    Size pixels = getWinSizeInPixels();
    float scale = screen::contentScaleFactor();
    // A surface of 1920 x 1080 pixels at scale 2 gives 960 x 540 points.
    return Size(pixels.width / scale, pixels.height / scale);
}

float Director::getContentScaleFactor() const
{
    return screen::contentScaleFactor();
}

Size Director::getWinSizeInPixels() const
{
    return view_ ? view_->getFrameSize() : Size();
}

float Director::getZEye() const
{
    return getWinSize().height / 1.1566f;
}

void Director::setContentScaleFactor(float scale)
{
    if (!(scale > 0) || std::isinf(scale) || scale == screen::contentScaleFactor()) // NaN and infinity too
        return;
    screen::setContentScaleFactor(scale);
    // A new scale can change the size in points, from which the viewport and the projection are
    // computed.
    if (view_ && view_->isOpenGLReady())
        setProjection(projection_);
}

Point Director::convertToGL(const Point& uiPoint) const
{
    // With a height of 640, y = 100 from the top becomes 540 from the bottom. The flip is its own
    // inverse, so convertToUI uses the same formula.
    return Point(uiPoint.x, getWinSize().height - uiPoint.y);
}

Point Director::convertToUI(const Point& glPoint) const
{
    return Point(glPoint.x, getWinSize().height - glPoint.y);
}

void Director::runWithScene(Scene* scene)
{
    // Ignored once a scene runs. While the first scene is only pending, another call still
    // replaces it.
    if (!scene || runningScene_)
        return;
    replaceScene(scene);
    startAnimation();
}

void Director::replaceScene(Scene* scene)
{
    if (!scene || scene == nextScene_)
        return;
    // The last request before the switch wins; a pending scene that is overwritten is never
    // entered.
    nextScene_ = scene;
}

void Director::endScenes()
{
    // Cleared before the callbacks run, so a scene requested from within them stays pending.
    nextScene_ = nullptr;
    RefPtr<Scene> previous = std::move(runningScene_);
    if (previous) {
        previous->onExitTransitionDidStart();
        previous->onExit();
        previous->cleanup();
    }
}

void Director::setOverlayNode(Node* node)
{
    overlay_ = node;
}

void Director::setNextScene()
{
    RefPtr<Scene> previous = std::move(runningScene_);
    runningScene_ = std::move(nextScene_);
    // A transition takes over the exit of the scene it leaves, and hands over a scene that it has
    // entered already.
    bool toTransition = dynamic_cast<TransitionScene*>(runningScene_.get()) != nullptr;
    // Going from A to B through transition T takes two switches. At A to T, A is not exited here
    // and T is entered; at T to B, T is exited and cleaned up, but B is not entered a second time.
    // A plain A to B exits A fully before B enters.
    auto* fromTransition = dynamic_cast<TransitionScene*>(previous.get());
    bool alreadyEntered = fromTransition && fromTransition->getInScene() == runningScene_.get();
    if (previous && !toTransition) {
        previous->onExitTransitionDidStart();
        previous->onExit();
        previous->cleanup();
    }
    if (!alreadyEntered) {
        runningScene_->onEnter();
        runningScene_->onEnterTransitionDidFinish();
    }
}

int Director::getLogLevel() const
{
    return logLevel();
}

void Director::setLogLevel(int level)
{
    // The qualifier is needed: inside this method the bare name would find the member and recurse.
    engine::setLogLevel(level);
}

void Director::calculateDeltaTime()
{
    auto now = std::chrono::steady_clock::now();
    if (fixedDeltaTime_ > 0) {
        deltaTime_ = fixedDeltaTime_;
    } else if (nextDeltaTimeZero_) {
        deltaTime_ = 0;
    } else {
        deltaTime_ = std::chrono::duration<float>(now - lastFrame_).count();
        if (deltaTime_ < 0)
            deltaTime_ = 0;
        if (deltaTime_ > kMaxDeltaTime)
            deltaTime_ = kMaxDeltaTime;
    }
    nextDeltaTimeZero_ = false;
    // Updated in every branch, so after a fixed dt is switched off the next measurement covers one
    // frame only.
    lastFrame_ = now;
}

void Director::drawScene()
{
    // Runs while paused too, which keeps lastFrame_ current.
    calculateDeltaTime();
    if (!paused_) {
        QUARNEL_TRACE_SCOPE("scheduler");
        scheduler_->update(deltaTime_);
    }

    // The depth buffer only while depth testing is on; the stencil's bits belong to the clipping
    // nodes, which reset their own before use.
    glClear(depthTest_ ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
    // Comes after the update, so a scene requested by a timer is entered and drawn in this same
    // frame, and gets its first tick in the next one.
    if (nextScene_)
        setNextScene();

    MatrixStack& modelView = MatrixStack::modelView();
    modelView.push();
    if (runningScene_) {
        QUARNEL_TRACE_SCOPE("visit");
        runningScene_->visit();
    }
    if (overlay_) {
        QUARNEL_TRACE_SCOPE("overlay");
        // The overlay stands in the window's own points, whatever projection the game chose.
        QuadBatcher::getInstance().flush();
        Size size = getWinSize();
        MatrixStack& proj = MatrixStack::projection();
        proj.push();
        proj.load(Mat4::ortho(0, size.width, 0, size.height, -1024, 1024));
        modelView.push();
        modelView.loadIdentity();
        overlay_->visit();
        // Draws the overlay's quads while its own projection is still loaded; after the pops they
        // would be drawn with the game's.
        QuadBatcher::getInstance().flush();
        modelView.pop();
        proj.pop();
    }
    QuadBatcher::getInstance().flush(); // what labels queued last
    modelView.pop();

    // Follows the last flush, so that those draw calls still belong to this frame.
    render::endFrame();
    ++totalFrames_;
    if (view_) {
        QUARNEL_TRACE_SCOPE("swap");
        view_->swapBuffers();
    }
}

unsigned Director::getDrawCalls() const
{
    return render::lastFrameDrawCalls();
}

void Director::mainLoop()
{
    if (animating_)
        drawScene();
    // Drains even when the animation is stopped, so autoreleased objects do not pile up. Calling
    // drawScene directly skips this.
    AutoreleasePool::framePool().drain();
}

} // namespace engine
