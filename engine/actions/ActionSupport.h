// Helpers for writing actions (not for their users).
#pragma once

namespace engine {

// Creates T, runs `init` on it and autoreleases it; null (and nothing left allocated) on failure.
template <typename T, typename Init>
T* createWith(Init init)
{
    T* action = new T();
    if (!init(action)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

template <typename T>
T* autoreleased(T* action)
{
    action->autorelease();
    return action;
}

// Exact at both ends: lerp(a, b, 0) == a and lerp(a, b, 1) == b.
inline float lerp(float a, float b, float t)
{
    return a * (1 - t) + b * t;
}

} // namespace engine
