// The animation cache: animations by name. Game thread only.
#pragma once

#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Animation.h"

#include <map>
#include <string>

namespace engine {

class Animation;

class AnimationCache : public Object {
public:
    static AnimationCache* getInstance();
    static AnimationCache* sharedAnimationCache() { return getInstance(); }

    // The cache retains the animation; an earlier one under the name is released.
    void addAnimation(Animation* animation, const char* name);
    void removeAnimationByName(const char* name);
    // Null when absent; not retained for the caller.
    Animation* animationByName(const char* name) const;
    unsigned count() const { return static_cast<unsigned>(animations_.size()); }
    void removeAllAnimations();

    // Adds the animations of a property-list file: a dictionary whose "animations" dictionary maps
    // each name to {"delay": seconds per frame, "frames": [sprite-frame names]} (format 1, the
    // default) or to {"delayPerUnit", "loops", "restoreOriginalFrame", "frames": [{"spriteframe",
    // "delayUnits"}]} (format 2, named by "properties"/"format"); format 2 may list sprite sheets to
    // load first under "properties"/"spritesheets". Frames that no loaded sheet holds are skipped,
    // and an animation left without frames is not added, each with a log line. Returns the number of
    // animations added.
    unsigned addAnimationsWithFile(const char* plist);
    unsigned addAnimationsWithDictionary(Dictionary* dictionary);

private:
    AnimationCache() = default;
    RetainedMap<Animation> animations_;
};

} // namespace engine
