// Quad batching.
#include "engine/render/QuadBatcher.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/Matrix.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShaderProgram.h"
#include "util/Trace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace engine {

namespace {

// The streamed vertex buffer holds this many full queues before it is written from the start again.
constexpr size_t kRingQueues = 4;
// Vertices are streamed as whole quads, so offsets into the ring are counted in multiples of this
// size on the quad path.
constexpr size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
// Room for 4 x 16384 = 65536 quads. A queue holds at most a quarter of that, so one upload fits
// once the write position is back at 0.
constexpr size_t kRingBytes = kRingQueues * QuadBatcher::kMaxQuadsPerDraw * kQuadBytes;

// Applies the matrix in place and divides by w. The inputs are copied first because v.x is
// overwritten before v.y and v.z are computed. An affine matrix gives w = 1 and skips the
// division; w = 0 leaves the coordinates undivided instead of making them infinite.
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
        // Callers flush at this size before adding, so pushing a quad does not reallocate. The
        // span and run lists start smaller and may grow.
        b->quads_.reserve(kMaxQuadsPerDraw);
        b->staging_.reserve(kMaxQuadsPerDraw);
        b->spans_.reserve(256);
        b->runs_.reserve(256);
        return b;
    }();
    return *batcher;
}

// The projection is examined once per queue and the answer kept until the queue is emptied, so the
// projection must not change while quads are waiting.
bool QuadBatcher::mayReorder(const Box& box)
{
    if (projectionFlat_ < 0) {
        // Without perspective the screen position of a vertex does not depend on its depth.
        const Mat4& p = MatrixStack::projection().top();
        // Entries 3, 7 and 11 make w depend on x, y and z; entries 8 and 9 shift x and y by depth.
        // With these at zero, boxes apart in eye space stay apart on the screen. A constant w in
        // entry 15 scales everything alike and needs no test.
        projectionFlat_ = p.m[3] == 0 && p.m[7] == 0 && p.m[11] == 0 && p.m[8] == 0 && p.m[9] == 0 ? 1 : 0;
    }
    return projectionFlat_ == 1 || box.minZ == box.maxZ;
}

// Bounds the quad, looks backwards for a run of its state, then either extends that run or opens a
// new one. The quad itself goes to the end of quads_; spans record which run owns it.
void QuadBatcher::queueTransformed(const V3F_C4B_T2F_Quad& quad, GLuint texture, ShaderProgram* program,
                                   const BlendFunc& blend)
{
    const Vertex3F* v[4] = {&quad.tl.vertices, &quad.bl.vertices, &quad.tr.vertices, &quad.br.vertices};
    Box box{v[0]->x, v[0]->y, v[0]->x, v[0]->y, v[0]->z, v[0]->z};
    for (int i = 1; i < 4; ++i) {
        box.minX = std::min(box.minX, v[i]->x), box.maxX = std::max(box.maxX, v[i]->x);
        box.minY = std::min(box.minY, v[i]->y), box.maxY = std::max(box.maxY, v[i]->y);
        box.minZ = std::min(box.minZ, v[i]->z), box.maxZ = std::max(box.maxZ, v[i]->z);
    }
    // An infinite or NaN coordinate makes the sum infinite or NaN, and then sum - sum is NaN,
    // which differs from 0. The box alone would not show it, since std::min and std::max can drop
    // a NaN. Compiler options that assume finite arithmetic would defeat this test.
    float sum = 0;
    for (const Vertex3F* p : v)
        sum += p->x + p->y + p->z;
    if (sum - sum != 0) {
        // A vertex is not finite: the quad is taken to overlap everything.
        const float inf = std::numeric_limits<float>::infinity();
        box = Box{-inf, -inf, inf, inf, -inf, inf};
    }
    auto sameState = [&](const Run& r) {
        return r.texture == texture && r.program.get() == program && r.blend == blend;
    };
    // The run to join: the last one when of this state, else one a few runs back when the quad
    // overlaps none of the runs after it. Touching edges are no overlap: a pixel on a shared edge
    // belongs to one side only.
    constexpr int kLookBack = 8;
    // Looks at the last run and up to eight before it: with last = 20, j goes from 20 down to 12.
    int target = -1;
    const int last = static_cast<int>(runs_.size()) - 1;
    for (int j = last; j >= 0 && j >= last - kLookBack; --j) {
        const Run& r = runs_[j];
        // State is compared before overlap because joining a run appends after its quads, so
        // overlapping that run itself keeps the order. Overlap matters for the runs that are
        // passed over.
        if (sameState(r)) {
            target = j;
            break;
        }
        bool apart = box.maxX <= r.box.minX || r.box.maxX <= box.minX || box.maxY <= r.box.minY ||
                     r.box.maxY <= box.minY;
        // To pass a run, both boxes must be reorderable and, under perspective, at the same depth:
        // boxes apart in eye space at different depths can still cover the same pixels.
        if (!apart || !mayReorder(box) || !mayReorder(r.box) || (projectionFlat_ != 1 && box.minZ != r.box.minZ))
            break;
    }
    const size_t at = quads_.size();
    quads_.push_back(quad);
    // A new run starts with a single one-quad span as both its first and last; next = -1 ends the
    // chain. drawFirst is filled in by flush.
    if (target < 0) {
        spans_.push_back(Span{at, 1, -1});
        runs_.push_back(Run{texture, RefPtr<ShaderProgram>(program), blend, 1, static_cast<int>(spans_.size()) - 1,
                            static_cast<int>(spans_.size()) - 1, box, 0});
        return;
    }
    Run& run = runs_[target];
    Span& tail = spans_[run.lastSpan];
    // The quad directly follows the run's last span, so lengthening that span is enough.
    if (tail.first + tail.count == at) {
        ++tail.count;
    } else {
        // With quads 0 and 1 in run A and 2 in run B, quad 3 joining A gives A the spans {0, 2}
        // and {3, 1}. The push may move the storage and leave tail dangling, so the link below
        // goes through the index again.
        spans_.push_back(Span{at, 1, -1});
        int added = static_cast<int>(spans_.size()) - 1;
        spans_[run.lastSpan].next = added;
        run.lastSpan = added;
        reordered_ = true;
    }
    ++run.count;
    // The box covers the gaps between the run's quads too. That can refuse a harmless reordering
    // but cannot allow a wrong one.
    run.box.minX = std::min(run.box.minX, box.minX), run.box.maxX = std::max(run.box.maxX, box.maxX);
    run.box.minY = std::min(run.box.minY, box.minY), run.box.maxY = std::max(run.box.maxY, box.maxY);
    run.box.minZ = std::min(run.box.minZ, box.minZ), run.box.maxZ = std::max(run.box.maxZ, box.maxZ);
}

void QuadBatcher::addQuad(const V3F_C4B_T2F_Quad& quad, GLuint texture, ShaderProgram* program,
                          const BlendFunc& blend)
{
    // Room is made before the quad is added, so the queue stays within what 16-bit indices can
    // address.
    if (quads_.size() >= kMaxQuadsPerDraw)
        flush();
    V3F_C4B_T2F_Quad q = quad;
    transformQuad(MatrixStack::modelView().top(), q);
    queueTransformed(q, texture, program, blend);
}

void QuadBatcher::addTransformedQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture,
                                      ShaderProgram* program, const BlendFunc& blend)
{
    for (size_t i = 0; i < count; ++i) {
        // Checked per quad so that a large batch is split: 40000 quads into an empty queue cause
        // two flushes of 16384 and leave 7232 waiting.
        if (quads_.size() >= kMaxQuadsPerDraw)
            flush();
        queueTransformed(quads[i], texture, program, blend);
    }
}

void QuadBatcher::queueQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture, ShaderProgram* program,
                             const BlendFunc& blend)
{
    // A reference into the stack's storage: nothing in this loop may push or pop the model-view
    // stack.
    const Mat4& mv = MatrixStack::modelView().top();
    for (size_t i = 0; i < count; ++i) {
        if (quads_.size() >= kMaxQuadsPerDraw)
            flush();
        V3F_C4B_T2F_Quad q = quads[i];
        transformQuad(mv, q);
        queueTransformed(q, texture, program, blend);
    }
}

// A zero name means the buffer does not exist yet, which is also how it is remade after
// forgetGLObjects.
void QuadBatcher::ensureBuffers()
{
    if (!indexBuffer_) {
        std::vector<GLushort> indices(kMaxQuadsPerDraw * 6); // once per context
        for (size_t i = 0; i < kMaxQuadsPerDraw; ++i) {
            // Quad 1 gets 4, 5, 6, 6, 5, 7. The last quad, 16383, ends at index 65535, the largest
            // a GLushort holds; a higher quad limit would wrap here.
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
        spans_.clear();
        // An empty queue also drops the cached answer, so the next one reads the projection
        // afresh.
        projectionFlat_ = -1;
        return;
    }
    QUARNEL_TRACE_SCOPE("flush");
    render::countQuads(quads_.size());
    ensureBuffers();
    // The upload in run order: as submitted, unless quads joined earlier runs.
    const V3F_C4B_T2F_Quad* upload = quads_.data();
    // Gathers the scattered spans so that a run's quads lie side by side. In the example of runs A
    // and B the upload order becomes 0, 1, 3, 2, with A at 0 and B at 3.
    if (reordered_) {
        staging_.clear();
        for (Run& run : runs_) {
            run.drawFirst = staging_.size();
            for (int i = run.firstSpan; i >= 0; i = spans_[i].next)
                staging_.insert(staging_.end(), quads_.begin() + static_cast<std::ptrdiff_t>(spans_[i].first),
                                quads_.begin() + static_cast<std::ptrdiff_t>(spans_[i].first + spans_[i].count));
        }
        upload = staging_.data();
    } else {
        // Without reordering a run is one span, already contiguous in quads_, so no copy is
        // needed.
        for (Run& run : runs_)
            run.drawFirst = spans_[run.firstSpan].first;
    }
    const size_t bytes = quads_.size() * kQuadBytes;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // The ring goes round without orphaning: GL orders the write after the draws that read the
    // start of the buffer, and a new store at every turn costs Mesa fresh pages (page faults every
    // few frames) where the software rasteriser has long read those vertices.
    if (vertexOffset_ + bytes > kRingBytes)
        vertexOffset_ = 0;
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexOffset_), static_cast<GLsizeiptr>(bytes), upload);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    gl::enableVertexAttribs(kVertexAttribFlag_PosColorTex);

    const size_t stride = sizeof(V3F_C4B_T2F);
    for (const Run& run : runs_) {
        // A run without a program is skipped, but its quads still take their place in the upload,
        // so the other runs' offsets hold.
        if (!run.program || run.count == 0)
            continue;
        run.program->use();
        // The model-view matrix is already in the vertices; applying it again would transform them
        // twice.
        run.program->setUniformsForProjectionOnly();
        gl::blendFunc(run.blend.src, run.blend.dst);
        gl::bindTexture2D(run.texture);
        // Offsets into the bound buffer, passed as GL takes them (no arithmetic on a null pointer).
        const size_t base = vertexOffset_ + run.drawFirst * kQuadBytes;
        auto at = [base](size_t member) {
            return reinterpret_cast<const void*>(static_cast<uintptr_t>(base + member));
        };
        // The run's start goes into the attribute pointers because the shared indices begin at 0
        // for every draw, and 16 bits could not reach the ring's 262144 vertices.
        glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(V3F_C4B_T2F, vertices)));
        // Normalised, so a colour byte of 255 reaches the shader as 1.0.
        glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              at(offsetof(V3F_C4B_T2F, colors)));
        glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(V3F_C4B_T2F, texCoords)));
        engine::render::countDrawCall();
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count * 6), GL_UNSIGNED_SHORT, nullptr);
        ++drawCalls_;
    }
    // Later draws that send client memory expect no buffer bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Advanced after the loop, since the runs' offsets are computed from the old value.
    vertexOffset_ += bytes;
    quads_.clear();
    spans_.clear();
    // Releases the references that kept the programs alive until their draw.
    runs_.clear();
    reordered_ = false;
    projectionFlat_ = -1;
}

void QuadBatcher::drawPoints(const V3F_C4B_T2F* points, size_t count, GLuint texture, ShaderProgram* program,
                             const BlendFunc& blend, Tex2F extent)
{
    // Comes before the early returns, so queued quads are drawn even when there are no points.
    flush(); // what came before is drawn before
    if (count == 0 || !program)
        return;
    // Needed although flush was just called: with an empty queue it returns before making the
    // buffers.
    ensureBuffers();
    const size_t bytes = count * sizeof(V3F_C4B_T2F);
    // Points beyond the ring's whole size are not drawn; the batch is not split.
    if (bytes > kRingBytes)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    if (vertexOffset_ + bytes > kRingBytes)
        vertexOffset_ = 0;
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexOffset_), static_cast<GLsizeiptr>(bytes), points);
    gl::enableVertexAttribs(kVertexAttribFlag_PosColorTex);
    program->use();
    program->setUniformsForProjectionOnly();
    program->setUniformLocationWith2f(program->getUniformLocationForName("u_texExtent"), extent.u, extent.v);
    gl::blendFunc(blend.src, blend.dst);
    gl::bindTexture2D(texture);
    const size_t base = vertexOffset_;
    auto at = [base](size_t member) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(base + member)); };
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(V3F_C4B_T2F, texCoords)));
    engine::render::countDrawCall();
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    ++drawCalls_;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    vertexOffset_ += bytes;
}

// Discards queued quads undrawn and zeroes the names without deleting them, since they belonged to
// the lost context.
void QuadBatcher::forgetGLObjects()
{
    quads_.clear();
    spans_.clear();
    runs_.clear();
    reordered_ = false;
    projectionFlat_ = -1;
    vertexBuffer_ = 0;
    indexBuffer_ = 0;
    vertexOffset_ = 0;
}

} // namespace engine
