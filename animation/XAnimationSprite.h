// XAnimationSprite: a sprite that plays one animation of the animation library at a time, as one
// engine action with tag 1 on itself. The repetition count comes from the display time (an explicit
// one, the record's "showtime", or practically forever when looping), the pause between repetitions
// from the record or the caller. Lua handlers attach to frames (by 0-based index) and to completion.
// Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"
#include "engine/nodes/Sprite.h"

namespace engine {
class Animate;
class Animation;
class CallFunc;
class Sequence;
} // namespace engine

class XAnimationSprite : public engine::Sprite {
public:
    static constexpr int kActionTag = 1;
    static constexpr size_t kNameCapacity = 32;

    // Returns an autoreleased sprite.
    static XAnimationSprite* create();
    XAnimationSprite();
    ~XAnimationSprite() override;

    using engine::Sprite::setAnchorPoint;
    void setAnchorPoint(float x, float y) { setAnchorPoint(engine::Point(x, y)); }

    // Selects the animation `name` and its play options and shows its first frame; it neither
    // starts nor stops playback. A name of 32 bytes or more, or one without a registered animation,
    // a record or a positive frame rate, changes nothing (a log line says why). Drops the
    // completion handler.
    void setAnimation(const char* name, bool loop, bool autoPlay, float repeatDelay, float showTime);
    // Takes over the handle; it is released when replaced, by setAnimation, or with the sprite.
    void setCompleteCallback(int handler);
    void registerCallbackOnFrame(int frameIndex, int handler);
    void unregisterCallbackOnFrame(int frameIndex);
    void run();
    void stop();
    // True unless playing: before the first run, after stop and exit; the end of an animation does
    // not change it.
    bool isDone() const { return !playing_; }
    const char* getCurAnimationName() const { return curAnimationName_; }
    // One pass plus the pause, from the record of the current name; -1.0 without one.
    float getDuration() const;
    // The repetition count that the last setAnimation chose (1 before any).
    unsigned getRepetitions() const;

    void onEnter() override;
    void onExit() override;

private:
    void onComplete(engine::Node* node);

    engine::RefPtr<engine::Animation> animation_;
    engine::RefPtr<engine::Animate> animate_;
    engine::RefPtr<engine::Sequence> sequence_;
    engine::RefPtr<engine::CallFunc> callFunc_;
    char curAnimationName_[kNameCapacity];
    bool autoPlay_ = true;
    bool playing_ = false;
    bool singleFrame_ = false;
    bool loop_ = false;
    bool selected_ = false; // a setAnimation succeeded
    engine::ScriptCallback completeCallback_;
    float repeatDelay_ = -1.0f;
};
