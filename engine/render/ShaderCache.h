// The shader cache: programs by name, with the engine's default programs. Game thread only.
#pragma once

#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"

#include <map>
#include <string>

namespace engine {

class ShaderProgram;

// Names of the default programs.
#define kShader_PositionTextureColor "ShaderPositionTextureColor"
#define kShader_PositionTextureColorAlphaTest "ShaderPositionTextureColorAlphaTest"
#define kShader_PositionColor "ShaderPositionColor"
#define kShader_PositionTexture "ShaderPositionTexture"
#define kShader_PositionUColor "ShaderPositionUColor"
#define kShader_PositionTextureA8Color "ShaderPositionTextureA8Color"
#define kShader_PointSpriteTextureColor "ShaderPointSpriteTextureColor"

// Uniforms of the default programs besides the built-ins.
#define kUniformAlphaTestValue "u_alpha_value"
#define kUniformColor "u_color"
#define kUniformPointSize "u_pointSize"

// The default programs by a precomputed key (in the order of the names above).
enum class DefaultShader : int {
    PositionTextureColor,
    PositionTextureColorAlphaTest,
    PositionColor,
    PositionTexture,
    PositionUColor,
    PositionTextureA8Color,
    // Points of one vertex each, a square of a_texCoord.x pixels showing the texture from (0, 0)
    // to the uniform u_texExtent (see QuadBatcher::drawPoints).
    PointSpriteTextureColor,
    Count,
};

class ShaderCache : public Object {
public:
    static ShaderCache* getInstance();
    static ShaderCache* sharedShaderCache() { return getInstance(); }

    // Builds the default programs (done by the first lookup, too).
    void loadDefaultShaders();
    // Builds the default programs again in the same objects (after the context was lost).
    void reloadDefaultShaders();
    // Null when no program has that name. The cache keeps the program. The default names are
    // found without building a string.
    ShaderProgram* programForKey(const char* key);
    // The program now under a default name (also one added over it): a look-up by index, for the
    // frame path.
    ShaderProgram* defaultProgram(DefaultShader which)
    {
        if (!loaded_)
            loadDefaultShaders();
        return defaults_[static_cast<int>(which)];
    }
    // The cache retains the program; an earlier one under the key is released.
    void addProgram(ShaderProgram* program, const char* key);

private:
    ShaderCache() = default;
    void loadDefaultShader(ShaderProgram* program, int kind);

    RetainedMap<ShaderProgram> programs_;
    // What programs_ holds under each default name (the map keeps them alive).
    ShaderProgram* defaults_[static_cast<int>(DefaultShader::Count)] = {};
    bool loaded_ = false;
};

} // namespace engine
