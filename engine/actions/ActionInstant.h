// Instant actions: actions with no duration that do their one thing on their first step (or when
// a sequence, spawn or repeat reaches them). Each `create` returns an autoreleased action.
// Game thread only.
#pragma once

#include "engine/actions/Action.h"

namespace engine {

class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return true; }
    void step(float dt) override { update(1); }
};

} // namespace engine
