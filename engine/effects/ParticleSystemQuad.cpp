// Drawing particles as quads, or as points where every particle's point is its quad.
#include "engine/effects/ParticleSystemQuad.h"

#include "engine/render/Matrix.h"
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

void transformVertex(const Mat4& m, Vertex3F& v)
{
    float x = v.x, y = v.y, z = v.z;
    float w = m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15];
    float inv = w != 0 && w != 1 ? 1.0f / w : 1.0f;
    v.x = (m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12]) * inv;
    v.y = (m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13]) * inv;
    v.z = (m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]) * inv;
}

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
    drewPoints_ = false;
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

    drewPoints_ = pointSprites_ && drawAsPoints(maxS, maxT);
    if (drewPoints_)
        return;
    // Through the quad batcher: systems and sprites of one texture and blend draw together.
    QuadBatcher::getInstance().queueQuads(quads_.data(), particleCount_, texture_->getName(), program, blendFunc_);
}

bool ParticleSystemQuad::drawAsPoints(float maxS, float maxT)
{
    // A point is the quad's square only where the whole transform to the window keeps squares
    // upright and unflipped: no rotation or skew, one scale for x and y, the same w everywhere.
    const Mat4 m = MatrixStack::projection().top() * MatrixStack::modelView().top();
    const float* e = m.m;
    if (e[1] != 0 || e[4] != 0 || e[3] != 0 || e[7] != 0 || !(e[15] > 0))
        return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float toPixelsX = e[0] / e[15] * static_cast<float>(viewport[2]) / 2;
    const float toPixelsY = e[5] / e[15] * static_cast<float>(viewport[3]) / 2;
    if (!(toPixelsX > 0) || !(toPixelsY > 0) || std::fabs(toPixelsX - toPixelsY) > toPixelsX * 1e-6f)
        return false;
    static const float maxPointSize = [] {
        GLfloat range[2] = {1, 1};
        glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
        return range[1];
    }();
    const Mat4& mv = MatrixStack::modelView().top();
    const float width = static_cast<float>(viewport[2]), height = static_cast<float>(viewport[3]);
    points_.resize(particleCount_);
    for (unsigned i = 0; i < particleCount_; ++i) {
        const V3F_C4B_T2F_Quad& q = quads_[i];
        if (particles_[i].rotation != 0)
            return false;
        // The quad's centre and side, as its corners were made.
        const float cx = (q.tl.vertices.x + q.tr.vertices.x) / 2, cy = (q.tl.vertices.y + q.bl.vertices.y) / 2;
        const float side = (q.tr.vertices.x - q.tl.vertices.x) * toPixelsX;
        // Below a pixel a point still draws one, and the quad maybe none. Points that reach past
        // the viewport's edge are left to quads: some drivers drop such a point whole.
        if (!(side >= 1) || side > maxPointSize)
            return false;
        const float wx = (e[0] * cx + e[4] * cy + e[12]) / e[15], wy = (e[1] * cx + e[5] * cy + e[13]) / e[15];
        const float px = (wx + 1) * width / 2, py = (wy + 1) * height / 2;
        if (px - side / 2 < 0 || px + side / 2 > width || py - side / 2 < 0 || py + side / 2 > height)
            return false;
        V3F_C4B_T2F& p = points_[i];
        p.vertices = {cx, cy, 0};
        transformVertex(mv, p.vertices);
        p.colors = q.tl.colors;
        p.texCoords = {side, 0};
    }
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PointSpriteTextureColor);
    if (!program)
        return false;
    QuadBatcher::getInstance().drawPoints(points_.data(), particleCount_, texture_->getName(), program, blendFunc_,
                                          Tex2F{maxS, maxT});
    return true;
}

} // namespace engine
