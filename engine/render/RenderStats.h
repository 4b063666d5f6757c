// Per-frame rendering counters. Every place that issues a GL draw call counts it here; the director
// closes a frame's count when the frame ends. Game thread only.
#pragma once

namespace engine::render {

void countDrawCall();
// The draw calls counted since the last endFrame().
unsigned drawCallsSoFar();
// Ends a frame: its count becomes lastFrameDrawCalls() and counting starts again from zero.
void endFrame();
unsigned lastFrameDrawCalls();

} // namespace engine::render
