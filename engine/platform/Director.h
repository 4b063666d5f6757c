// The director: owns the GL view's projection, the frame loop (timing or a fixed step), the running
// scene, the scheduler and the action manager. Game thread only.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Scene.h"
#include "engine/render/Screen.h"

#include <chrono>

namespace engine {

class ActionManager;
class GLView;
class Scheduler;

// A projection computed by the game itself (the custom projection kind).
class DirectorDelegate {
public:
    virtual ~DirectorDelegate() = default;
    virtual void updateProjection() = 0;
};

enum DirectorProjection {
    kDirectorProjection2D = 0,
    kDirectorProjection3D = 1,
    kDirectorProjectionCustom = 3,
    kDirectorProjectionDefault = kDirectorProjection3D,
};

class Director : public Object {
public:
    static Director* getInstance();
    static Director* sharedDirector() { return getInstance(); }

    GLView* getOpenGLView() const { return view_; }
    // The first view starts the animation.
    void setOpenGLView(GLView* view);

    void setProjection(int projection);
    int getProjection() const { return projection_; }
    // The delegate is not owned.
    void setDelegate(DirectorDelegate* delegate) { delegate_ = delegate; }
    DirectorDelegate* getDelegate() const { return delegate_; }
    // Viewport, projection and blending as a fresh context needs them.
    void setGLDefaultValues();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);

    void setDisplayStats(bool display) { displayStats_ = display; }
    bool isDisplayStats() const { return displayStats_; }

    void setAnimationInterval(double interval) { animationInterval_ = interval; }
    double getAnimationInterval() const { return animationInterval_; }
    void startAnimation();
    void stopAnimation() { animating_ = false; }
    bool isAnimating() const { return animating_; }

    // The longest measured frame time a frame is given, in seconds. A process that was stopped (a
    // debugger, SIGSTOP, a device suspending it) or a frame that stalled resumes with this step, not
    // with the whole gap: below 10 frames a second game time runs slower than the clock instead of
    // jumping. A fixed dt is never capped.
    static constexpr float kMaxDeltaTime = 0.1f;

    // A dt > 0 replaces the measured frame time (tests step the game by exactly this much).
    void setFixedDeltaTime(float dt) { fixedDeltaTime_ = dt; }
    float getFixedDeltaTime() const { return fixedDeltaTime_; }
    float getDeltaTime() const { return deltaTime_; }
    unsigned getTotalFrames() const { return totalFrames_; }
    // A scene asked for by runWithScene, pushScene or replaceScene becomes the running one when the
    // next frame draws, after its update. A caller between two frames (a test runner) makes it the
    // running one now, so that the next update already ticks it.
    void applyPendingScene()
    {
        if (nextScene_)
            setNextScene();
    }
    // The GL draw calls the last finished frame issued.
    unsigned getDrawCalls() const;

    void pause() { paused_ = true; }
    void resume();
    bool isPaused() const { return paused_; }

    // The scene's size in points: the design resolution when one is set, else the surface's size
    // divided by the content scale.
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    // The design resolution (engine/render/Screen.h): the scene is width x height points on any
    // surface, fitted by `fit` (kDesignFitLetterbox, kDesignFitFill or kDesignFitStretch); the
    // viewport and the projection follow each new surface size, and touches arrive in design
    // points. A side of 0 or less removes it.
    void setDesignResolution(float width, float height, int fit);
    Size getDesignResolution() const;
    int getDesignFit() const;
    // The view's size changed (the host's surface-changed entry): the viewport and the projection
    // are set again for it.
    void surfaceResized();
    // The distance of the eye from the screen plane in the 3D projection, in points.
    float getZEye() const;
    void setContentScaleFactor(float scale);
    float getContentScaleFactor() const;
    // From the host's coordinates (origin at the top left, points) to GL's (bottom left) and back.
    Point convertToGL(const Point& uiPoint) const;
    Point convertToUI(const Point& glPoint) const;

    // The first scene; later scenes replace it at the start of the next frame.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return runningScene_; }
    // Ends the running scene (exit and clean-up) and forgets a pending one, so that the next
    // runWithScene starts afresh: the restart of a game in the same window.
    void endScenes();

    // A node drawn over every scene, after it (the player's statistics and error text). Not part
    // of any scene: it gets no enter or exit. Null for none.
    void setOverlayNode(Node* node);
    Node* getOverlayNode() const { return overlay_; }

    Scheduler* getScheduler() const { return scheduler_; }
    ActionManager* getActionManager() const { return actionManager_; }

    int getLogLevel() const;
    void setLogLevel(int level);

    // One pass of the frame loop: a frame when the animation runs, then the autorelease pool drains.
    void mainLoop();
    // One frame: scheduler tick, clear, draw the running scene, swap.
    void drawScene();

private:
    Director();
    void calculateDeltaTime();
    void setNextScene();

    GLView* view_ = nullptr;
    int projection_ = kDirectorProjectionDefault;
    DirectorDelegate* delegate_ = nullptr;
    bool displayStats_ = false;
    bool depthTest_ = false;
    double animationInterval_ = 1.0 / 60;
    bool animating_ = false;
    bool paused_ = false;
    float fixedDeltaTime_ = 0;
    float deltaTime_ = 0;
    bool nextDeltaTimeZero_ = true;
    std::chrono::steady_clock::time_point lastFrame_;
    unsigned totalFrames_ = 0;
    RefPtr<Scene> runningScene_;
    RefPtr<Scene> nextScene_;
    RefPtr<Node> overlay_;
    Scheduler* scheduler_;
    ActionManager* actionManager_;
};

} // namespace engine
