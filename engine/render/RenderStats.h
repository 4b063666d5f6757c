// Per-frame rendering counters. Every place that issues a GL draw call counts it here; the director
// closes a frame's count when the frame ends. Game thread only.
#pragma once

#include <cstddef>

namespace engine::render {

void countDrawCall();
// Quads drawn by the quad batcher (each flush counts what it uploads).
void countQuads(size_t count);
// The draw calls counted since the last endFrame().
unsigned drawCallsSoFar();
// Ends a frame: its count becomes lastFrameDrawCalls() and counting starts again from zero.
void endFrame();
unsigned lastFrameDrawCalls();
size_t lastFrameQuads();

} // namespace engine::render
