/*
 * Counts the draw calls of the running frame; endFrame saves that count for lastFrameDrawCalls and
 * restarts it.
 */
#include "engine/render/RenderStats.h"

namespace engine::render {

namespace {
unsigned current = 0;
unsigned last = 0;
} // namespace

void countDrawCall()
{
    ++current;
}

unsigned drawCallsSoFar()
{
    return current;
}

void endFrame()
{
    last = current;
    current = 0;
}

unsigned lastFrameDrawCalls()
{
    return last;
}

} // namespace engine::render
