// Scene transitions.
#include "engine/effects/TransitionScene.h"

#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Screen.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The director's side (set by the director): its running scene, and its scene replacement.
Scene* (*runningSceneOf)() = nullptr;
// Both hooks start null, and their users test them first: without a running-scene hook a
// transition has no leaving scene, and without this one step() ends with no hand-over call.
void (*replaceWith)(Scene*) = nullptr;

} // namespace

void setTransitionDirectorHooks(Scene* (*runningScene)(), void (*replaceScene)(Scene*))
{
    runningSceneOf = runningScene;
    replaceWith = replaceScene;
}

TransitionScene::~TransitionScene() = default;

// The create functions of the transitions run this before they set their own fields. After it
// succeeds inScene_ is never null and is used unchecked, while outScene_ may be null and is tested
// at each use.
bool TransitionScene::initWithDuration(float duration, Scene* scene)
{
    if (!scene || !Scene::init())
        return false;
    Scene* running = runningSceneOf ? runningSceneOf() : nullptr;
    // One scene on both sides would be entered as the coming one, then exited and cleaned up as
    // the leaving one.
    if (scene == running)
        return false;
    inScene_ = scene;
    outScene_ = running;
    duration_ = duration > 0 ? duration : 0; // NaN and negative durations finish at once
    return true;
}

float TransitionScene::progress() const
{
    // 0.5 s of a 2 s transition gives 0.25, and a late frame at 2.1 s is held at 1. A zero
    // duration skips the division and counts as complete.
    return duration_ > 0 ? std::min(1.0f, elapsed_ / duration_) : 1.0f;
}

void TransitionScene::onEnter()
{
    Scene::onEnter();
    TouchDispatcher* touches = TouchDispatcher::getInstance();
    // Kept so that onExit puts back the setting found here, even if touches were already off.
    touchesWereOn_ = touches->isDispatchEvents();
    touches->setDispatchEvents(false);
    if (outScene_)
        outScene_->onExitTransitionDidStart();
    // The coming scene enters now, so it is already live while it is drawn. The leaving scene has
    // only been told that its exit starts; its onExit waits for the transition's own.
    inScene_->onEnter();
    schedule(schedule_selector(TransitionScene::step));
}

void TransitionScene::step(float dt)
{
    // Keeps a further step that arrives before the swap from asking for the replacement twice.
    if (finished_)
        return;
    elapsed_ += dt;
    if (progress() < 1)
        return;
    finished_ = true;
    unschedule(schedule_selector(TransitionScene::step));
    // Move-in and slide-in shift the scenes' positions, so they are reset before the coming scene
    // is handed over.
    restoreScenes();
    // The director swaps at the start of its next frame; onExit below finishes the hand-over.
    if (replaceWith)
        replaceWith(inScene_.get());
}

// Ends what onEnter began. Touch dispatch is restored first, so both scenes get their last notices
// with the earlier setting back in force; the leaving scene is exited and cleaned up before the
// coming one hears that its entry is finished.
void TransitionScene::onExit()
{
    Scene::onExit();
    TouchDispatcher::getInstance()->setDispatchEvents(touchesWereOn_);
    if (outScene_) {
        outScene_->onExit();
        outScene_->cleanup();
    }
    inScene_->onEnterTransitionDidFinish();
    outScene_ = nullptr;
}

void TransitionScene::cleanup()
{
    Scene::cleanup(); // the scenes it shows are not its children: the coming one lives on
}

void TransitionScene::restoreScenes()
{
    inScene_->setVisible(true);
    inScene_->setPosition(0, 0);
    if (outScene_) {
        outScene_->setVisible(true);
        outScene_->setPosition(0, 0);
    }
}

void TransitionScene::visit()
{
    if (!visible_)
        return;
    drawScenes(progress());
    // Quads that the scenes queued are drawn before visit returns.
    QuadBatcher::getInstance().flush();
}

// ---- Fade

TransitionFade* TransitionFade::create(float duration, Scene* scene)
{
    return create(duration, scene, Color3B(0, 0, 0));
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color)
{
    return createWith<TransitionFade>([&](TransitionFade* transition) {
        if (!transition->initWithDuration(duration, scene))
            return false;
        transition->color_ = color;
        return true;
    });
}

void TransitionFade::drawScenes(float t)
{
    // The scenes change over at the midpoint, where the veil is fully opaque and hides the switch.
    Scene* shown = t < 0.5f ? outScene_.get() : inScene_.get();
    if (shown)
        shown->visit();
    // At t = 0.25 cover is 0.5 and the opacity rounds to 128; t = 0.75 gives the same over the
    // coming scene.
    float cover = t < 0.5f ? t * 2 : (1 - t) * 2; // 0 -> 1 -> 0
    RefPtr<LayerColor> veil(LayerColor::create(Color4B(color_.r, color_.g, color_.b, 255)));
    veil->setOpacity(static_cast<GLubyte>(std::lround(std::min(1.0f, std::max(0.0f, cover)) * 255)));
    // Visited after the scene so that it lies on top.
    veil->visit();
}

// ---- Move-in and slide-in

namespace {

// Where a scene that enters from `side` starts, as a multiple of the window.
Point offScreen(int side)
{
    Size size = screen::winSize();
    switch (side) {
    case kTransitionFromRight: return Point(size.width, 0);
    case kTransitionFromTop: return Point(0, size.height);
    case kTransitionFromBottom: return Point(0, -size.height);
    // Takes kTransitionFromLeft and also any value outside the enum, since side is a plain int.
    default: return Point(-size.width, 0);
    }
}

} // namespace

TransitionMoveIn* TransitionMoveIn::create(float duration, Scene* scene, int side)
{
    return createWith<TransitionMoveIn>([&](TransitionMoveIn* transition) {
        if (!transition->initWithDuration(duration, scene))
            return false;
        transition->side_ = side;
        return true;
    });
}

void TransitionMoveIn::drawScenes(float t)
{
    if (outScene_)
        outScene_->visit();
    // From the right in a window 800 wide, t = 0.25 puts the scene at x = 600, and t = 1 puts it
    // at 0. It is visited second, so it covers the leaving scene.
    inScene_->setPosition(offScreen(side_) * (1 - t));
    inScene_->visit();
}

TransitionSlideIn* TransitionSlideIn::create(float duration, Scene* scene, int side)
{
    return createWith<TransitionSlideIn>([&](TransitionSlideIn* transition) {
        if (!transition->initWithDuration(duration, scene))
            return false;
        transition->side_ = side;
        return true;
    });
}

void TransitionSlideIn::drawScenes(float t)
{
    Point start = offScreen(side_);
    if (outScene_) {
        // The leaving scene moves opposite to the coming one's start. With a start of 800 and t =
        // 0.25 it is at -200 and the coming one at 600: they stay exactly one window apart, with
        // no gap or overlap.
        outScene_->setPosition(start * -t);
        outScene_->visit();
    }
    inScene_->setPosition(start * (1 - t));
    inScene_->visit();
}

// ---- Cross-fade

TransitionCrossFade* TransitionCrossFade::create(float duration, Scene* scene)
{
    return createWith<TransitionCrossFade>([&](TransitionCrossFade* transition) {
        return transition->initWithDuration(duration, scene);
    });
}

TransitionCrossFade::~TransitionCrossFade() = default;

void TransitionCrossFade::drawScenes(float t)
{
    Size size = screen::winSize();
    // The targets are made on the first drawn frame and reused. Sizes are rounded up so that a
    // fractional window size loses no edge.
    if (!outTarget_) {
        outTarget_ = RenderTexture::create(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
        inTarget_ = RenderTexture::create(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
        if (!outTarget_ || !inTarget_) { // no render targets: show the coming scene as it is
            // Dropping both keeps the test of outTarget_ alone sufficient; the next frame tries to
            // make them again.
            outTarget_ = inTarget_ = nullptr;
            inScene_->visit();
            return;
        }
        for (RenderTexture* target : {outTarget_.get(), inTarget_.get()})
            target->setPosition(size.width / 2, size.height / 2);
        // The coming scene's opacity scales its colour too (premultiplied), so it blends over the
        // other and the surface stays opaque.
        inTarget_->getSprite()->setOpacityModifyRGB(true);
        inTarget_->getSprite()->setBlendFunc(blendFuncPremultiplied());
    }
    // Cleared to opaque black, so without a leaving scene the coming one fades in from black.
    outTarget_->beginWithClear(0, 0, 0, 1);
    if (outScene_)
        outScene_->visit();
    outTarget_->end();
    inTarget_->beginWithClear(0, 0, 0, 1);
    inScene_->visit();
    inTarget_->end();
    outTarget_->visit();
    // t = 0.25 gives 63.75, rounded to 64. Only this upper layer's opacity changes; the leaving
    // scene's image stays at full strength below it.
    inTarget_->getSprite()->setOpacity(static_cast<GLubyte>(std::lround(std::min(1.0f, std::max(0.0f, t)) * 255)));
    inTarget_->visit();
}

} // namespace engine
