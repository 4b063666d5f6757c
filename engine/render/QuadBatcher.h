// The quad batcher: textured quads with their vertices already in eye space (model-view applied
// on the CPU) are collected while the texture, the program and the blend function stay the same,
// and drawn in one call when any of them changes or when flushed. Batching is on inside a
// begin/end scope (sprite batch nodes open one); outside it every quad is drawn at once. Every
// other kind of drawing flushes first, so the order on screen is the order of submission.
// Game thread only.
#pragma once

#include "engine/render/RenderTypes.h"

#include <cstddef>
#include <vector>

namespace engine {

class ShaderProgram;
class Texture2D;

class QuadBatcher {
public:
    static QuadBatcher& getInstance();

    void begin();
    void end();
    bool isBatching() const { return depth_ > 0; }

    // Transforms the quad by the current model-view matrix and queues it.
    void addQuad(const V3F_C4B_T2F_Quad& quad, GLuint texture, ShaderProgram* program, const BlendFunc& blend);
    // Queues quads whose vertices are already in eye space.
    void addTransformedQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture, ShaderProgram* program,
                             const BlendFunc& blend);
    // Transforms the quads by the current model-view matrix and queues them even outside a batching
    // scope: they are drawn with the next quads of another state, the next flush (every other kind
    // of drawing flushes first) or at the end of the frame. Labels draw this way, so that many labels
    // of the shared glyph atlas become one draw call.
    void queueQuads(const V3F_C4B_T2F_Quad* quads, size_t count, GLuint texture, ShaderProgram* program,
                    const BlendFunc& blend);
    // Draws what is queued.
    void flush();

    unsigned drawCallsSinceReset() const { return drawCalls_; }
    void resetDrawCalls() { drawCalls_ = 0; }
    // After the context was lost: the index buffer is made again on the next draw.
    void forgetGLObjects();

private:
    QuadBatcher() = default;
    void ensureIndices(size_t quadCount);

    std::vector<V3F_C4B_T2F_Quad> quads_;
    GLuint texture_ = 0;
    ShaderProgram* program_ = nullptr;
    BlendFunc blend_;
    int depth_ = 0;
    GLuint indexBuffer_ = 0;
    size_t indexQuads_ = 0;
    unsigned drawCalls_ = 0;
};

} // namespace engine
