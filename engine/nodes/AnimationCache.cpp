// The animation cache.
#include "engine/nodes/AnimationCache.h"

#include "engine/nodes/Animation.h"

namespace engine {

AnimationCache* AnimationCache::getInstance()
{
    static AnimationCache* cache = new AnimationCache(); // lives for the process
    return cache;
}

void AnimationCache::addAnimation(Animation* animation, const char* name)
{
    if (!animation || !name)
        return;
    animations_.insert(name, animation);
}

void AnimationCache::removeAnimationByName(const char* name)
{
    if (!name)
        return;
    animations_.erase(name);
}

Animation* AnimationCache::animationByName(const char* name) const
{
    if (!name)
        return nullptr;
    return animations_.find(name);
}

void AnimationCache::removeAllAnimations()
{
    animations_.clear();
}

} // namespace engine
