// The particle system that draws every particle as a textured, coloured square of its size, turned
// by its rotation: its quads are made again every frame and queued to the quad batcher, so all
// particles of one system (and neighbouring systems or sprites of its texture and blend) draw in
// one call; in a frame where points can show exactly those squares, as one point each instead. Game thread with a current context.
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

    // Whether the system may draw its particles as points of one vertex each (on by default). It
    // does so in a frame where every particle is unrotated, at least a pixel wide, within the
    // graphics library's point sizes and inside the viewport, and the transform to the window
    // keeps squares upright: then each point covers the pixels of its quad and shows the texture
    // as it does. Otherwise, and with this off, particles are quads through the quad batcher.
    void setPointSprites(bool allowed) { pointSprites_ = allowed; }
    bool getPointSprites() const { return pointSprites_; }
    // Whether the last draw was of points (for tests and benchmarks).
    bool drewPoints() const { return drewPoints_; }

private:
    // Draws the particles as points when they may be (see setPointSprites).
    bool drawAsPoints(const AffineTransform& worldToNode, float maxS, float maxT);
    Point placeOf(const Particle& p, const AffineTransform& worldToNode) const;
    Color4B colourOf(const Particle& p) const;

    std::vector<V3F_C4B_T2F_Quad> quads_; // in the node's space, made again every frame
    std::vector<V3F_C4B_T2F> points_;     // in eye space, made again every frame
    bool pointSprites_ = true;
    bool drewPoints_ = false;
};

} // namespace engine
