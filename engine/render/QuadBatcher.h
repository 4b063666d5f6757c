// The quad batcher: textured quads with their vertices already in eye space (model-view applied
// on the CPU) are queued into a command list of runs, one run per stretch of quads that share the
// texture, the program and the blend function. Every quad is queued, inside a batch node or not:
// consecutive quads of one state become one draw call. The queue is drawn when any other kind of
// drawing comes (each of them flushes first, so the order on screen is the order of submission),
// when it is full, and at the end of the frame. Runs keep their submission order: nothing is
// reordered across them, so z-order and visit order hold exactly.
//
// A flush sends the queued vertices with one upload into a persistent streamed vertex buffer used
// as a ring and draws every run from it with a shared static index buffer.
// The vertex and command storage is kept from frame to frame: a steady scene allocates nothing.
// Game thread only.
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

    size_t queuedQuads() const { return quads_.size(); }
    unsigned drawCallsSinceReset() const { return drawCalls_; }
    void resetDrawCalls() { drawCalls_ = 0; }
    // After the context was lost: the buffers are made again on the next draw.
    void forgetGLObjects();

    // Quads of one draw call at most (16-bit indices), and of one queue before it is flushed.
    static constexpr size_t kMaxQuadsPerDraw = 16384;

private:
    struct Run {
        GLuint texture;
        RefPtr<ShaderProgram> program; // held until drawn
        BlendFunc blend;
        size_t first;
        size_t count;
    };

    QuadBatcher() = default;
    // The run the next quads of this state go to (a new one when the state changed).
    Run& runFor(GLuint texture, ShaderProgram* program, const BlendFunc& blend);
    void ensureBuffers();

    std::vector<V3F_C4B_T2F_Quad> quads_;
    std::vector<Run> runs_;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    size_t vertexOffset_ = 0; // where the next upload goes in the ring, in bytes
    unsigned drawCalls_ = 0;
};

} // namespace engine
