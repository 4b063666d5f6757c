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
    animation->retain();
    auto it = animations_.find(name);
    if (it != animations_.end()) {
        it->second->release();
        it->second = animation;
    } else {
        animations_[name] = animation;
    }
}

void AnimationCache::removeAnimationByName(const char* name)
{
    if (!name)
        return;
    auto it = animations_.find(name);
    if (it == animations_.end())
        return;
    it->second->release();
    animations_.erase(it);
}

Animation* AnimationCache::animationByName(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = animations_.find(name);
    return it == animations_.end() ? nullptr : it->second;
}

void AnimationCache::removeAllAnimations()
{
    for (auto& pair : animations_)
        pair.second->release();
    animations_.clear();
}

} // namespace engine
