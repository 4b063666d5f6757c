/*
 * Tallies draw calls and quads in two pairs of counters: the counting functions add to the running
 * pair, and endFrame() copies it to the finished pair before zeroing it.
 */
#include "engine/render/RenderStats.h"

namespace engine::render {

namespace {
unsigned current = 0;
unsigned last = 0;
size_t currentQuads = 0;
size_t lastQuads = 0;
} // namespace

void countDrawCall()
{
    ++current;
}

unsigned drawCallsSoFar()
{
    return current;
}

void countQuads(size_t count)
{
    currentQuads += count;
}

void endFrame()
{
    last = current;
    current = 0;
    lastQuads = currentQuads;
    currentQuads = 0;
}

size_t lastFrameQuads()
{
    return lastQuads;
}

unsigned lastFrameDrawCalls()
{
    return last;
}

} // namespace engine::render
