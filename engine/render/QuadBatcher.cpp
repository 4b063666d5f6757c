// Quad batching.
#include "engine/render/QuadBatcher.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/Matrix.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShaderProgram.h"

#include <cstddef>

namespace engine {

namespace {

// One GL index buffer holds at most 65536 vertices of unsigned short indices.
constexpr size_t kMaxQuadsPerDraw = 16384;

inline void transformVertex(const Mat4& m, Vertex3F& v)
{
    float x = v.x, y = v.y, z = v.z;
    float w = m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15];
    float inv = w != 0 && w != 1 ? 1.0f / w : 1.0f;
    v.x = (m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12]) * inv;
    v.y = (m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13]) * inv;
    v.z = (m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]) * inv;
}

} // namespace

QuadBatcher& QuadBatcher::getInstance()
{
    static QuadBatcher* batcher = new QuadBatcher(); // lives for the process
    return *batcher;
}

void QuadBatcher::begin()
{
    ++depth_;
}

void QuadBatcher::end()
{
    if (depth_ > 0 && --depth_ == 0)
        flush();
}

void QuadBatcher::addQuad(const V3F_C4B_T2F_Quad& quad, GLuint texture, ShaderProgram* program,
                          const BlendFunc& blend)
{
    V3F_C4B_T2F_Quad q = quad;
    const Mat4& mv = MatrixStack::modelView().top();
    transformVertex(mv, q.tl.vertices);
    transformVertex(mv, q.bl.vertices);
    transformVertex(mv, q.tr.vertices);
    transformVertex(mv, q.br.vertices);
    addTransformedQuads(&q, 1, texture, program, blend);
}

void QuadBatcher::addTransformedQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture,
                                      ShaderProgram* program, const BlendFunc& blend)
{
    if (!quads_.empty() && (texture != texture_ || program != program_ || !(blend == blend_)))
        flush();
    texture_ = texture;
    program_ = program;
    blend_ = blend;
    quads_.insert(quads_.end(), quads, quads + count);
    if (depth_ == 0 || quads_.size() >= kMaxQuadsPerDraw)
        flush();
}

void QuadBatcher::queueQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture, ShaderProgram* program,
                             const BlendFunc& blend)
{
    if (count == 0)
        return;
    if (!quads_.empty() && (texture != texture_ || program != program_ || !(blend == blend_)))
        flush();
    texture_ = texture;
    program_ = program;
    blend_ = blend;
    const Mat4& mv = MatrixStack::modelView().top();
    for (size_t i = 0; i < count; ++i) {
        if (quads_.size() >= kMaxQuadsPerDraw)
            flush();
        V3F_C4B_T2F_Quad q = quads[i];
        transformVertex(mv, q.tl.vertices);
        transformVertex(mv, q.bl.vertices);
        transformVertex(mv, q.tr.vertices);
        transformVertex(mv, q.br.vertices);
        quads_.push_back(q);
    }
}

void QuadBatcher::ensureIndices(size_t quadCount)
{
    if (indexBuffer_ && indexQuads_ >= quadCount)
        return;
    std::vector<GLushort> indices(kMaxQuadsPerDraw * 6);
    for (size_t i = 0; i < kMaxQuadsPerDraw; ++i) {
        GLushort base = static_cast<GLushort>(i * 4);
        // tl, bl, tr and tr, bl, br
        GLushort* p = &indices[i * 6];
        p[0] = base, p[1] = static_cast<GLushort>(base + 1), p[2] = static_cast<GLushort>(base + 2);
        p[3] = static_cast<GLushort>(base + 2), p[4] = static_cast<GLushort>(base + 1),
        p[5] = static_cast<GLushort>(base + 3);
    }
    if (!indexBuffer_)
        glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    indexQuads_ = kMaxQuadsPerDraw;
}

void QuadBatcher::flush()
{
    if (quads_.empty())
        return;
    if (!program_) {
        quads_.clear();
        return;
    }
    program_->use();
    program_->setUniformsForProjectionOnly();
    gl::blendFunc(blend_.src, blend_.dst);
    gl::bindTexture2D(texture_);
    gl::enableVertexAttribs(kVertexAttribFlag_PosColorTex);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ensureIndices(quads_.size());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);

    const size_t stride = sizeof(V3F_C4B_T2F);
    const char* base = reinterpret_cast<const char*>(quads_.data());
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(V3F_C4B_T2F, vertices));
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + offsetof(V3F_C4B_T2F, colors));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(V3F_C4B_T2F, texCoords));
    engine::render::countDrawCall();
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads_.size() * 6), GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    ++drawCalls_;
    quads_.clear();
}

void QuadBatcher::forgetGLObjects()
{
    quads_.clear();
    indexBuffer_ = 0;
    indexQuads_ = 0;
}

} // namespace engine
