// Plain value types of drawing: colours, blend functions and the vertex layouts of quads.
#pragma once

#include <GLES2/gl2.h>

namespace engine {

struct Color3B {
    GLubyte r = 255, g = 255, b = 255;
    Color3B() = default;
    Color3B(GLubyte r_, GLubyte g_, GLubyte b_) : r(r_), g(g_), b(b_) {}
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Color4B {
    GLubyte r = 255, g = 255, b = 255, a = 255;
    Color4B() = default;
    Color4B(GLubyte r_, GLubyte g_, GLubyte b_, GLubyte a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct Color4F {
    GLfloat r = 1, g = 1, b = 1, a = 1;
    Color4F() = default;
    Color4F(GLfloat r_, GLfloat g_, GLfloat b_, GLfloat a_) : r(r_), g(g_), b(b_), a(a_) {}
};

inline Color4F color4FFromColor4B(const Color4B& c)
{
    return Color4F(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
}

struct BlendFunc {
    GLenum src = GL_ONE;
    GLenum dst = GL_ONE_MINUS_SRC_ALPHA;
    BlendFunc() = default;
    BlendFunc(GLenum s, GLenum d) : src(s), dst(d) {}
    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
};

// Premultiplied textures blend with (ONE, ONE_MINUS_SRC_ALPHA), straight ones with SRC_ALPHA.
inline BlendFunc blendFuncPremultiplied() { return BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }
inline BlendFunc blendFuncStraight() { return BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }

struct Vertex3F {
    GLfloat x = 0, y = 0, z = 0;
};

struct Tex2F {
    GLfloat u = 0, v = 0;
};

// One vertex of a textured, coloured quad, as the position-texture-colour shader reads it.
struct V3F_C4B_T2F {
    Vertex3F vertices;
    Color4B colors;
    Tex2F texCoords;
};

// Corners in the order of a triangle strip: top left, bottom left, top right, bottom right.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

} // namespace engine
