// Scene transitions: a transition is a scene that the director runs between the scene that runs
// now and the next one, shows both for its duration, then hands over to the next scene
// (Director::replaceScene(Transition*::create(duration, next))). While it runs, the scene that
// leaves has had onExitTransitionDidStart and the one that comes has had onEnter; at the end the
// leaving scene exits and is cleaned up and the coming one gets onEnterTransitionDidFinish. Touches
// are not dispatched during a transition. Kinds: fade through a colour, move-in and slide-in from
// each side, and a cross-fade of the two scenes drawn into render targets. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Scene.h"
#include "engine/render/RenderTypes.h"

namespace engine {

class RenderTexture;

// The director's side, which this folder stands below: its running scene and its replaceScene.
// The director sets them when it is made.
void setTransitionDirectorHooks(Scene* (*runningScene)(), void (*replaceScene)(Scene*));

enum TransitionSide { kTransitionFromLeft, kTransitionFromRight, kTransitionFromTop, kTransitionFromBottom };

class TransitionScene : public Scene {
public:
    ~TransitionScene() override;
    // False when there is no scene to come, or it is the running scene. A duration of 0 or less (or
    // NaN) finishes in the first frame.
    bool initWithDuration(float duration, Scene* scene);

    Scene* getInScene() const { return inScene_.get(); }
    Scene* getOutScene() const { return outScene_.get(); }
    float getDuration() const { return duration_; }
    // 0 at the start, 1 at the end.
    float progress() const;

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit() override;

    // The per-frame step (scheduled while the transition runs).
    void step(float dt);

protected:
    // Shows both scenes at `t` (0 to 1).
    virtual void drawScenes(float t) = 0;
    // Puts both scenes back as they were (called once at the end).
    virtual void restoreScenes();

    RefPtr<Scene> inScene_;
    RefPtr<Scene> outScene_;
    float duration_ = 0;
    float elapsed_ = 0;
    bool finished_ = false;
    bool touchesWereOn_ = true;
};

// The leaving scene fades into the colour, then the coming scene fades out of it.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float duration, Scene* scene);
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);

protected:
    void drawScenes(float t) override;

private:
    Color3B color_ = Color3B(0, 0, 0);
};

// The coming scene moves in from a side over the leaving one.
class TransitionMoveIn : public TransitionScene {
public:
    static TransitionMoveIn* create(float duration, Scene* scene, int side = kTransitionFromLeft);

protected:
    void drawScenes(float t) override;
    int side_ = kTransitionFromLeft;
};

// The coming scene slides in from a side and pushes the leaving one out of the other.
class TransitionSlideIn : public TransitionMoveIn {
public:
    static TransitionSlideIn* create(float duration, Scene* scene, int side = kTransitionFromLeft);

protected:
    void drawScenes(float t) override;
};

// Both scenes are drawn into render targets; the coming one is shown over the leaving one with an
// opacity that goes from 0 to 255.
class TransitionCrossFade : public TransitionScene {
public:
    static TransitionCrossFade* create(float duration, Scene* scene);
    ~TransitionCrossFade() override;

protected:
    void drawScenes(float t) override;

private:
    RefPtr<RenderTexture> outTarget_, inTarget_;
};

} // namespace engine
