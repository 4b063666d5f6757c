// A cache of the GL state that drawing changes most: the bound program, the blend function, the
// textures bound to each unit and the enabled vertex attributes. Calls that would not change the
// state are skipped. Game thread only; invalidate after the context is lost or after code that
// changes GL state behind the cache.
#pragma once

#include <GLES2/gl2.h>

namespace engine {

// Attribute indices every shader program binds.
enum {
    kVertexAttrib_Position = 0,
    kVertexAttrib_Color = 1,
    kVertexAttrib_TexCoords = 2,
};

enum {
    kVertexAttribFlag_None = 0,
    kVertexAttribFlag_Position = 1 << 0,
    kVertexAttribFlag_Color = 1 << 1,
    kVertexAttribFlag_TexCoords = 1 << 2,
    kVertexAttribFlag_PosColorTex = kVertexAttribFlag_Position | kVertexAttribFlag_Color | kVertexAttribFlag_TexCoords,
};

namespace gl {

void invalidateStateCache();

void useProgram(GLuint program);
void deleteProgram(GLuint program);
GLuint currentProgram();

// (ONE, ZERO) switches blending off; anything else switches it on.
void blendFunc(GLenum sfactor, GLenum dfactor);
void blendResetToCache();

void bindTexture2D(GLuint texture);
void bindTexture2DN(GLuint unit, GLuint texture);
void deleteTexture(GLuint texture);
GLuint boundTexture2D(GLuint unit = 0);

// Enables exactly the attributes of `flags` (kVertexAttribFlag_*).
void enableVertexAttribs(unsigned flags);

} // namespace gl
} // namespace engine
