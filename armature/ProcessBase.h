// The base of the armature's animation process: playing, paused and complete states, the speed
// scale, and the current frame of the process. Game thread only.
#pragma once

#include "engine/base/Object.h"

namespace armature {

class ProcessBase : public engine::Object {
public:
    ProcessBase() = default;

    virtual void pause() { paused_ = true; }
    virtual void resume() { paused_ = false; }
    virtual void stop()
    {
        playing_ = false;
        paused_ = false;
    }

    bool isPause() const { return paused_; }
    bool isComplete() const { return complete_; }
    bool isPlaying() const { return playing_ && !paused_; }
    // Frames of the movement played per frame of the animation's frame rate; 2 plays in half the time.
    virtual void setSpeedScale(float scale) { speedScale_ = scale >= 0 ? scale : 0; }
    float getSpeedScale() const { return speedScale_; }
    int getCurrentFrameIndex() const { return currentFrameIndex_; }

protected:
    bool playing_ = false;
    bool paused_ = false;
    bool complete_ = false;
    float speedScale_ = 1;
    int currentFrameIndex_ = 0;
};

} // namespace armature
