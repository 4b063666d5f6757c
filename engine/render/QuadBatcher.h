// The quad batcher: textured quads with their vertices already in eye space (model-view applied
// on the CPU) are queued into a command list of runs, one run per texture, program and blend
// function. Every quad is queued, inside a batch node or not: consecutive quads of one state
// become one draw call. The queue is drawn when any other kind of drawing comes (each of them
// flushes first, so the order on screen is the order of submission), when it is full, and at the
// end of the frame.
//
// Sorting only where the z-order allows: a quad whose state differs from the last run's may join
// an earlier run of its state (a few runs back) when it overlaps none of the runs in between, so
// it is drawn earlier only past quads it does not touch; every pixel sees its quads in the order
// they were submitted. This is done only where overlap in eye space is overlap on the screen (a
// projection without perspective, or a flat layer of quads at one depth).
//
// A flush sends the queued vertices with one upload into a persistent streamed vertex buffer used
// as a ring and draws every run from it with a shared static index buffer. The vertex and command
// storage is kept from frame to frame: a steady scene allocates nothing. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/ShaderProgram.h"

#include <cstddef>
#include <vector>

namespace engine {


class QuadBatcher {
public:
    static QuadBatcher& getInstance();

    // Transforms the quad by the current model-view matrix and queues it.
    void addQuad(const V3F_C4B_T2F_Quad& quad, GLuint texture, ShaderProgram* program, const BlendFunc& blend);
    // Queues quads whose vertices are already in eye space.
    void addTransformedQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture, ShaderProgram* program,
                             const BlendFunc& blend);
    // Transforms the quads by the current model-view matrix and queues them.
    void queueQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture, ShaderProgram* program,
                    const BlendFunc& blend);
    // Draws what is queued (one upload, one draw call per run).
    void flush();
    // Draws what is queued, then `points` (already in eye space) at once as GL points with
    // `program` (the point-sprite program: a_texCoord.x is a point's size in pixels, `extent` the
    // texture coordinates of its bottom right corner), through the same streamed buffer.
    void drawPoints(const V3F_C4B_T2F* points, size_t count, GLuint texture, ShaderProgram* program,
                    const BlendFunc& blend, Tex2F extent);

    unsigned drawCallsSinceReset() const { return drawCalls_; }
    void resetDrawCalls() { drawCalls_ = 0; }
    // After the context was lost: the buffers are made again on the next draw.
    void forgetGLObjects();

    // Quads of one draw call at most (16-bit indices), and of one queue before it is flushed.
    static constexpr size_t kMaxQuadsPerDraw = 16384;

private:
    // The eye-space bounds of quads.
    struct Box {
        float minX, minY, maxX, maxY, minZ, maxZ;
    };
    // Quads [first, first + count) of quads_ that belong to one run; next: the run's next span.
    struct Span {
        size_t first;
        size_t count;
        int next;
    };
    struct Run {
        GLuint texture;
        RefPtr<ShaderProgram> program; // held until drawn
        BlendFunc blend;
        size_t count;  // quads
        int firstSpan; // into spans_
        int lastSpan;
        Box box;
        size_t drawFirst; // where its quads start in the upload
    };

    QuadBatcher() = default;
    // Queues one quad already in eye space (the queue has room for it).
    void queueTransformed(const V3F_C4B_T2F_Quad& quad, GLuint texture, ShaderProgram* program,
                          const BlendFunc& blend);
    // Whether quads may join an earlier run past others that they do not overlap.
    bool mayReorder(const Box& box);
    void ensureBuffers();

    std::vector<V3F_C4B_T2F_Quad> quads_; // in submission order
    std::vector<V3F_C4B_T2F_Quad> staging_; // in run order, when runs were joined out of order
    std::vector<Span> spans_;
    std::vector<Run> runs_;
    bool reordered_ = false;
    int projectionFlat_ = -1; // -1: not yet known for this queue
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    size_t vertexOffset_ = 0; // where the next upload goes in the ring, in bytes
    unsigned drawCalls_ = 0;
};

} // namespace engine
