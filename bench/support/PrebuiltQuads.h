// The floor the drawing benchmarks measure against: quads uploaded once into a static vertex buffer
// with a shared 16-bit index buffer, drawn in as few calls as those indices allow.
#pragma once

#include "engine/render/GLStateCache.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/ShaderProgram.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarnel_bench {

// The constructor does the one upload and draw() only binds and issues calls, so the source vector
// may go away once construction ends. Construction, draw() and destruction each make GL calls and
// need the context current. An empty vector gives empty buffers, and draw() then issues no draw
// call.
class PrebuiltQuads {
public:
    explicit PrebuiltQuads(const std::vector<engine::V3F_C4B_T2F_Quad>& quads) : count_(quads.size())
    {
        std::vector<GLushort> indices;
        // One call's worth of indices is enough, since draw() moves the vertex base for each call.
        // 20,000 quads are drawn as 16,384 and then 3,616, both reading the indices from the
        // start.
        for (size_t i = 0; i < std::min(count_, kPerCall); ++i) {
            // Quad i owns vertices 4i to 4i + 3, so quad 1 yields 4, 5, 6 and 6, 5, 7. The last
            // one, i = 16383, ends at vertex 65535, the largest value a GLushort holds.
            auto b = static_cast<GLushort>(i * 4);
            indices.insert(indices.end(), {b, static_cast<GLushort>(b + 1), static_cast<GLushort>(b + 2),
                                           static_cast<GLushort>(b + 2), static_cast<GLushort>(b + 1),
                                           static_cast<GLushort>(b + 3)});
        }
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(engine::V3F_C4B_T2F_Quad)),
                     quads.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                     indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    ~PrebuiltQuads() { glDeleteBuffers(2, buffers_); }
    // A copy would hold the same buffer names, and the first destructor to run would delete them
    // under the other.
    PrebuiltQuads(const PrebuiltQuads&) = delete;
    PrebuiltQuads& operator=(const PrebuiltQuads&) = delete;

    // Draws every quad with `program`, `texture` and the blend function (one call per 16,384 quads).
    void draw(engine::ShaderProgram* program, GLuint texture, GLenum blendSource, GLenum blendDestination) const
    {
        using engine::V3F_C4B_T2F;
        program->use();
        program->setUniformsForBuiltins();
        engine::gl::blendFunc(blendSource, blendDestination);
        engine::gl::bindTexture2D(texture);
        engine::gl::enableVertexAttribs(engine::kVertexAttribFlag_PosColorTex);
        // glVertexAttribPointer records the array buffer bound at that moment, so this must come
        // before the loop.
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        const GLsizei stride = sizeof(V3F_C4B_T2F);
        for (size_t first = 0; first < count_; first += kPerCall) {
            size_t count = std::min(kPerCall, count_ - first);
            // With a buffer bound, the pointer argument is a byte offset into it. OpenGL ES 2.0
            // has no base vertex for indexed draws, so the attributes are set again for each
            // batch.
            const char* base = reinterpret_cast<const char*>(first * sizeof(engine::V3F_C4B_T2F_Quad));
            glVertexAttribPointer(engine::kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride,
                                  base + offsetof(V3F_C4B_T2F, vertices));
            glVertexAttribPointer(engine::kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  base + offsetof(V3F_C4B_T2F, colors));
            glVertexAttribPointer(engine::kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                                  base + offsetof(V3F_C4B_T2F, texCoords));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, nullptr);
        }
        // If a buffer stayed bound, later code passing client memory pointers would have them read
        // as offsets.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

private:
    // 16,384 quads of 4 vertices make 65,536, exactly the range of a 16-bit index.
    static constexpr size_t kPerCall = 16384;
    size_t count_;
    GLuint buffers_[2] = {0, 0};
};

} // namespace quarnel_bench
