// Drawing particles as quads, or as points where every particle's point is its quad.
#include "engine/effects/ParticleSystemQuad.h"

#include "engine/render/GLStateCache.h"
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

// How the driver treats a point that reaches past the viewport's edge. The graphics library draws
// the part inside when the point's centre is inside; a centre outside clips the point away, though
// drivers with a guard band (Mesa's among them) draw its part inside too. Some drivers drop a point
// whose square crosses the edge at all.
struct EdgePoints {
    bool crossing = false;      // a point whose centre is inside draws its part inside
    bool centreOutside = false; // so does a point whose centre is outside
};

// Draws two points at the edges of a small framebuffer of its own and reads back what came of
// them. Once per process; the state it changes is put back.
EdgePoints probeEdgePoints(ShaderProgram* program)
{
    constexpr int kSide = 16;
    EdgePoints result;
    GLint framebuffer = 0, viewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), stencil = glIsEnabled(GL_STENCIL_TEST),
                    depth = glIsEnabled(GL_DEPTH_TEST);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);

    GLuint target = 0, white = 0, fbo = 0;
    const GLubyte texel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    gl::bindTexture2D(white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glGenTextures(1, &target);
    gl::bindTexture2D(target);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glViewport(0, 0, kSide, kSide);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // One point 6 pixels wide centred 1 pixel inside the left edge, one centred 1 pixel past
        // the right edge, in pixels through an orthographic projection of the framebuffer.
        const V3F_C4B_T2F points[2] = {
            {{1, 8, 0}, {255, 255, 255, 255}, {6, 0}},
            {{kSide + 1.0f, 8, 0}, {255, 255, 255, 255}, {6, 0}},
        };
        const Mat4 projection = Mat4::ortho(0, kSide, 0, kSide, -1, 1);
        program->use();
        program->setUniformLocationWithMatrix4fv(program->getUniformLocationForName("u_MVPMatrix"), projection.m, 1);
        program->setUniformLocationWith2f(program->getUniformLocationForName("u_texExtent"), 1, 1);
        gl::blendFunc(GL_ONE, GL_ZERO);
        gl::bindTexture2D(white);
        gl::enableVertexAttribs(kVertexAttribFlag_PosColorTex);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const GLsizei stride = sizeof(V3F_C4B_T2F);
        glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride, &points[0].vertices);
        glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &points[0].colors);
        glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride, &points[0].texCoords);
        glDrawArrays(GL_POINTS, 0, 2);
        GLubyte pixels[kSide * kSide * 4];
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        auto lit = [&](int x, int y) { return pixels[(y * kSide + x) * 4] == 255; };
        // Left: columns 0 to 3 of the rows 5 to 10; right: columns 14 and 15.
        result.crossing = lit(0, 8) && lit(3, 5) && lit(3, 10) && !lit(4, 8) && !lit(0, 4) && !lit(0, 11);
        result.centreOutside = result.crossing && lit(15, 8) && lit(14, 5) && !lit(13, 8) && !lit(15, 4);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glDeleteFramebuffers(1, &fbo);
    gl::bindTexture2D(0);
    gl::deleteTexture(target);
    gl::deleteTexture(white);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    (scissor ? glEnable : glDisable)(GL_SCISSOR_TEST);
    (stencil ? glEnable : glDisable)(GL_STENCIL_TEST);
    (depth ? glEnable : glDisable)(GL_DEPTH_TEST);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    gl::blendResetToCache();
    return result;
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

// Where a particle is drawn in this node's space: free particles are where they were born in the
// world.
Point ParticleSystemQuad::placeOf(const Particle& p, const AffineTransform& worldToNode) const
{
    if (positionType_ == kPositionTypeFree)
        return worldToNode.apply(p.startPos + p.pos);
    if (positionType_ == kPositionTypeRelative)
        return p.pos + p.startPos - position_;
    return p.pos;
}

// Colours are premultiplied when the blend function expects it (source factor ONE).
Color4B ParticleSystemQuad::colourOf(const Particle& p) const
{
    float a = std::min(1.0f, std::max(0.0f, p.color.a));
    float k = blendFunc_.src == GL_ONE ? a : 1.0f;
    return Color4B(byteOf(p.color.r * k), byteOf(p.color.g * k), byteOf(p.color.b * k), byteOf(a));
}

void ParticleSystemQuad::draw()
{
    drewPoints_ = false;
    if (!texture_ || !texture_->getName() || particleCount_ == 0)
        return;
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionTextureColor);
    if (!program)
        return;

    AffineTransform worldToNode = positionType_ == kPositionTypeFree ? worldToNodeTransform() : AffineTransform();
    float maxS = texture_->getMaxS(), maxT = texture_->getMaxT();
    drewPoints_ = pointSprites_ && drawAsPoints(worldToNode, maxS, maxT);
    if (drewPoints_)
        return;
    for (unsigned i = 0; i < particleCount_; ++i) {
        const Particle& p = particles_[i];
        const Point at = placeOf(p, worldToNode);
        V3F_C4B_T2F_Quad& q = quads_[i];
        q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = colourOf(p);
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

bool ParticleSystemQuad::drawAsPoints(const AffineTransform& worldToNode, float maxS, float maxT)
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
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PointSpriteTextureColor);
    if (!program)
        return false;
    static const EdgePoints edges = probeEdgePoints(program);
    const bool everyEdge = edges.crossing && edges.centreOutside;
    const Mat4& mv = MatrixStack::modelView().top();
    const float width = static_cast<float>(viewport[2]), height = static_cast<float>(viewport[3]);
    points_.resize(particleCount_);
    for (unsigned i = 0; i < particleCount_; ++i) {
        const Particle& particle = particles_[i];
        if (particle.rotation != 0)
            return false;
        const Point at = placeOf(particle, worldToNode);
        const float cx = at.x, cy = at.y;
        const float side = particle.size * toPixelsX;
        // Below a pixel a point still draws one, and the quad maybe none.
        if (!(side >= 1) || side > maxPointSize)
            return false;
        // A point that reaches past the viewport's edge draws as its quad only where the driver
        // draws such points (edges); one wholly outside draws nothing either way.
        const float wx = (e[0] * cx + e[4] * cy + e[12]) / e[15], wy = (e[1] * cx + e[5] * cy + e[13]) / e[15];
        const float px = (wx + 1) * width / 2, py = (wy + 1) * height / 2;
        const float h = side / 2;
        if (!everyEdge && (px - h < 0 || px + h > width || py - h < 0 || py + h > height)) {
            const bool outside = px + h <= 0 || px - h >= width || py + h <= 0 || py - h >= height;
            const bool centreInside = px >= 0 && px <= width && py >= 0 && py <= height;
            if (!outside && !(centreInside ? edges.crossing : edges.centreOutside))
                return false;
        }
        V3F_C4B_T2F& p = points_[i];
        p.vertices = {cx, cy, 0};
        transformVertex(mv, p.vertices);
        p.colors = colourOf(particle);
        p.texCoords = {side, 0};
    }
    QuadBatcher::getInstance().drawPoints(points_.data(), particleCount_, texture_->getName(), program, blendFunc_,
                                          Tex2F{maxS, maxT});
    return true;
}

} // namespace engine
