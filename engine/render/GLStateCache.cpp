// The GL state cache.
#include "engine/render/GLStateCache.h"

namespace engine {
namespace gl {

namespace {

// Setters compare the wanted value with one remembered copy of the GL state and call GL only where
// the two differ. Every public function except invalidateStateCache gets to ensureValid before it
// touches that copy, so invalidation only drops a flag and the next call rebuilds the copy as
// unknown. Since the rebuild itself calls GL, even the getters need a current context.
constexpr int kMaxTextureUnits = 16;

struct State {
    GLuint program = 0;
    GLenum blendSrc = GL_ONE;
    GLenum blendDst = GL_ZERO;
    GLuint textures[kMaxTextureUnits] = {};
    GLuint activeUnit = 0;
    unsigned attribs = 0;
    bool valid = false; // false: nothing is known, every setter goes through
};

State state;

// Source times one plus destination times zero is just the source, so blending can be off for that
// pair. The factors in GL then stay as they were, which is why the other branch sets both again.
void setBlending(GLenum sfactor, GLenum dfactor)
{
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(sfactor, dfactor);
    }
}

void ensureValid()
{
    if (state.valid)
        return;
    state = State();
    // All ones stands for unknown: it differs from the values callers pass, so the first setter
    // after an invalidation reaches GL.
    state.program = static_cast<GLuint>(-1);
    state.blendSrc = state.blendDst = static_cast<GLenum>(-1);
    for (GLuint& t : state.textures)
        t = static_cast<GLuint>(-1);
    state.activeUnit = static_cast<GLuint>(-1);
    // Attributes are not tracked until set once; disable all we use so the cache matches.
    for (GLuint i = 0; i < 3; ++i)
        glDisableVertexAttribArray(i);
    state.attribs = 0;
    state.valid = true;
}

} // namespace

void invalidateStateCache()
{
    state.valid = false;
}

void useProgram(GLuint program)
{
    ensureValid();
    if (program != state.program) {
        state.program = program;
        glUseProgram(program);
    }
}

void deleteProgram(GLuint program)
{
    ensureValid();
    // GL may hand out a deleted name again; if it were still remembered, useProgram would skip the
    // new program.
    if (program == state.program)
        state.program = static_cast<GLuint>(-1);
    glDeleteProgram(program);
}

GLuint currentProgram()
{
    ensureValid();
    return state.program;
}

void blendFunc(GLenum sfactor, GLenum dfactor)
{
    ensureValid();
    if (sfactor != state.blendSrc || dfactor != state.blendDst) {
        state.blendSrc = sfactor;
        state.blendDst = dfactor;
        setBlending(sfactor, dfactor);
    }
}

void blendResetToCache()
{
    ensureValid();
    glBlendEquation(GL_FUNC_ADD);
    // Unknown factors are not valid GL enums, so only the equation is reset then.
    if (state.blendSrc != static_cast<GLenum>(-1))
        setBlending(state.blendSrc, state.blendDst);
}

void bindTexture2D(GLuint texture)
{
    bindTexture2DN(0, texture);
}

void bindTexture2DN(GLuint unit, GLuint texture)
{
    ensureValid();
    // A unit of 16 or more is ignored, which keeps the index inside the array.
    if (unit >= kMaxTextureUnits)
        return;
    if (state.textures[unit] != texture) {
        state.textures[unit] = texture;
        if (state.activeUnit != unit) {
            state.activeUnit = unit;
            glActiveTexture(GL_TEXTURE0 + unit);
        }
        glBindTexture(GL_TEXTURE_2D, texture);
    }
}

void deleteTexture(GLuint texture)
{
    ensureValid();
    for (GLuint& t : state.textures)
        if (t == texture)
            t = static_cast<GLuint>(-1);
    glDeleteTextures(1, &texture);
}

GLuint boundTexture2D(GLuint unit)
{
    ensureValid();
    return unit < kMaxTextureUnits ? state.textures[unit] : 0;
}

void enableVertexAttribs(unsigned flags)
{
    ensureValid();
    for (GLuint i = 0; i < 3; ++i) {
        unsigned bit = 1u << i;
        bool want = (flags & bit) != 0;
        // Only changed bits cause calls: going from flags 3 to 5 disables index 1, enables index 2
        // and leaves index 0 alone.
        if (want != ((state.attribs & bit) != 0)) {
            if (want)
                glEnableVertexAttribArray(i);
            else
                glDisableVertexAttribArray(i);
        }
    }
    state.attribs = flags & 7u;
}

} // namespace gl
} // namespace engine
