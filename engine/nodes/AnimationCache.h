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

private:
    AnimationCache() = default;
    RetainedMap<Animation> animations_;
};

} // namespace engine
