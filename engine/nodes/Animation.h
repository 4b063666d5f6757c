// Frame animations: an animation frame is a sprite frame shown for a number of delay units; an
// animation is a list of them with the seconds per unit and a loop count. Game thread only.
#pragma once

#include "engine/base/Containers.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/SpriteFrame.h"

namespace engine {

class AnimationFrame : public Object {
public:
    // Returns an autoreleased frame. userInfo may be null.
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits, Dictionary* userInfo);
    AnimationFrame() = default;
    bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, Dictionary* userInfo);

    SpriteFrame* getSpriteFrame() const { return spriteFrame_; }
    void setSpriteFrame(SpriteFrame* frame);
    float getDelayUnits() const { return delayUnits_; }
    void setDelayUnits(float units) { delayUnits_ = units; }
    Dictionary* getUserInfo() const { return userInfo_; }
    void setUserInfo(Dictionary* userInfo);

private:
    RefPtr<SpriteFrame> spriteFrame_;
    float delayUnits_ = 0;
    RefPtr<Dictionary> userInfo_;
};

class Animation : public Object {
public:
    // Return autoreleased animations.
    static Animation* create();
    // Each sprite frame lasts one unit of `delayPerUnit` seconds. Null entries are skipped.
    static Animation* createWithSpriteFrames(Array* spriteFrames, float delayPerUnit = 0, unsigned loops = 1);
    // From AnimationFrame objects.
    static Animation* create(Array* animationFrames, float delayPerUnit, unsigned loops = 1);
    Animation();
    ~Animation() override;

    bool init() { return true; }
    bool initWithSpriteFrames(Array* spriteFrames, float delayPerUnit, unsigned loops = 1);
    bool initWithAnimationFrames(Array* animationFrames, float delayPerUnit, unsigned loops);

    void addSpriteFrame(SpriteFrame* frame);
    // Appends one frame of one unit for each sprite frame, in order (null entries are skipped).
    // The bulk path for building large animations: nothing goes through the autorelease pool.
    void addSpriteFrames(SpriteFrame* const* frames, size_t count);
    void addSpriteFrameWithFileName(const char* filename);
    // The array of AnimationFrame objects.
    Array* getFrames() const { return frames_; }
    // The sprite frame of frame `index` (0-based); null outside the list.
    SpriteFrame* spriteFrameAt(unsigned index) const;
    void setFrames(Array* frames);
    float getDelayPerUnit() const { return delayPerUnit_; }
    void setDelayPerUnit(float delay) { delayPerUnit_ = delay; }
    float getTotalDelayUnits() const { return totalDelayUnits_; }
    // One pass: total units x seconds per unit.
    float getDuration() const { return totalDelayUnits_ * delayPerUnit_; }
    unsigned getLoops() const { return loops_; }
    void setLoops(unsigned loops) { loops_ = loops; }
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }
    void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }

private:
    void recountUnits();

    RefPtr<Array> frames_;
    float delayPerUnit_ = 0;
    float totalDelayUnits_ = 0;
    unsigned loops_ = 1;
    bool restoreOriginalFrame_ = false;
};

} // namespace engine
