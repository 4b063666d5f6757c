// The armature animation: plays the movements of an animation data on an armature's bones. A
// movement blends in from the current pose over its blend-in frames, then runs its keyframes
// (each bone's tween), looping or once, at the animation's frame rate times the speed scale.
// Movement events (START, COMPLETE, LOOP_COMPLETE) and frame events are queued during an update
// and sent after it, to the native listener and to the connected Lua function. Game thread only.
#pragma once

#include "armature/ArmatureData.h"
#include "armature/ProcessBase.h"
#include "engine/base/Containers.h"
#include "engine/base/ScriptCallback.h"

#include <functional>
#include <string>
#include <vector>

namespace armature {

class Armature;

// The movement event kinds; frame events are sent as kind 3.
enum MovementEventType { START = 0, COMPLETE = 1, LOOP_COMPLETE = 2 };
constexpr int kFrameEvent = 3;

class ArmatureAnimation : public ProcessBase {
public:
    // Autoreleased; null without an armature.
    static ArmatureAnimation* create(Armature* armature);
    ArmatureAnimation() = default;
    ~ArmatureAnimation() override;
    bool init(Armature* armature);

    // Plays a movement. -1 takes the movement's own blend-in frames, tween length and loop flag;
    // easing other than kEasingPerFrame (-2) overrides every keyframe's.
    void play(const char* name, int durationTo = -1, int durationTween = -1, int loop = -1,
              int tweenEasing = kEasingPerFrame);
    void playWithIndex(int index, int durationTo = -1, int durationTween = -1, int loop = -1,
                       int tweenEasing = kEasingPerFrame);
    // Plays the movements one after another (each when the one before completes); loop: start
    // the list again after the last.
    void playWithNames(const std::vector<std::string>& names, int durationTo = -1, bool loop = true);
    void playWithIndexes(const std::vector<int>& indexes, int durationTo = -1, bool loop = true);
    // The same with an array of strings or numbers.
    void playWithArray(engine::Array* names, int durationTo = -1, bool loop = true);
    void playWithIndexArray(engine::Array* indexes, int durationTo = -1, bool loop = true);
    // Jumps to a frame of the current movement (no blending) and plays or holds it.
    void gotoAndPlay(int frameIndex);
    void gotoAndPause(int frameIndex);
    void pause() override;
    void resume() override;
    void stop() override;

    int getMovementCount() const;
    void update(float dt) override;
    // The name of the current movement, "" when none was played.
    std::string getCurrentMovementID() const;
    // Frames (at the frame rate) since the movement's keyframes started.
    float getCurrentPosition() const { return position_; }

    engine::Object* getUserObject() const { return userObject_; }
    void setUserObject(engine::Object* object) { userObject_ = object; }
    engine::Dictionary* getScriptObjectDict() const { return scriptObjectDict_; }
    void setScriptObjectDict(engine::Dictionary* dict) { scriptObjectDict_ = dict; }
    void setAnimationData(AnimationData* data);
    AnimationData* getAnimationData() const { return animationData_; }

    // The Lua function called with (armature, kind, movement name) for movement events and with
    // (armature, 3, movement name, event name, bone name, keyframe start, current frame) for
    // frame events. The animation owns the handle; a new one replaces it.
    void connectMovementEventSignal(int handler) { handler_.reset(handler); }
    void disconnectMovementEventSignal() { handler_.reset(); }
    // The same for native code.
    struct Event {
        int kind;
        std::string movement;
        std::string event; // frame events
        std::string bone;
        int originFrame = 0;
        int currentFrame = 0;
    };
    void setEventListener(std::function<void(const Event&)> listener) { listener_ = std::move(listener); }

    // The armature died: the animation plays nothing from now on.
    void armatureDestroyed() { armature_ = nullptr; playing_ = false; movement_ = nullptr; }
    // Called by the tweens.
    void queueFrameEvent(const std::string& bone, const std::string& event, int originFrame, int currentFrame);

private:
    void startMovement(MovementData* movement, int durationTo, int durationTween, int loop, int easing);
    void applyPose(float position, float blend, float previous);
    void sendEvents();
    void playNextInList();

    Armature* armature_ = nullptr; // not held: the armature holds its animation
    engine::RefPtr<AnimationData> animationData_;
    engine::RefPtr<MovementData> movement_;
    MovementDef easedCopy_; // the movement with an overriding easing applied
    bool useEasedCopy_ = false;
    int duration_ = 0;
    float rate_ = 1;       // movement frames per played frame (length / tween length)
    int blendFrames_ = 0;
    bool loop_ = false;
    float elapsed_ = 0;    // played frames since play(), blending included
    float position_ = 0;   // movement frame now
    float previous_ = -1;  // movement frame of the last update (events start after it)
    bool startPending_ = false;

    std::vector<int> list_; // movement indexes of playWithNames / playWithIndexes
    size_t listNext_ = 0;
    bool listLoop_ = false;
    int listDurationTo_ = -1;

    std::vector<Event> queued_;
    bool sending_ = false;
    engine::ScriptCallback handler_;
    std::function<void(const Event&)> listener_;
    engine::RefPtr<engine::Object> userObject_;
    engine::RefPtr<engine::Dictionary> scriptObjectDict_;
};

} // namespace armature
