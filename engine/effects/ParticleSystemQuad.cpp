// Drawing particles as quads.
#include "engine/effects/ParticleSystemQuad.h"

#include "engine/render/QuadBatcher.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine {

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
unsigned drawCallsAtReset = 0;

GLubyte byteOf(float v)
{
    v = std::min(1.0f, std::max(0.0f, v));
    return static_cast<GLubyte>(v * 255.0f + 0.5f);
}

} // namespace

ParticleSystemQuad* ParticleSystemQuad::create(const char* plistFile)
{
    return createWith<ParticleSystemQuad>([&](ParticleSystemQuad* system) { return system->initWithFile(plistFile); });
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int count)
{
    return createWith<ParticleSystemQuad>([&](ParticleSystemQuad* system) {
        return system->initWithTotalParticles(count);
    });
}

ParticleSystemQuad::ParticleSystemQuad() = default;

ParticleSystemQuad::~ParticleSystemQuad() = default;

void ParticleSystemQuad::setTotalParticles(int count)
{
    ParticleSystem::setTotalParticles(count);
    quads_.resize(static_cast<size_t>(totalParticles_));
}

unsigned ParticleSystemQuad::drawCallsSinceReset()
{
    return QuadBatcher::getInstance().drawCallsSinceReset() - drawCallsAtReset;
}

void ParticleSystemQuad::resetDrawCalls()
{
    drawCallsAtReset = QuadBatcher::getInstance().drawCallsSinceReset();
}

void ParticleSystemQuad::draw()
{
    if (!texture_ || !texture_->getName() || particleCount_ == 0)
        return;
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionTextureColor);
    if (!program)
        return;

    // Free particles are where they were born in the world; the quads are in this node's space.
    AffineTransform worldToNode = positionType_ == kPositionTypeFree ? worldToNodeTransform() : AffineTransform();
    // Colours are premultiplied when the blend function expects it (source factor ONE).
    bool premultiply = blendFunc_.src == GL_ONE;
    float maxS = texture_->getMaxS(), maxT = texture_->getMaxT();
    for (unsigned i = 0; i < particleCount_; ++i) {
        const Particle& p = particles_[i];
        Point at;
        if (positionType_ == kPositionTypeFree)
            at = worldToNode.apply(p.startPos + p.pos);
        else if (positionType_ == kPositionTypeRelative)
            at = p.pos + p.startPos - position_;
        else
            at = p.pos;

        V3F_C4B_T2F_Quad& q = quads_[i];
        float a = std::min(1.0f, std::max(0.0f, p.color.a));
        float k = premultiply ? a : 1.0f;
        Color4B c(byteOf(p.color.r * k), byteOf(p.color.g * k), byteOf(p.color.b * k), byteOf(a));
        q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = c;
        q.tl.texCoords = {0, 0};
        q.bl.texCoords = {0, maxT};
        q.tr.texCoords = {maxS, 0};
        q.br.texCoords = {maxS, maxT};

        float h = p.size / 2;
        if (p.rotation != 0) {
            // Clockwise, as node rotations turn.
            float r = -p.rotation * kDegreesToRadians;
            float cr = std::cos(r), sr = std::sin(r);
            auto corner = [&](float x, float y) { return Vertex3F{at.x + x * cr - y * sr, at.y + x * sr + y * cr, 0}; };
            q.tl.vertices = corner(-h, h);
            q.bl.vertices = corner(-h, -h);
            q.tr.vertices = corner(h, h);
            q.br.vertices = corner(h, -h);
        } else {
            q.tl.vertices = {at.x - h, at.y + h, 0};
            q.bl.vertices = {at.x - h, at.y - h, 0};
            q.tr.vertices = {at.x + h, at.y + h, 0};
            q.br.vertices = {at.x + h, at.y - h, 0};
        }
    }

    // Through the quad batcher: systems and sprites of one texture and blend draw together.
    QuadBatcher::getInstance().queueQuads(quads_.data(), particleCount_, texture_->getName(), program, blendFunc_);
}

} // namespace engine
