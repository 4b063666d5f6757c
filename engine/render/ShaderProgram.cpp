// Shader programs.
#include "engine/render/ShaderProgram.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Matrix.h"

#include <cstring>
#include <vector>

namespace engine {

namespace {

// GLSL ES fragment shaders must declare a float precision; the default keeps shaders written
// without one valid (a second declaration in the source is allowed). Not before a #version line.
const char* kShaderPrelude = "precision mediump float;\n";

// Gives an empty string for a null name, an unreadable file and an empty file alike; the caller
// treats them all as failure.
std::string readText(const char* file)
{
    if (!file)
        return std::string();
    std::string full = FileUtils::getInstance().fullPathForFilename(file);
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::getInstance().getFileData(full.c_str(), "rb", &size);
    if (!bytes)
        return std::string();
    // Built from the reported size, so the buffer needs no terminating zero. The buffer belongs to
    // this function and is freed once copied.
    std::string text(reinterpret_cast<char*>(bytes), size);
    delete[] bytes;
    return text;
}

} // namespace

ShaderProgram* ShaderProgram::createWithFilenames(const char* vertexFile, const char* fragmentFile)
{
    return createWith<ShaderProgram>([&](ShaderProgram* program) {
        return program->initWithVertexShaderFilename(vertexFile, fragmentFile);
    });
}

ShaderProgram* ShaderProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource)
{
    return createWith<ShaderProgram>([&](ShaderProgram* program) {
        return program->initWithVertexShaderByteArray(vertexSource, fragmentSource);
    });
}

// link() and reset() zero the shader ids, so shader objects are left to delete here only when the
// program was compiled but never linked.
ShaderProgram::~ShaderProgram()
{
    if (vertShader_)
        glDeleteShader(vertShader_);
    if (fragShader_)
        glDeleteShader(fragShader_);
    if (program_)
        gl::deleteProgram(program_);
}

// Makes no GL delete calls, because after a context loss the old ids may name other objects in the
// new context. The cached uniform values must go as well: otherwise a value equal to the old one
// would be skipped and the rebuilt program would keep its zero.
void ShaderProgram::reset()
{
    program_ = vertShader_ = fragShader_ = 0;
    mvpLocation_ = samplerLocation_ = -1;
    uniformCache_.clear();
    uniformNames_.clear();
}

// When compilation fails the shader is deleted and *shader set to 0, which
// initWithVertexShaderByteArray() relies on to know what is left to clean up.
bool ShaderProgram::compile(GLuint* shader, GLenum type, const char* source)
{
    if (!source)
        return false;
    *shader = glCreateShader(type);
    bool prelude = type == GL_FRAGMENT_SHADER && !std::strstr(source, "#version");
    // GL joins the two strings into one source. The empty first string lets shaders without the
    // prelude use the same call.
    const char* sources[] = {prelude ? kShaderPrelude : "", source};
    glShaderSource(*shader, 2, sources, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        GLint length = 0;
        glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
        // At least one zero byte, so the log call gets a valid string even when GL has no message.
        std::vector<char> text(length > 0 ? length : 1, '\0');
        glGetShaderInfoLog(*shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
        log(1, "shader: %s shader does not compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
            text.data());
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

bool ShaderProgram::initWithVertexShaderByteArray(const char* vertexSource, const char* fragmentSource)
{
    if (!vertexSource || !fragmentSource)
        return false;
    // Copied before compiling, so the getters return the sources even when compilation fails.
    vertexSource_ = vertexSource;
    fragmentSource_ = fragmentSource;
    uniformCache_.clear();
    // The fragment shader is not tried when the vertex shader fails. A failed compile() cleans up
    // after itself, so only a vertex shader that did compile can remain to be deleted.
    if (!compile(&vertShader_, GL_VERTEX_SHADER, vertexSource) ||
        !compile(&fragShader_, GL_FRAGMENT_SHADER, fragmentSource)) {
        if (vertShader_)
            glDeleteShader(vertShader_);
        vertShader_ = 0;
        return false;
    }
    // Attached but not linked, which leaves room for addAttribute() before link().
    program_ = glCreateProgram();
    glAttachShader(program_, vertShader_);
    glAttachShader(program_, fragShader_);
    return true;
}

bool ShaderProgram::initWithVertexShaderFilename(const char* vertexFile, const char* fragmentFile)
{
    std::string vertex = readText(vertexFile);
    std::string fragment = readText(fragmentFile);
    if (vertex.empty() || fragment.empty()) {
        log(1, "shader: cannot read %s or %s", vertexFile ? vertexFile : "(null)", fragmentFile ? fragmentFile : "(null)");
        return false;
    }
    return initWithVertexShaderByteArray(vertex.c_str(), fragment.c_str());
}

// The binding counts from the next link; on a program already linked it changes nothing until it
// is linked again.
void ShaderProgram::addAttribute(const char* name, GLuint index)
{
    if (program_ && name)
        glBindAttribLocation(program_, index, name);
}

bool ShaderProgram::link()
{
    if (!program_)
        return false;
    glLinkProgram(program_);
    // Deleting an attached shader only marks it, and GL frees it when the program goes. This
    // happens before the status check, so after a failed link the shaders are gone too and the
    // program must be initialised again.
    if (vertShader_)
        glDeleteShader(vertShader_);
    if (fragShader_)
        glDeleteShader(fragShader_);
    vertShader_ = fragShader_ = 0;
    GLint status = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (!status) {
        GLint length = 0;
        glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(length > 0 ? length : 1, '\0');
        glGetProgramInfoLog(program_, static_cast<GLsizei>(text.size()), nullptr, text.data());
        log(1, "shader: program does not link: %s", text.data());
        gl::deleteProgram(program_);
        // With the id at 0, addAttribute(), updateUniforms() and another link() return early.
        program_ = 0;
        return false;
    }
    // Linking sets the uniforms back to zero, so values remembered from before no longer match
    // what GL holds.
    uniformCache_.clear();
    cacheUniformLocations();
    return true;
}

// Fills uniformNames_ so that later lookups need no GL call. An active array reported as "u_v[0]"
// is stored twice with one location, as "u_v" and as "u_v[0]".
void ShaderProgram::cacheUniformLocations()
{
    uniformNames_.clear();
    GLint count = 0, longest = 0;
    glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::vector<char> name(longest > 0 ? static_cast<size_t>(longest) + 1 : 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program_, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size, &type,
                           name.data());
        std::string n(name.data(), static_cast<size_t>(length));
        GLint location = glGetUniformLocation(program_, n.c_str());
        // Built-in uniforms such as gl_DepthRange can be listed as active but have no location.
        if (location < 0)
            continue;
        // An array is reported as "name[0]"; its bare name means the same element.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0)
            uniformNames_.push_back({n.substr(0, n.size() - 3), location});
        // The move empties n, so the entry for the bare name has to be made before this one.
        uniformNames_.push_back({std::move(n), location});
    }
}

void ShaderProgram::updateUniforms()
{
    if (!program_)
        return;
    // A uniform the program lacks gives -1, which the setters silently ignore through
    // updateUniformCache().
    mvpLocation_ = glGetUniformLocation(program_, kUniformMVPMatrix);
    samplerLocation_ = glGetUniformLocation(program_, kUniformSampler);
    // glUniform calls act on the program in use, so it has to be bound before the sampler is set.
    // The same holds for callers of the other setters.
    use();
    if (samplerLocation_ >= 0)
        setUniformLocationWith1i(samplerLocation_, 0);
}

void ShaderProgram::use()
{
    gl::useProgram(program_);
}

// Returns true when the caller must send the value to GL. The value is recorded before it is sent,
// so calling a setter while another program is in use would leave the cache claiming a value this
// program never received.
bool ShaderProgram::updateUniformCache(GLint location, const void* data, size_t size)
{
    if (location < 0)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (UniformValue& cached : uniformCache_) {
        if (cached.location != location)
            continue;
        // Compares raw bytes: a different size counts as a change, and 0.0f and -0.0f differ,
        // which costs only one more send.
        if (cached.bytes.size() == size && std::memcmp(cached.bytes.data(), bytes, size) == 0)
            return false;
        cached.bytes.assign(bytes, bytes + size);
        return true;
    }
    uniformCache_.push_back({location, std::vector<unsigned char>(bytes, bytes + size)});
    return true;
}

void ShaderProgram::setUniformsForBuiltins()
{
    // Projection stands on the left so that a vertex goes through the model-view matrix first.
    Mat4 mvp = MatrixStack::projection().top() * MatrixStack::modelView().top();
    setUniformLocationWithMatrix4fv(mvpLocation_, mvp.m, 1);
}

// Writes the same uniform as setUniformsForBuiltins(), so whichever of the two ran last decides
// what the next draw uses.
void ShaderProgram::setUniformsForProjectionOnly()
{
    setUniformLocationWithMatrix4fv(mvpLocation_, MatrixStack::projection().top().m, 1);
}

GLint ShaderProgram::getUniformLocationForName(const char* name) const
{
    if (!program_ || !name)
        return -1;
    for (const UniformName& u : uniformNames_)
        if (u.name == name)
            return u.location;
    // Reached for array elements past the first and for unknown names, which give -1.
    return glGetUniformLocation(program_, name);
}

void ShaderProgram::setUniformLocationWith1i(GLint location, GLint i1)
{
    if (updateUniformCache(location, &i1, sizeof i1))
        glUniform1i(location, i1);
}

void ShaderProgram::setUniformLocationWith1f(GLint location, GLfloat f1)
{
    if (updateUniformCache(location, &f1, sizeof f1))
        glUniform1f(location, f1);
}

void ShaderProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2)
{
    GLfloat v[2] = {f1, f2};
    if (updateUniformCache(location, v, sizeof v))
        glUniform2f(location, f1, f2);
}

void ShaderProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4)
{
    GLfloat v[4] = {f1, f2, f3, f4};
    if (updateUniformCache(location, v, sizeof v))
        glUniform4f(location, f1, f2, f3, f4);
}

// count is the number of vec4 values, not floats: a count of 2 compares and sends 32 bytes.
void ShaderProgram::setUniformLocationWith4fv(GLint location, const GLfloat* values, unsigned count)
{
    if (updateUniformCache(location, values, sizeof(GLfloat) * 4 * count))
        glUniform4fv(location, static_cast<GLsizei>(count), values);
}

// One matrix is 64 bytes. OpenGL ES 2.0 accepts only GL_FALSE for the transpose argument, so the
// matrix must already be column by column.
void ShaderProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrix, unsigned count)
{
    if (updateUniformCache(location, matrix, sizeof(GLfloat) * 16 * count))
        glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrix);
}

} // namespace engine
