// Playback of movements on an armature's bones.
#include "armature/ArmatureAnimation.h"

#include "armature/Armature.h"
#include "armature/Bone.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>

namespace armature {

using engine::ScriptArg;

ArmatureAnimation* ArmatureAnimation::create(Armature* armature)
{
    return engine::createWith<ArmatureAnimation>([&](ArmatureAnimation* animation) {
        return animation->init(armature);
    });
}

// armature_ is null here when the armature died first, and then there is no list left to leave.
ArmatureAnimation::~ArmatureAnimation()
{
    if (armature_)
        armature_->removeAnimationUser(this);
}

bool ArmatureAnimation::init(Armature* armature)
{
    if (armature_ || !armature)
        return false;
    armature_ = armature;
    armature->addAnimationUser(this);
    return true;
}

namespace {
// A frame number as an int, whatever the float (NaN and infinities included).
int frameIndexOf(float position)
{
    // Written as a negated test so that NaN, which fails this comparison, ends up here with the
    // negative numbers. The cap below comes before the cast, because a float too large for an int
    // has no defined conversion.
    if (!(position >= 0))
        return 0;
    return position > static_cast<float>(kMaxFrameCount) ? kMaxFrameCount : static_cast<int>(position);
}
} // namespace

void ArmatureAnimation::setAnimationData(AnimationData* data)
{
    animationData_ = data;
}

int ArmatureAnimation::getMovementCount() const
{
    return animationData_ ? animationData_->getMovementCount() : 0;
}

std::string ArmatureAnimation::getCurrentMovementID() const
{
    return movement_ ? movement_->getName() : std::string();
}

// An unknown name changes nothing: the current movement and a running list go on. A known one ends
// the list.
void ArmatureAnimation::play(const char* name, int durationTo, int durationTween, int loop, int tweenEasing)
{
    if (!armature_)
        return;
    MovementData* movement = animationData_ && name ? animationData_->getMovement(name) : nullptr;
    if (!movement) {
        engine::log(1, "armature: no movement named %s in %s", name ? name : "(null)",
                    animationData_ ? animationData_->getName().c_str() : "(no animation data)");
        return;
    }
    list_.clear();
    startMovement(movement, durationTo, durationTween, loop, tweenEasing);
}

void ArmatureAnimation::playWithIndex(int index, int durationTo, int durationTween, int loop, int tweenEasing)
{
    if (!armature_)
        return;
    MovementData* movement = animationData_ ? animationData_->getMovementAt(index) : nullptr;
    if (!movement) {
        engine::log(1, "armature: no movement at index %d", index);
        return;
    }
    list_.clear();
    startMovement(movement, durationTo, durationTween, loop, tweenEasing);
}

// Unknown names are logged and left out, and the others still play. A name's place in
// getMovementNames is used as the index for getMovementAt, so both must keep the same order.
void ArmatureAnimation::playWithNames(const std::vector<std::string>& names, int durationTo, bool loop)
{
    std::vector<int> indexes;
    std::vector<std::string> all = animationData_ ? animationData_->getMovementNames() : std::vector<std::string>();
    for (const std::string& name : names) {
        auto it = std::find(all.begin(), all.end(), name);
        if (it == all.end())
            engine::log(1, "armature: no movement named %s", name.c_str());
        else
            indexes.push_back(static_cast<int>(it - all.begin()));
    }
    playWithIndexes(indexes, durationTo, loop);
}

void ArmatureAnimation::playWithIndexes(const std::vector<int>& indexes, int durationTo, bool loop)
{
    list_.clear();
    if (!armature_)
        return;
    for (int index : indexes)
        if (index >= 0 && index < getMovementCount())
            list_.push_back(index);
    if (list_.empty())
        return;
    listNext_ = 0;
    listLoop_ = loop;
    listDurationTo_ = durationTo;
    playNextInList();
}

void ArmatureAnimation::playWithArray(engine::Array* names, int durationTo, bool loop)
{
    std::vector<std::string> list;
    if (names)
        for (engine::Object* o : names->data())
            if (auto* s = dynamic_cast<engine::String*>(o))
                list.push_back(s->str());
    playWithNames(list, durationTo, loop);
}

void ArmatureAnimation::playWithIndexArray(engine::Array* indexes, int durationTo, bool loop)
{
    std::vector<int> list;
    if (indexes)
        for (engine::Object* o : indexes->data())
            if (auto* s = dynamic_cast<engine::String*>(o))
                list.push_back(s->intValue());
    playWithIndexes(list, durationTo, loop);
}

void ArmatureAnimation::playNextInList()
{
    // listNext_ is the entry to play next: with two entries it is 2 after the second has started,
    // and a looping list then goes back to 0.
    if (listNext_ >= list_.size()) {
        if (!listLoop_ || list_.empty())
            return;
        listNext_ = 0;
    }
    MovementData* movement = animationData_->getMovementAt(list_[listNext_++]);
    // Movements of a list play once each; the list itself loops.
    startMovement(movement, listDurationTo_, -1, 0, kEasingPerFrame);
}

void ArmatureAnimation::startMovement(MovementData* movement, int durationTo, int durationTween, int loop, int easing)
{
    const MovementDef& def = movement->def();
    movement_ = movement;
    useEasedCopy_ = easing != kEasingPerFrame && easing >= kEasingNone && easing < kEasingCount;
    if (useEasedCopy_) {
        // The override goes into a copy so that later plays still find the movement's own easings.
        // The bones' tweens are given pointers into this copy, so each has to be started again
        // below whenever it is refilled.
        easedCopy_ = def;
        for (MovementBoneDef& bone : easedCopy_.bones)
            for (FrameDef& frame : bone.frames)
                frame.easing = easing;
    }
    const MovementDef& used = useEasedCopy_ ? easedCopy_ : def;
    duration_ = def.duration;
    blendFrames_ = durationTo >= 0 ? durationTo : def.durationTo;
    int tween = durationTween > 0 ? durationTween : def.durationTween;
    // A movement of 20 frames with a tween length of 40 gets the rate 0.5 and so takes twice as
    // long. Without a positive length on both sides the rate stays 1, which also keeps later
    // divisions by rate_ away from zero.
    rate_ = tween > 0 && duration_ > 0 ? static_cast<float>(duration_) / static_cast<float>(tween) : 1;
    loop_ = loop >= 0 ? loop != 0 : def.loop;
    elapsed_ = 0;
    position_ = 0;
    previous_ = -1;
    playing_ = true;
    paused_ = false;
    complete_ = false;
    currentFrameIndex_ = 0;
    startPending_ = true;
    for (Bone* bone : armature_->boneList()) {
        if (bone->getIgnoreMovementBoneData()) {
            bone->getTween()->start(nullptr); // holds no keyframes it could outlive
            continue;
        }
        const MovementBoneDef* frames = nullptr;
        for (const MovementBoneDef& b : used.bones)
            if (b.name == bone->getName()) {
                frames = &b;
                break;
            }
        bone->getTween()->start(frames);
    }
    if (blendFrames_ <= 0) // no blending: the first pose shows at once
        applyPose(0, 1, -1), previous_ = -1;
}

// While a movement blends in, the tweens get no animation to report to, so frame events are raised
// only at full blend.
void ArmatureAnimation::applyPose(float position, float blend, float previous)
{
    if (!armature_)
        return;
    for (Bone* bone : armature_->boneList())
        if (!bone->getIgnoreMovementBoneData())
            bone->getTween()->apply(position, blend, previous, *bone, blend >= 1 ? this : nullptr);
}

void ArmatureAnimation::gotoAndPlay(int frameIndex)
{
    if (!movement_ || !armature_) {
        engine::log(1, "armature: gotoAndPlay without a movement");
        return;
    }
    float frame = static_cast<float>(std::max(0, std::min(frameIndex, duration_)));
    blendFrames_ = 0;
    // Turned back into played frames so that update continues from here: at rate 0.5 frame 10
    // gives 20, and 20 * 0.5 is 10 again. This needs blendFrames_ to be 0.
    elapsed_ = frame / rate_;
    position_ = frame;
    // One frame back, so that the events of the target frame itself are raised by the jump.
    previous_ = frame - 1;
    playing_ = true;
    paused_ = false;
    complete_ = false;
    currentFrameIndex_ = frameIndexOf(frame);
    applyPose(position_, 1, previous_);
    previous_ = position_;
    sendEvents();
}

void ArmatureAnimation::gotoAndPause(int frameIndex)
{
    gotoAndPlay(frameIndex);
    // Set last, because gotoAndPlay clears it. Events of the frame are sent before the pause takes
    // hold.
    paused_ = true;
}

void ArmatureAnimation::pause()
{
    ProcessBase::pause();
}

void ArmatureAnimation::resume()
{
    ProcessBase::resume();
}

void ArmatureAnimation::stop()
{
    ProcessBase::stop();
    // Otherwise a COMPLETE handler that calls stop would be followed by the next movement of the
    // list.
    list_.clear();
}

void ArmatureAnimation::update(float dt)
{
    if (!playing_ || paused_ || !movement_ || !animationData_ || !armature_)
        return;
    if (startPending_) {
        startPending_ = false;
        queued_.push_back(Event{START, movement_->getName(), {}, {}, 0, 0});
    }
    elapsed_ += dt * animationData_->getFrameRate() * speedScale_;
    if (elapsed_ < static_cast<float>(blendFrames_)) {
        // Holds the movement at frame 0 while the weight grows: 4 of 10 blend-in frames played
        // give 0.4.
        applyPose(0, elapsed_ / static_cast<float>(blendFrames_), -1);
        sendEvents();
        return;
    }
    // With 10 blend-in frames, a rate of 0.5 and 16 played frames, the keyframes stand at (16 -
    // 10) * 0.5 = 3.
    float position = (elapsed_ - static_cast<float>(blendFrames_)) * rate_;
    float duration = static_cast<float>(duration_);
    bool finished = false;
    if (position >= duration - 1e-4f) { // frames of 1/60 s add up to a hair below whole frames
        // A movement without length cannot go round: it completes even when loop_ is set, and the
        // division in fmod is never by zero.
        if (loop_ && duration_ > 0) {
            // Keyframe events up to the end of this round, then from the start of the next.
            applyPose(duration, 1, previous_);
            previous_ = -1;
            position = std::fmod(position, duration);
            elapsed_ = static_cast<float>(blendFrames_) + position / rate_;
            // Queued here so that it is sent after the keyframe events of the old round and before
            // those of the new one.
            queued_.push_back(Event{LOOP_COMPLETE, movement_->getName(), {}, {}, 0, 0});
        } else {
            position = duration;
            finished = true;
        }
    }
    position_ = position;
    currentFrameIndex_ = frameIndexOf(position);
    applyPose(position, 1, previous_);
    previous_ = position;
    if (finished) {
        // The state is final before the event goes out, so that a COMPLETE handler can start
        // another movement without having it switched off afterwards.
        playing_ = false;
        complete_ = true;
        queued_.push_back(Event{COMPLETE, movement_->getName(), {}, {}, 0, 0});
    }
    sendEvents();
    if (finished && !list_.empty())
        playNextInList();
}

// Only queued, because this is called while applyPose walks the armature's bones and a handler
// could change that list.
void ArmatureAnimation::queueFrameEvent(const std::string& bone, const std::string& event, int originFrame,
                                        int currentFrame)
{
    Event e{kFrameEvent, movement_ ? movement_->getName() : std::string(), event, bone, originFrame, currentFrame};
    queued_.push_back(std::move(e));
}

void ArmatureAnimation::sendEvents()
{
    // A handler that causes more events gets here again; they stay queued until the next call that
    // is not nested, so the order is kept.
    if (sending_ || queued_.empty())
        return;
    // A handler may play another movement or remove the armature: hold both for the calls.
    engine::RefPtr<engine::Object> holdSelf(this);
    engine::RefPtr<engine::Object> holdArmature(armature_); // may be null
    sending_ = true;
    std::vector<Event> events;
    events.swap(queued_);
    for (const Event& e : events) {
        if (listener_)
            listener_(e);
        if (!handler_)
            continue;
        ScriptArg armature = ScriptArg::object(armature_, "Armature");
        if (e.kind == kFrameEvent)
            handler_.call({armature, e.kind, e.movement.c_str(), e.event.c_str(), e.bone.c_str(), e.originFrame,
                           e.currentFrame});
        else
            handler_.call({armature, e.kind, e.movement.c_str()});
    }
    sending_ = false;
}

} // namespace armature
