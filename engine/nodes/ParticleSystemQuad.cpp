// Drawing particles as quads.
#include "engine/nodes/ParticleSystemQuad.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>

namespace engine {

namespace {

// Turns the live particles of a system into textured quads on the CPU and sends them to GL in one
// indexed draw. draw() fills one entry of quads_ per particle, lets ensureBuffers() make or grow
// the two GL buffers, then uploads the used part and draws it. quads_ is sized by
// setTotalParticles() and must hold at least particleCount_ entries when draw() runs. A
// process-wide set holds the existing systems, so forgetAllGLObjects() can zero their buffer names
// after a context loss and the next draw makes new ones.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
unsigned drawCalls = 0;

// The set itself is not destroyed at exit, so a system deleted during static destruction can still
// take itself out of it.
std::set<ParticleSystemQuad*>& liveSystems()
{
    static std::set<ParticleSystemQuad*>* systems = new std::set<ParticleSystemQuad*>(); // lives for the process
    return *systems;
}

// Clamps, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. With 0 as the first
// argument of std::max, NaN loses the comparison and becomes 0.
GLubyte byteOf(float v)
{
    v = std::min(1.0f, std::max(0.0f, v));
    return static_cast<GLubyte>(v * 255.0f + 0.5f);
}

} // namespace

ParticleSystemQuad* ParticleSystemQuad::create(const char* plistFile)
{
    auto* system = new ParticleSystemQuad();
    if (!system->initWithFile(plistFile)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int count)
{
    auto* system = new ParticleSystemQuad();
    if (!system->initWithTotalParticles(count)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystemQuad::ParticleSystemQuad()
{
    liveSystems().insert(this);
}

ParticleSystemQuad::~ParticleSystemQuad()
{
    liveSystems().erase(this);
    releaseBuffers();
}

void ParticleSystemQuad::setTotalParticles(int count)
{
    ParticleSystem::setTotalParticles(count);
    // Sized from totalParticles_ as the base class left it, not from count. The GL buffers are not
    // touched here: they grow on the next draw and keep their size when the total falls.
    quads_.resize(static_cast<size_t>(totalParticles_));
}

unsigned ParticleSystemQuad::drawCallsSinceReset()
{
    return drawCalls;
}

void ParticleSystemQuad::resetDrawCalls()
{
    drawCalls = 0;
}

// Zeroes the names without deleting them: they belonged to the lost context, and in a new one the
// same numbers may name other buffers. The capacities go to 0 too, so that ensureBuffers()
// allocates and fills again.
void ParticleSystemQuad::forgetAllGLObjects()
{
    for (ParticleSystemQuad* system : liveSystems()) {
        system->vertexBuffer_ = system->indexBuffer_ = 0;
        system->indexQuads_ = system->vertexQuads_ = 0;
    }
}

void ParticleSystemQuad::releaseBuffers()
{
    if (vertexBuffer_)
        glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_)
        glDeleteBuffers(1, &indexBuffer_);
    vertexBuffer_ = indexBuffer_ = 0;
    indexQuads_ = vertexQuads_ = 0;
}

// Both capacities count quads and are compared separately, so a buffer is specified again only
// when the total has outgrown it.
void ParticleSystemQuad::ensureBuffers()
{
    size_t total = static_cast<size_t>(totalParticles_);
    if (!vertexBuffer_)
        glGenBuffers(1, &vertexBuffer_);
    if (vertexQuads_ < total) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        // Null data reserves the storage without filling it; the glBufferSubData in draw() can
        // only write into storage that exists.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(V3F_C4B_T2F_Quad)), nullptr,
                     GL_DYNAMIC_DRAW);
        vertexQuads_ = total;
    }
    if (!indexBuffer_)
        glGenBuffers(1, &indexBuffer_);
    if (indexQuads_ < total) {
        // The indices depend on the quad's number alone, so they are written once per growth and
        // any leading part of them draws that many quads. Quad 2 has base 8 and gets 8, 9, 10, 10,
        // 9, 11.
        std::vector<GLushort> indices(total * 6);
        for (size_t i = 0; i < total; ++i) {
            auto base = static_cast<GLushort>(i * 4);
            GLushort* p = &indices[i * 6];
            // tl, bl, tr and tr, bl, br
            p[0] = base, p[1] = static_cast<GLushort>(base + 1), p[2] = static_cast<GLushort>(base + 2);
            p[3] = static_cast<GLushort>(base + 2), p[4] = static_cast<GLushort>(base + 1),
            p[5] = static_cast<GLushort>(base + 3);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                     indices.data(), GL_STATIC_DRAW);
        indexQuads_ = total;
    }
}

void ParticleSystemQuad::draw()
{
    if (!texture_ || !texture_->getName() || particleCount_ == 0)
        return;
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionTextureColor);
    if (!program)
        return;
    // Quads that other nodes have batched must reach GL first, or they would be drawn over these
    // particles instead of under them.
    QuadBatcher::getInstance().flush();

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
        // With premultiplying, red 1 at alpha 0.5 is stored as 128 beside alpha 128; without it
        // red stays 255. Alpha itself is not scaled.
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
            // For rotation 90 and h 8, cr is about 0 and sr about -1, so the top left corner (-8,
            // 8) lands on (8, 8), a quarter turn clockwise.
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

    ensureBuffers();
    // ensureBuffers() binds nothing when no buffer has to grow, so both buffers are bound here in
    // any case.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // Only live particles are sent: 10 of 500 upload 10 quads and draw 60 indices.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(particleCount_ * sizeof(V3F_C4B_T2F_Quad)),
                    quads_.data());
    program->use();
    program->setUniformsForBuiltins();
    gl::blendFunc(blendFunc_.src, blendFunc_.dst);
    gl::bindTexture2D(texture_->getName());
    gl::enableVertexAttribs(kVertexAttribFlag_PosColorTex);
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    // While a vertex buffer is bound, the last argument is a byte offset into it, not an address;
    // the binding must stay in place through these three calls.
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, vertices)));
    // GL_TRUE makes the shader see bytes 0..255 as 0..1.
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, texCoords)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    engine::render::countDrawCall();
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(particleCount_ * 6), GL_UNSIGNED_SHORT, nullptr);
    // If these stayed bound, later code that passes client memory pointers would have them read as
    // buffer offsets.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++drawCalls;
}

} // namespace engine
