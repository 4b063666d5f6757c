// Animations and their frames.
#include "engine/nodes/Animation.h"

#include "engine/base/Containers.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

// Builds timed frame sequences and keeps their total length in delay units up to date. Sprite
// frames are wrapped in animation frames of one unit each, while ready-made animation frames are
// stored as they are, with their own units. The bulk initialisers empty the list, refill it and
// sum the units again; the add methods append and raise the total by one. Duration is that total
// times the seconds per unit, so a change to the list has to go through these methods to be
// counted.
AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, Dictionary* userInfo)
{
    return createWith<AnimationFrame>([&](AnimationFrame* frame) {
        frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
        return true;
    });
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, Dictionary* userInfo)
{
    setSpriteFrame(spriteFrame);
    setUserInfo(userInfo);
    delayUnits_ = delayUnits;
    return true;
}

void AnimationFrame::setSpriteFrame(SpriteFrame* frame)
{
    spriteFrame_ = frame;
}

void AnimationFrame::setUserInfo(Dictionary* userInfo)
{
    userInfo_ = userInfo;
}

Animation* Animation::create()
{
    return createWith<Animation>([](Animation*) { return true; });
}

Animation* Animation::createWithSpriteFrames(Array* spriteFrames, float delayPerUnit, unsigned loops)
{
    return createWith<Animation>([&](Animation* animation) {
        animation->initWithSpriteFrames(spriteFrames, delayPerUnit, loops);
        return true;
    });
}

Animation* Animation::create(Array* animationFrames, float delayPerUnit, unsigned loops)
{
    return createWith<Animation>([&](Animation* animation) {
        animation->initWithAnimationFrames(animationFrames, delayPerUnit, loops);
        return true;
    });
}

// The list exists from construction on, so the other methods use frames_ without a null check.
// adopt takes over the reference that new created.
Animation::Animation() : frames_(RefPtr<Array>::adopt(new Array())) {}

Animation::~Animation() = default;

SpriteFrame* Animation::spriteFrameAt(unsigned index) const
{
    // A null entry also passes through the cast as null, so the caller gets null instead of a
    // crash.
    auto* frame = dynamic_cast<AnimationFrame*>(frames_->objectAtIndex(index));
    return frame ? frame->getSpriteFrame() : nullptr;
}

// Three sprite frames at 0.2 seconds per unit give 3 total units and a duration of 0.6 seconds. A
// null array leaves the animation empty, with the new delay and loop count set.
bool Animation::initWithSpriteFrames(Array* spriteFrames, float delayPerUnit, unsigned loops)
{
    frames_->removeAllObjects();
    delayPerUnit_ = delayPerUnit;
    loops_ = loops;
    if (spriteFrames)
        for (Object* object : spriteFrames->data())
            if (auto* frame = dynamic_cast<SpriteFrame*>(object))
                frames_->addObject(AnimationFrame::create(frame, 1, nullptr));
    recountUnits();
    return true;
}

// The frame objects are shared with the caller's array, not copied. Entries that are null or of
// another type fail the cast and are skipped, which the static_cast in recountUnits relies on.
bool Animation::initWithAnimationFrames(Array* animationFrames, float delayPerUnit, unsigned loops)
{
    frames_->removeAllObjects();
    delayPerUnit_ = delayPerUnit;
    loops_ = loops;
    if (animationFrames)
        for (Object* object : animationFrames->data())
            if (auto* frame = dynamic_cast<AnimationFrame*>(object))
                frames_->addObject(frame);
    recountUnits();
    return true;
}

void Animation::setFrames(Array* frames)
{
    // Only the list is replaced; the present delay and loop count are passed back in.
    initWithAnimationFrames(frames, delayPerUnit_, loops_);
}

void Animation::recountUnits()
{
    // Starts from zero, so it can be repeated: units of 1, 2.5 and 0.5 give 4 each time.
    totalDelayUnits_ = 0;
    for (Object* object : frames_->data())
        totalDelayUnits_ += static_cast<AnimationFrame*>(object)->getDelayUnits();
}

void Animation::addSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return;
    frames_->addObject(AnimationFrame::create(frame, 1, nullptr));
    totalDelayUnits_ += 1;
}

void Animation::addSpriteFrames(SpriteFrame* const* frames, size_t count)
{
    frames_->initWithCapacity(frames_->count() + static_cast<unsigned>(count));
    for (size_t i = 0; i < count; ++i) {
        if (!frames[i])
            continue;
        // The local reference ends with each pass and the array holds its own, so no frame waits
        // for an autorelease pool to drain.
        RefPtr<AnimationFrame> frame = RefPtr<AnimationFrame>::adopt(new AnimationFrame());
        frame->initWithSpriteFrame(frames[i], 1, nullptr);
        frames_->addObject(frame);
        totalDelayUnits_ += 1;
    }
}

void Animation::addSpriteFrameWithFileName(const char* filename)
{
    Texture2D* texture = filename ? TextureCache::getInstance()->addImage(filename) : nullptr;
    // A null name or a failed load leaves the animation unchanged.
    if (!texture)
        return;
    Size size = texture->getContentSize();
    // The frame covers the whole texture, from its origin to its content size.
    addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, size.width, size.height)));
}

} // namespace engine
