// Action helpers: functions that re-initialise a kept action in place for its next run (new
// duration, new end values), creators from flat numbers, and frame access on an animation. They
// neither retain nor release the actions they are given; a null action is refused (false, or
// nothing). Game thread only.
#pragma once

#include "engine/base/Geometry.h"

namespace engine {
class Animation;
class BezierTo;
class Blink;
class DelayTime;
class FiniteTimeAction;
class MoveBy;
class MoveTo;
class ProgressTimer;
class ProgressTo;
class RotateBy;
class RotateTo;
class ScaleBy;
class ScaleTo;
class Sequence;
class SpriteFrame;
} // namespace engine
class XShake;

// The success flags are those of the action's own initialiser.
bool resetActionMoveTo(engine::MoveTo* action, float duration, const engine::Point& position);
bool resetActionMoveTo(engine::MoveTo* action, float duration, float x, float y);
bool resetActionMoveBy(engine::MoveBy* action, float duration, const engine::Point& delta);
bool resetActionMoveBy(engine::MoveBy* action, float duration, float dx, float dy);
// One scale for both axes.
bool resetActionScaleTo(engine::ScaleTo* action, float duration, float scale);
// Through the scale-to initialiser that the scale-by action inherits.
bool resetActionScaleBy(engine::ScaleBy* action, float duration, float scale);
bool resetActionShake(XShake* action, float duration, float strengthX, float strengthY);
bool resetActionProgressTo(engine::ProgressTo* action, float duration, float percentage);
bool resetActionBlink(engine::Blink* action, float duration, unsigned blinks);
bool resetActionRotateBy(engine::RotateBy* action, float duration, float angle);
bool resetActionRotateTo(engine::RotateTo* action, float duration, float angle);
bool resetActionSequence(engine::Sequence* action, engine::FiniteTimeAction* first, engine::FiniteTimeAction* second);
// Control point 1 (a, b), control point 2 (c, d), end position (e, f); the duration comes last.
void resetBezierTo(engine::BezierTo* action, float a, float b, float c, float d, float e, float f, float duration);
void resetDelayTime(engine::DelayTime* action, float duration);
// Sets a progress timer's percentage at once.
void resetProgressTimerPercentage(engine::ProgressTimer* timer, float percentage);

// Autoreleased actions, null when the duration is refused.
engine::MoveBy* createMoveBy(float duration, float dx, float dy);
engine::MoveTo* createMoveTo(float duration, float x, float y);
engine::BezierTo* createBezierTo(float a, float b, float c, float d, float e, float f, float duration);

// The sprite frame of frame `index` (0-based) of the animation; null for a null animation or an
// index outside its frames.
engine::SpriteFrame* getSpriteFrameFromAnimation(engine::Animation* animation, int index);
