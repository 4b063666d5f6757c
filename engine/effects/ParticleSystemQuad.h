// The particle system that draws every particle as a textured, coloured square of its size, turned
// by its rotation: its quads are made again every frame and queued to the quad batcher, so all
// particles of one system (and neighbouring systems or sprites of its texture and blend) draw in
// one call. Game thread with a current context.
#pragma once

#include "engine/effects/ParticleSystem.h"

#include <GLES2/gl2.h>

#include <vector>

namespace engine {

class ParticleSystemQuad : public ParticleSystem {
public:
    // Return autoreleased systems: read from a description file (null, with a log line, when it
    // cannot be read), or empty with room for `count` particles.
    static ParticleSystemQuad* create(const char* plistFile);
    static ParticleSystemQuad* createWithTotalParticles(int count);
    ParticleSystemQuad();
    ~ParticleSystemQuad() override;

    void setTotalParticles(int count) override;
    void draw() override;

    // The draw calls of the quad batcher, through which particle systems draw, since the last
    // reset (for tests and benchmarks).
    static unsigned drawCallsSinceReset();
    static void resetDrawCalls();

private:
    std::vector<V3F_C4B_T2F_Quad> quads_; // in the node's space, made again every frame
};

} // namespace engine
