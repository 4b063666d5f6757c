// The particle system that draws every particle as a textured, coloured square of its size, turned
// by its rotation: all particles of one system in one draw call from one vertex buffer, which is
// filled again every frame. Game thread with a current context.
#pragma once

#include "engine/nodes/ParticleSystem.h"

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

    // The draw calls that particle systems made since the last reset (for tests and benchmarks).
    static unsigned drawCallsSinceReset();
    static void resetDrawCalls();
    // After the context was lost: every system makes its buffers again on its next draw.
    static void forgetAllGLObjects();

private:
    void ensureBuffers();
    void releaseBuffers();

    std::vector<V3F_C4B_T2F_Quad> quads_;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    size_t indexQuads_ = 0;
    size_t vertexQuads_ = 0;
};

} // namespace engine
