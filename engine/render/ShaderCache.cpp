// The default programs: GLSL ES 1.00, attributes a_position (0), a_color (1), a_texCoord (2).
#include "engine/render/ShaderCache.h"

#include "engine/base/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/ShaderProgram.h"

#include <cstring>

namespace engine {

namespace {

// The values index kNames and defaults_, while defaultProgram() indexes defaults_ with a
// DefaultShader, so both enums must keep the same order.
enum Kind {
    kKindPositionTextureColor,
    kKindPositionTextureColorAlphaTest,
    kKindPositionColor,
    kKindPositionTexture,
    kKindPositionUColor,
    kKindPositionTextureA8Color,
    kKindPointSpriteTextureColor,
    kKindCount,
};

// The asserts check the count and the place of one kind; the order of the others has to be kept by
// hand.
static_assert(kKindCount == static_cast<int>(DefaultShader::Count), "one kind per default program");
static_assert(kKindPositionTextureA8Color == static_cast<int>(DefaultShader::PositionTextureA8Color),
              "kinds in the order of DefaultShader");

// Indexed by Kind, and also the keys under which programs_ holds the defaults. A kind without an
// entry here would leave a null pointer for strcmp() in defaultKind().
const char* const kNames[kKindCount] = {
    kShader_PositionTextureColor, kShader_PositionTextureColorAlphaTest, kShader_PositionColor,
    kShader_PositionTexture,      kShader_PositionUColor,                kShader_PositionTextureA8Color,
    kShader_PointSpriteTextureColor,
};

// The default kind a name stands for, -1 for any other name.
int defaultKind(const char* key)
{
    for (int kind = 0; kind < kKindCount; ++kind)
        if (std::strcmp(key, kNames[kind]) == 0)
            return kind;
    return -1;
}

// Used by three programs (plain, alpha test and A8), so a change to its varyings must be matched
// in all three fragment shaders.
const char* kVertPositionTextureColor = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* kFragPositionTextureColor = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord);
}
)";

// The test reads the texture's own alpha before the vertex colour is applied, so fading through
// the colour does not change which pixels are discarded. A texel exactly at the threshold is
// dropped. texColor and u_alpha_value carry no precision and depend on the default that
// ShaderProgram::compile() puts in front.
const char* kFragPositionTextureColorAlphaTest = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
uniform float u_alpha_value;
void main() {
    vec4 texColor = texture2D(u_texture, v_texCoord);
    if (texColor.a <= u_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// A point's texture coordinates run over the square as a quad's run over its corners: (0, 0) at
// the top left, u_texExtent (the texture's maxS, maxT) at the bottom right.
const char* kVertPointSpriteTextureColor = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = a_color;
}
)";

// Uniforms are zero after linking, so until u_texExtent is set the whole square samples the
// texture at (0, 0).
const char* kFragPointSpriteTextureColor = R"(
varying lowp vec4 v_fragmentColor;
uniform sampler2D u_texture;
uniform mediump vec2 u_texExtent;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(u_texture, gl_PointCoord * u_texExtent);
}
)";

// Only the texture's alpha is used, and the colour is not multiplied by it, so the result suits a
// SRC_ALPHA blend rather than the premultiplied one.
const char* kFragPositionTextureA8Color = R"(
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(u_texture, v_texCoord).a);
}
)";

const char* kVertPositionColor = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Serves two programs: v_fragmentColor comes from a_color in one and from u_color in the other.
const char* kFragPositionColor = R"(
varying lowp vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
}
)";

const char* kVertPositionTexture = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

const char* kFragPositionTexture = R"(
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// One colour for the whole draw instead of one per vertex. gl_PointSize matters only when points
// are drawn, so lines and triangles can leave u_pointSize unset.
const char* kVertPositionUColor = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
uniform vec4 u_color;
uniform float u_pointSize;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

} // namespace

ShaderCache* ShaderCache::getInstance()
{
    static ShaderCache* cache = new ShaderCache(); // lives for the process
    return cache;
}

// The order is fixed: compile, bind the attribute slots, link, then look up uniforms, because a
// binding takes effect only at the next link and locations exist only after it. On failure the
// object is left without a GL program and the caller still keeps it.
void ShaderCache::loadDefaultShader(ShaderProgram* program, int kind)
{
    bool ok = false;
    switch (kind) {
    case kKindPositionTextureColor:
        ok = program->initWithVertexShaderByteArray(kVertPositionTextureColor, kFragPositionTextureColor);
        break;
    case kKindPositionTextureColorAlphaTest:
        ok = program->initWithVertexShaderByteArray(kVertPositionTextureColor, kFragPositionTextureColorAlphaTest);
        break;
    case kKindPositionColor:
        ok = program->initWithVertexShaderByteArray(kVertPositionColor, kFragPositionColor);
        break;
    case kKindPositionTexture:
        ok = program->initWithVertexShaderByteArray(kVertPositionTexture, kFragPositionTexture);
        break;
    case kKindPositionUColor:
        ok = program->initWithVertexShaderByteArray(kVertPositionUColor, kFragPositionColor);
        break;
    case kKindPositionTextureA8Color:
        ok = program->initWithVertexShaderByteArray(kVertPositionTextureColor, kFragPositionTextureA8Color);
        break;
    case kKindPointSpriteTextureColor:
        ok = program->initWithVertexShaderByteArray(kVertPointSpriteTextureColor, kFragPointSpriteTextureColor);
        break;
    default:
        break;
    }
    if (!ok) {
        log(1, "shader: default program %s does not compile", kNames[kind]);
        return;
    }
    // All three names are bound for every kind, even where the vertex shader lacks one; GL accepts
    // a binding for a name that is not there.
    program->addAttribute(kAttributeNamePosition, kVertexAttrib_Position);
    program->addAttribute(kAttributeNameColor, kVertexAttrib_Color);
    program->addAttribute(kAttributeNameTexCoord, kVertexAttrib_TexCoords);
    // link() has already logged the reason.
    if (!program->link())
        return;
    program->updateUniforms();
}

void ShaderCache::loadDefaultShaders()
{
    loaded_ = true;
    for (int kind = 0; kind < kKindCount; ++kind) {
        // A program that addProgram() put under a default name before the first load is kept, not
        // replaced.
        if (programs_.contains(kNames[kind]))
            continue;
        RefPtr<ShaderProgram> program = RefPtr<ShaderProgram>::adopt(new ShaderProgram());
        loadDefaultShader(program, kind);
        // Inserted even when building failed, so a lookup then returns an object whose
        // getProgram() is 0 rather than null.
        programs_.insert(kNames[kind], program);
    }
    for (int kind = 0; kind < kKindCount; ++kind)
        defaults_[kind] = programs_.find(kNames[kind]);
}

void ShaderCache::reloadDefaultShaders()
{
    if (!loaded_) {
        loadDefaultShaders();
        return;
    }
    for (int kind = 0; kind < kKindCount; ++kind) {
        ShaderProgram* program = programs_.find(kNames[kind]);
        if (!program)
            continue;
        // reset() has to come first: it forgets the old GL names without deleting them. Rebuilding
        // in the same object keeps the pointers in defaults_ and in other holders valid.
        program->reset();
        loadDefaultShader(program, kind);
    }
}

ShaderProgram* ShaderCache::programForKey(const char* key)
{
    // The slots in defaults_ stay null until the defaults are loaded, so this comes before any
    // lookup.
    if (!loaded_)
        loadDefaultShaders();
    if (!key)
        return nullptr;
    int kind = defaultKind(key);
    return kind >= 0 ? defaults_[kind] : programs_.find(key);
}

void ShaderCache::addProgram(ShaderProgram* program, const char* key)
{
    if (!program || !key)
        return;
    programs_.insert(key, program);
    // defaults_ holds plain pointers, and the insert above may have released the program this slot
    // pointed to, so the slot must follow the map at once.
    int kind = defaultKind(key);
    if (kind >= 0)
        defaults_[kind] = program;
}

} // namespace engine
