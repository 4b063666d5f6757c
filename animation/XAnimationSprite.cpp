// XAnimationSprite: choosing an animation, its repetitions and its playback action.
#include "animation/XAnimationSprite.h"

#include "animation/XAnimateLoader.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/NodeActions.h"

#include <cstring>

using engine::log;

// Plays library animations through engine actions. setAnimation checks the name against the
// animation cache and the record, then prepares animation_ and animate_; run wraps animate_ in an
// action chosen from the completion handler, the loop flag and the pause, and stop removes it by
// kActionTag. Selecting and playing are separate steps, so a sprite already on stage needs run
// after setAnimation, while onEnter calls run itself when autoPlay_ is set. Completion and frame
// handlers belong to the current selection and are attached after setAnimation.
XAnimationSprite* XAnimationSprite::create()
{
    return engine::createWith<XAnimationSprite>([](XAnimationSprite* sprite) {
        sprite->init();
        return true;
    });
}

// The action objects exist from the start, so getRepetitions and the frame handler methods have
// something to work on before any selection, and run can reuse sequence_ and callFunc_.
XAnimationSprite::XAnimationSprite()
    : animation_(engine::RefPtr<engine::Animation>::adopt(new engine::Animation())),
      animate_(engine::RefPtr<engine::Animate>::adopt(new engine::Animate())),
      sequence_(engine::RefPtr<engine::Sequence>::adopt(new engine::Sequence())),
      callFunc_(engine::RefPtr<engine::CallFunc>::adopt(new engine::CallFunc()))
{
    std::memset(curAnimationName_, 0, sizeof curAnimationName_);
    callFunc_->initWithTarget(this, callfuncN_selector(XAnimationSprite::onComplete));
}

XAnimationSprite::~XAnimationSprite() = default;

void XAnimationSprite::setAnimation(const char* name, bool loop, bool autoPlay, float repeatDelay, float showTime)
{
    if (!name)
        return;
    // At most 31 bytes pass, which keeps the last byte of the 32-byte curAnimationName_ for the
    // terminator.
    if (std::strlen(name) >= kNameCapacity) {
        log(1, "XAnimationSprite: an animation name of %zu bytes does not fit (at most 31); ignored",
            std::strlen(name));
        return;
    }
    XAnimateLoader* loader = XAnimateLoader::sharedAnimateLoader();
    engine::Animation* registered = loader->get(name);
    XAnimateObject* info = loader->hasAnimationInfo(name) ? loader->getAnimationInfo(name) : nullptr;
    // Requiring at least one frame here is what lets the code below ask for frame 0 and tell a
    // still image from an animation.
    if (!registered || !registered->getFrames() || registered->getFrames()->count() == 0) {
        log(1, "XAnimationSprite: no animation %s is registered; ignored", name);
        return;
    }

    float total;
    // An explicit showTime wins over the record's duration; with neither, a looping call gets 2^28
    // seconds (about 8.5 years) and any other call -1, meaning one pass.
    if (showTime > 0)
        total = showTime;
    else if (info && info->duration > 0)
        total = info->duration;
    else
        total = loop ? 268435456.0f : -1.0f;

    // Repetitions need a pass length, which only a record with a positive fps and frame count gives;
    // without a display time one pass plays and no record is needed.
    if (total > 0 && (!info || info->Fps <= 0 || info->FrameCount <= 0)) {
        // A looping call without a usable record ends here too, because its default total is
        // positive.
        log(1, "XAnimationSprite: %s has a display time but no record with a positive fps and frame count; ignored",
            name);
        return;
    }

    std::memset(curAnimationName_, 0, sizeof curAnimationName_);
    std::memcpy(curAnimationName_, name, std::strlen(name));

    if (repeatDelay > 0)
        repeatDelay_ = repeatDelay;
    else if (info && info->delayTime > 0)
        repeatDelay_ = info->delayTime;

    // Single precision throughout, truncated: a display time is always covered by whole passes.
    unsigned repetitions = 1;
    if (total > 0) {
        float unit = static_cast<float>(1.0 / info->Fps);
        float pass = static_cast<float>(info->FrameCount) * unit;
        // For 16 frames at 8 fps a pass is 2 s: a total of 5 gives 3.5, so 3 passes (6 s), and an
        // exact multiple such as 4 gives 3 as well.
        float count = total / pass + 1.0f;
        // The looping default can reach this cap: one frame at 60 fps gives about 1.6e10 passes.
        if (count >= 4294967040.0f) // the largest float below 2^32; beyond it the conversion is undefined
            repetitions = 4294967040u;
        else if (count >= 1)
            repetitions = static_cast<unsigned>(count);
    }
    // The repetition count goes into the sprite's own Animation, not into the registered one that
    // get returned.
    animation_->initWithAnimationFrames(registered->getFrames(), registered->getDelayPerUnit(), repetitions);

    completeCallback_.reset();
    selected_ = true;

    engine::SpriteFrame* first = animation_->spriteFrameAt(0);
    if (first)
        setDisplayFrame(first);
    if (animation_->getFrames()->count() == 1) {
        // The only frame is already on display, so run creates no action for it.
        singleFrame_ = true;
        return;
    }
    // The animate action may be running (playback goes on until run or stop): a running one is left
    // to finish and a fresh one takes the new animation and its frame handlers.
    if (animate_->getTarget())
        animate_ = engine::RefPtr<engine::Animate>::adopt(new engine::Animate());
    animate_->initWithAnimation(animation_);
    autoPlay_ = autoPlay;
    loop_ = loop;
    singleFrame_ = false;
}

unsigned XAnimationSprite::getRepetitions() const
{
    return animation_->getLoops();
}

void XAnimationSprite::setCompleteCallback(int handler)
{
    completeCallback_.reset(handler);
}

// Handlers go to the current animate_, which setAnimation may replace, so register them after
// choosing the animation.
void XAnimationSprite::registerCallbackOnFrame(int frameIndex, int handler)
{
    animate_->registerScriptHandlerOnFrame(frameIndex, handler);
}

void XAnimationSprite::unregisterCallbackOnFrame(int frameIndex)
{
    animate_->unregisterScriptHandlerOnFrame(frameIndex);
}

void XAnimationSprite::run()
{
    // Removing the tagged action first makes a second run restart playback instead of adding
    // another action.
    stopActionByTag(kActionTag);
    if (!selected_)
        return; // nothing chosen yet: nothing to play
    if (!singleFrame_) {
        engine::Action* action;
        // A completion handler takes precedence over the looping pause. The choice is made at this
        // moment: a handler set during playback that began without one takes effect at the next
        // run.
        if (completeCallback_) {
            sequence_->initWithTwoActions(animate_, callFunc_);
            action = sequence_;
        } else if (loop_ && repeatDelay_ > 0) {
            action = engine::RepeatForever::create(
                engine::Sequence::createWithTwoActions(animate_, engine::DelayTime::create(repeatDelay_)));
        } else {
            action = animate_;
        }
        if (action) {
            action->setTag(kActionTag);
            runAction(action);
        }
    }
    playing_ = true;
}

void XAnimationSprite::stop()
{
    if (!singleFrame_)
        stopActionByTag(kActionTag);
    playing_ = false;
}

void XAnimationSprite::onComplete(engine::Node* node)
{
    completeCallback_.call({engine::ScriptArg::object(node, "Node")});
}

float XAnimationSprite::getDuration() const
{
    XAnimateLoader* loader = XAnimateLoader::sharedAnimateLoader();
    XAnimateObject* info = loader->getAnimationInfo(curAnimationName_);
    // Besides a missing record, this keeps a zero Fps out of the division below.
    if (!info || info->Fps <= 0)
        return -1.0f;
    // 24 frames at 12 fps with a delayTime of 0.5 give 2.5 s; neither the repetitions nor a pause
    // passed to setAnimation counts.
    float d = static_cast<float>(info->FrameCount * (1.0 / info->Fps));
    if (info->delayTime > 0)
        d += info->delayTime;
    return d;
}

void XAnimationSprite::onEnter()
{
    engine::Sprite::onEnter();
    // autoPlay_ starts out true, so selected_ is what keeps a sprite without an animation from
    // being started here.
    if (autoPlay_ && selected_)
        run();
}

void XAnimationSprite::onExit()
{
    // Playback ends with the exit, so a sprite that enters again starts over through onEnter or
    // waits for run.
    stop();
    engine::Sprite::onExit();
}
