// A GLSL ES 1.00 shader program: compiled from source or from files, with the attribute names
// bound before linking and the built-in uniforms (u_MVPMatrix = projection x model-view, the
// sampler u_texture on unit 0) set from the matrix stacks. Game thread with a current context.
#pragma once

#include "engine/base/Object.h"

#include <GLES2/gl2.h>
#include <string>
#include <vector>

namespace engine {

#define kAttributeNamePosition "a_position"
#define kAttributeNameColor "a_color"
#define kAttributeNameTexCoord "a_texCoord"

#define kUniformMVPMatrix "u_MVPMatrix"
#define kUniformSampler "u_texture"

class ShaderProgram : public Object {
public:
    // Returns an autoreleased program from vertex and fragment shader files (not yet linked), or
    // null when a shader does not compile.
    static ShaderProgram* createWithFilenames(const char* vertexFile, const char* fragmentFile);
    // The same from sources.
    static ShaderProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);
    ShaderProgram() = default;
    ~ShaderProgram() override;

    bool initWithVertexShaderByteArray(const char* vertexSource, const char* fragmentSource);
    bool initWithVertexShaderFilename(const char* vertexFile, const char* fragmentFile);
    void addAttribute(const char* name, GLuint index);
    // Links, then drops the shader objects. Logs the info log on failure.
    bool link();
    // Looks up the built-in uniforms and points the sampler at texture unit 0.
    void updateUniforms();
    void use();
    // u_MVPMatrix from the current projection and model-view matrices (skipped when unchanged).
    void setUniformsForBuiltins();
    // Only the projection (for vertices already in eye space, as the quad batcher sends them).
    void setUniformsForProjectionOnly();

    // From the names looked up when the program was linked (GL is asked only for other names,
    // such as an element of an array past the first).
    GLint getUniformLocationForName(const char* name) const;
    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith4fv(GLint location, const GLfloat* values, unsigned count);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrix, unsigned count);

    GLuint getProgram() const { return program_; }
    const std::string& getVertexSource() const { return vertexSource_; }
    const std::string& getFragmentSource() const { return fragmentSource_; }
    // Forgets the GL objects (after the context was lost) so the program can be built again.
    void reset();

private:
    bool compile(GLuint* shader, GLenum type, const char* source);
    // Uniform values are cached per location so unchanged values are not sent again. A value of the
    // size last sent is compared and kept in place (no allocation once a location was set).
    bool updateUniformCache(GLint location, const void* data, size_t size);
    void cacheUniformLocations();

    struct UniformValue {
        GLint location;
        std::vector<unsigned char> bytes;
    };
    struct UniformName {
        std::string name;
        GLint location;
    };

    GLuint program_ = 0;
    GLuint vertShader_ = 0;
    GLuint fragShader_ = 0;
    GLint mvpLocation_ = -1;
    GLint samplerLocation_ = -1;
    std::string vertexSource_;
    std::string fragmentSource_;
    std::vector<UniformValue> uniformCache_;
    std::vector<UniformName> uniformNames_;
};

} // namespace engine
