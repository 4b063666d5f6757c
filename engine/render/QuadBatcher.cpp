// Quad batching.
#include "engine/render/QuadBatcher.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/Matrix.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShaderProgram.h"

#include <algorithm>
#include <cstddef>

namespace engine {

namespace {

// The streamed vertex buffer holds this many full queues before it is written from the start again.
constexpr size_t kRingQueues = 4;
constexpr size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
constexpr size_t kRingBytes = kRingQueues * QuadBatcher::kMaxQuadsPerDraw * kQuadBytes;

inline void transformVertex(const Mat4& m, Vertex3F& v)
{
    float x = v.x, y = v.y, z = v.z;
    float w = m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15];
    float inv = w != 0 && w != 1 ? 1.0f / w : 1.0f;
    v.x = (m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12]) * inv;
    v.y = (m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13]) * inv;
    v.z = (m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]) * inv;
}

inline void transformQuad(const Mat4& m, V3F_C4B_T2F_Quad& q)
{
    transformVertex(m, q.tl.vertices);
    transformVertex(m, q.bl.vertices);
    transformVertex(m, q.tr.vertices);
    transformVertex(m, q.br.vertices);
}

} // namespace

QuadBatcher& QuadBatcher::getInstance()
{
    static QuadBatcher* batcher = [] {
        auto* b = new QuadBatcher(); // lives for the process
        b->quads_.reserve(kMaxQuadsPerDraw);
        b->runs_.reserve(256);
        return b;
    }();
    return *batcher;
}

QuadBatcher::Run& QuadBatcher::runFor(GLuint texture, ShaderProgram* program, const BlendFunc& blend)
{
    if (quads_.size() >= kMaxQuadsPerDraw)
        flush();
    if (!runs_.empty()) {
        Run& last = runs_.back();
        if (last.texture == texture && last.program.get() == program && last.blend == blend)
            return last;
    }
    runs_.push_back(Run{texture, RefPtr<ShaderProgram>(program), blend, quads_.size(), 0});
    return runs_.back();
}

void QuadBatcher::addQuad(const V3F_C4B_T2F_Quad& quad, GLuint texture, ShaderProgram* program,
                          const BlendFunc& blend)
{
    Run& run = runFor(texture, program, blend);
    quads_.push_back(quad);
    transformQuad(MatrixStack::modelView().top(), quads_.back());
    ++run.count;
}

void QuadBatcher::addTransformedQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture,
                                      ShaderProgram* program, const BlendFunc& blend)
{
    while (count > 0) {
        Run& run = runFor(texture, program, blend);
        size_t n = std::min(count, kMaxQuadsPerDraw - quads_.size());
        quads_.insert(quads_.end(), quads, quads + n);
        run.count += n;
        quads += n;
        count -= n;
    }
}

void QuadBatcher::queueQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture, ShaderProgram* program,
                             const BlendFunc& blend)
{
    const Mat4& mv = MatrixStack::modelView().top();
    while (count > 0) {
        Run& run = runFor(texture, program, blend);
        size_t n = std::min(count, kMaxQuadsPerDraw - quads_.size());
        size_t start = quads_.size();
        quads_.insert(quads_.end(), quads, quads + n);
        for (size_t i = start; i < start + n; ++i)
            transformQuad(mv, quads_[i]);
        run.count += n;
        quads += n;
        count -= n;
    }
}

void QuadBatcher::ensureBuffers()
{
    if (!indexBuffer_) {
        std::vector<GLushort> indices(kMaxQuadsPerDraw * 6); // once per context
        for (size_t i = 0; i < kMaxQuadsPerDraw; ++i) {
            GLushort base = static_cast<GLushort>(i * 4);
            // tl, bl, tr and tr, bl, br
            GLushort* p = &indices[i * 6];
            p[0] = base, p[1] = static_cast<GLushort>(base + 1), p[2] = static_cast<GLushort>(base + 2);
            p[3] = static_cast<GLushort>(base + 2), p[4] = static_cast<GLushort>(base + 1),
            p[5] = static_cast<GLushort>(base + 3);
        }
        glGenBuffers(1, &indexBuffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                     indices.data(), GL_STATIC_DRAW);
    }
    if (!vertexBuffer_) {
        glGenBuffers(1, &vertexBuffer_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kRingBytes), nullptr, GL_STREAM_DRAW);
        vertexOffset_ = 0;
    }
}

void QuadBatcher::flush()
{
    if (quads_.empty()) {
        runs_.clear();
        return;
    }
    ensureBuffers();
    const size_t bytes = quads_.size() * kQuadBytes;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // The ring goes round without orphaning: GL orders the write after the draws that read the
    // start of the buffer, and a new store at every turn costs Mesa fresh pages (page faults every
    // few frames) where the software rasteriser has long read those vertices.
    if (vertexOffset_ + bytes > kRingBytes)
        vertexOffset_ = 0;
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexOffset_), static_cast<GLsizeiptr>(bytes),
                    quads_.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    gl::enableVertexAttribs(kVertexAttribFlag_PosColorTex);

    const size_t stride = sizeof(V3F_C4B_T2F);
    for (const Run& run : runs_) {
        if (!run.program || run.count == 0)
            continue;
        run.program->use();
        run.program->setUniformsForProjectionOnly();
        gl::blendFunc(run.blend.src, run.blend.dst);
        gl::bindTexture2D(run.texture);
        const char* base = reinterpret_cast<const char*>(vertexOffset_ + run.first * kQuadBytes);
        glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride,
                              base + offsetof(V3F_C4B_T2F, vertices));
        glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              base + offsetof(V3F_C4B_T2F, colors));
        glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                              base + offsetof(V3F_C4B_T2F, texCoords));
        engine::render::countDrawCall();
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count * 6), GL_UNSIGNED_SHORT, nullptr);
        ++drawCalls_;
    }
    // Later draws that send client memory expect no buffer bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    vertexOffset_ += bytes;
    quads_.clear();
    runs_.clear();
}

void QuadBatcher::forgetGLObjects()
{
    quads_.clear();
    runs_.clear();
    vertexBuffer_ = 0;
    indexBuffer_ = 0;
    vertexOffset_ = 0;
}

} // namespace engine
