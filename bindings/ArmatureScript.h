// Script forms of armature calls that take what Lua can build: movement indexes as an array of
// numbers (strings or numbers converted by the array) instead of a native vector.
#pragma once

#include "armature/ArmatureAnimation.h"
#include "engine/base/Containers.h"

inline void armaturePlayWithIndexes(armature::ArmatureAnimation* self, engine::Array* indexes, int durationTo, bool loop)
{
    self->playWithIndexArray(indexes, durationTo, loop);
}
