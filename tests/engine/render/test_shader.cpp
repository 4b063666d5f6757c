// Programs: uniform locations come from the names looked up at link time, the same as GL's, and
// uniform values are sent only when they change.
#include "engine/render/ShaderProgram.h"
#include "tests/support/GLTestContext.h"

using namespace quarnel_test;

namespace {

const char* kVertex = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
uniform vec4 u_offsets[3];
void main() {
    gl_Position = u_MVPMatrix * a_position + u_offsets[0] + u_offsets[2];
}
)";
const char* kFragment = R"(
uniform vec4 u_tint;
uniform float u_unused_in_output;
void main() {
    gl_FragColor = u_tint;
}
)";

class ShaderTest : public GLTest {};

TEST_F(ShaderTest, UniformLocationsFromLinkTimeMatchGL)
{
    engine::ShaderProgram* program = engine::ShaderProgram::createWithByteArrays(kVertex, kFragment);
    ASSERT_NE(program, nullptr);
    program->retain();
    program->addAttribute(kAttributeNamePosition, 0);
    ASSERT_TRUE(program->link());
    GLuint id = program->getProgram();
    for (const char* name : {"u_MVPMatrix", "u_tint", "u_offsets", "u_offsets[0]", "u_offsets[2]",
                             "u_unused_in_output", "u_no_such", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(program->getUniformLocationForName(name), glGetUniformLocation(id, name));
    }
    EXPECT_GE(program->getUniformLocationForName("u_tint"), 0);
    EXPECT_EQ(program->getUniformLocationForName(nullptr), -1);

    // A value is sent when it differs from the last one sent to that location, whatever its size.
    program->use();
    GLint tint = program->getUniformLocationForName("u_tint");
    GLfloat got[4] = {};
    program->setUniformLocationWith4f(tint, 0.25f, 0.5f, 0.75f, 1);
    glGetUniformfv(id, tint, got);
    EXPECT_EQ(got[1], 0.5f);
    glUniform4f(tint, 0, 0, 0, 0); // behind the cache's back
    program->setUniformLocationWith4f(tint, 0.25f, 0.5f, 0.75f, 1); // unchanged: not sent
    glGetUniformfv(id, tint, got);
    EXPECT_EQ(got[1], 0.0f);
    program->setUniformLocationWith4f(tint, 0.25f, 0.5f, 0.75f, 0.5f); // changed: sent
    glGetUniformfv(id, tint, got);
    EXPECT_EQ(got[1], 0.5f);
    EXPECT_EQ(got[3], 0.5f);
    program->release();
}

} // namespace
