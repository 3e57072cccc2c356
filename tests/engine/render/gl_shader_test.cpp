/*
 * Tests GLShader from XML text to a linked program, with GL's own introspection as the reference
 * for locations, bindings and types. Sources are compiled and linked on load, and the GLSL is
 * scanned for uniforms, which become typed objects that keep a value until use() sends it. Failed
 * builds are judged by the resulting state and the captured log. Later tests cover source files
 * found through the manager, unloading, and release on a thread without a context. The last two
 * need no GL context and run outside the fixture.
 */
#include "engine/render/gl_shader.h"

#include "engine/core/resource_manager.h"
#include "engine/render/shader_source_file.h"
#include "tests/engine/render/shader_test_support.h"
#include "tests/support/hostile_paths.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

namespace {

using tq::GLShader;
using tq::UniformType;
using tq::test::loadFromXmlText;

class GLShaderGlTest : public tq::test::GlFixture {};

std::string shaderXml(const std::string& body) { return "<shader rid=\"GLShader\">" + body + "</shader>"; }

// CDATA keeps characters such as < in the GLSL from being read as markup. The text must not
// contain the closing mark ]]> itself, which would end the section early.
std::string source(const char* type, const std::string& text) {
    return std::string("<source type=\"") + type + "\"><![CDATA[" + text + "]]></source>";
}

// Declares 15 plain uniforms, one for each type in uniformTypeOfGl(), and uses all of them in main
// so that the linker keeps them active. The rest tests the scan: several declarations on a line, a
// trailing comment, a declaration commented out, a sampler and a block.
const std::string kFragmentAllTypes = R"(#version 450 core
uniform float f; uniform int i; uniform uint u;
uniform vec2 v2; uniform ivec2 iv2; uniform uvec2 uv2;
uniform vec3 v3; uniform ivec3 iv3; uniform uvec3 uv3;
uniform vec4 v4; uniform ivec4 iv4; uniform uvec4 uv4;
uniform mat2 m2; uniform mat3 m3;
uniform mat4 m4; // trailing comment
uniform sampler2D tex;
// uniform float commented;
layout(std140) uniform Extra { vec4 extra; };
out vec4 colour;
void main() {
    float s = f + float(i) + float(u) + v2.x + float(iv2.x) + float(uv2.x) + v3.x + float(iv3.x) + float(uv3.x)
        + v4.x + float(iv4.x) + float(uv4.x) + m2[0][0] + m3[0][0] + m4[0][0];
    colour = vec4(s) + texture(tex, vec2(0.0)) + extra;
}
)";

// A mapping kept apart from the engine's own, so the two can be compared. A GL type missing from
// the table makes at() throw, which fails the test instead of passing unnoticed.
UniformType uniformTypeOfGl(GLenum type) {
    static const std::map<GLenum, UniformType> types = {
        {GL_FLOAT, UniformType::Float},
        {GL_INT, UniformType::Int},
        {GL_UNSIGNED_INT, UniformType::Uint},
        {GL_FLOAT_VEC2, UniformType::Vec2},
        {GL_INT_VEC2, UniformType::IVec2},
        {GL_UNSIGNED_INT_VEC2, UniformType::UVec2},
        {GL_FLOAT_VEC3, UniformType::Vec3},
        {GL_INT_VEC3, UniformType::IVec3},
        {GL_UNSIGNED_INT_VEC3, UniformType::UVec3},
        {GL_FLOAT_VEC4, UniformType::Vec4},
        {GL_INT_VEC4, UniformType::IVec4},
        {GL_UNSIGNED_INT_VEC4, UniformType::UVec4},
        {GL_FLOAT_MAT2, UniformType::Mat2},
        {GL_FLOAT_MAT3, UniformType::Mat3},
        {GL_FLOAT_MAT4, UniformType::Mat4},
    };
    return types.at(type);
}

TEST_F(GLShaderGlTest, CompileErrorEndsInStateFourWithTheFailedStageLogged) {
    // The capture has to exist before the load, because the build logs during it.
    tq::test::LogCapture capture;
    const auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", tq::test::kQuadVertexSource) + source("fragment", "#version 450 core\nnot glsl;\n")));
    const std::string log = capture.take();
    EXPECT_EQ(shader->state(), GLShader::kBuildFailed);
    EXPECT_NE(log.find("\nCompiler log: \n--------------\nBuild results:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Fragment Shader #"), std::string::npos) << log;
    EXPECT_NE(log.find(": FAILED\nLog: "), std::string::npos) << log;
    // The vertex stage compiles, so the log holds an OK beside the FAILED; one failed stage is
    // enough for the link to be left out.
    EXPECT_NE(log.find(": OK"), std::string::npos) << log;
    EXPECT_NE(log.find("\n##\nLink Results:\nNo link performed.\n"), std::string::npos) << log;
}

TEST_F(GLShaderGlTest, LinkErrorIsLoggedByLinkAndByTheReader) {
    tq::test::LogCapture capture;
    // Both stages compile, but the vertex stage has no main, so the error appears only at the
    // link.
    const auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", "#version 450 core\nvoid notMain() {}\n") +
                  source("fragment", "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n")));
    const std::string log = capture.take();
    EXPECT_EQ(shader->state(), GLShader::kBuildFailed);
    const size_t first = log.find("Link Results:\n");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first match finds the second report, since the link results are
    // expected twice.
    EXPECT_NE(log.find("Link Results:\n", first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("No link performed"), std::string::npos) << log;
}

TEST_F(GLShaderGlTest, AttributeLocationsAndBlockBindingsFollowTheirCounters) {
    // Every input and block is used in main; an unused one could be dropped by the linker, and its
    // location or index could not be queried.
    const std::string vertex = R"(#version 450 core
in vec4 first; in vec4 second; in vec4 third;
layout(std140) uniform A { vec4 a; };
layout(std140) uniform B { vec4 b; };
layout(std140) uniform C { vec4 c; };
void main() { gl_Position = first + second + third + a + b + c; }
)";
    const auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", vertex) + "<attribute>first</attribute><attribute location=\"3\">second</attribute>"
                  "<attribute>third</attribute><block>A</block><block location=\"2\">B</block><block>C</block>"));
    ASSERT_EQ(shader->state(), tq::ResourceState::Loaded);
    const GLuint program = shader->program();
    // An attribute without a location takes the number after the previous one: first gets 0,
    // second asks for 3, and third goes on with 4.
    EXPECT_EQ(glGetAttribLocation(program, "first"), 0);
    EXPECT_EQ(glGetAttribLocation(program, "second"), 3);
    EXPECT_EQ(glGetAttribLocation(program, "third"), 4);
    const struct {
        const char* name;
        // Blocks count the same way, from their own counter: A gets 0, B asks for 2 and C follows
        // with 3.
        GLint binding;
    } blocks[] = {{"A", 0}, {"B", 2}, {"C", 3}};
    for (const auto& b : blocks) {
        GLint binding = -1;
        glGetActiveUniformBlockiv(program, glGetUniformBlockIndex(program, b.name), GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(binding, b.binding) << b.name;
    }
}

TEST_F(GLShaderGlTest, UniformScanFindsEveryActiveUniformWithItsType) {
    // The vertex stage declares f as well, so the scan meets the same name twice.
    const auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", std::string(tq::test::kQuadVertexSource) + "uniform float f;\n") +
                  source("fragment", kFragmentAllTypes)));
    ASSERT_EQ(shader->state(), tq::ResourceState::Loaded);
    const GLuint program = shader->program();
    GLint active = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    int plain = 0;
    for (GLuint index = 0; index < static_cast<GLuint>(active); ++index) {
        char name[64] = {};
        GLint size = 0, block = -1;
        GLenum type = 0;
        glGetActiveUniform(program, index, sizeof name, nullptr, &size, &type, name);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        // Block members and samplers are active uniforms to GL, but the scan makes no objects for
        // them, so they are left out of the comparison.
        if (block != -1 || type == GL_SAMPLER_2D)
            continue;
        ++plain;
        const tq::GLUniform* uniform = shader->findUniform(tq::hashString(name));
        ASSERT_NE(uniform, nullptr) << name;
        EXPECT_EQ(uniform->type(), uniformTypeOfGl(type)) << name;
        EXPECT_EQ(uniform->location(), glGetUniformLocation(program, name)) << name;
    }
    // Guards the loop above, which would also pass if GL reported no uniforms at all.
    EXPECT_EQ(plain, 15);
    // The uniform declared in both stages is one object; samplers, blocks and comments make none.
    EXPECT_EQ(shader->uniforms().size(), 15u);
    EXPECT_EQ(shader->findUniform(tq::hashString("commented")), nullptr);
    // Matrices start as the identity, the rest as zero.
    EXPECT_EQ(shader->findUniform(tq::hashString("m3"))->as<tq::Matrix3x3>()->value(), tq::kIdentity3x3);
    EXPECT_EQ(shader->findUniform(tq::hashString("v3"))->as<tq::Vector3>()->value(), tq::kZeroVector3);
}

TEST_F(GLShaderGlTest, UseSendsOnlyUniformsChangedSinceTheLastUse) {
    const auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", tq::test::kQuadVertexSource) + source("fragment", kFragmentAllTypes)));
    ASSERT_EQ(shader->state(), tq::ResourceState::Loaded);
    const GLuint program = shader->program();
    const GLint f = glGetUniformLocation(program, "f");
    const GLint v3 = glGetUniformLocation(program, "v3");
    // The scan has already made f and v3, so these calls give existing uniforms a new value.
    shader->addUniform<float>("f", 2.5f);
    shader->addUniform<tq::Vector3>("v3", {1, 2, 3});
    shader->use();
    float value[3] = {};
    glGetUniformfv(program, f, value);
    EXPECT_EQ(value[0], 2.5f);
    // Values written behind the shader's back stay until the shader has a new value to send.
    glUniform1f(f, 7.0f);
    glUniform3f(v3, 0, 0, 0);
    shader->addUniform<float>("f", 3.5f);
    shader->use();
    glGetUniformfv(program, f, value);
    EXPECT_EQ(value[0], 3.5f);
    glGetUniformfv(program, v3, value);
    // Only f has a new value, so it goes from 7 to 3.5. Had use() sent everything, v3 would read 1
    // here again instead of the 0 written directly.
    EXPECT_EQ(value[0], 0.0f);
    // A name the program does not use gets location -1, and sending it is harmless.
    EXPECT_EQ(shader->addUniform<float>("unused", 1.0f)->location(), -1);
    shader->use();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
}

TEST_F(GLShaderGlTest, UniformOfAnotherTypeIsNeverWritten) {
    const auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", tq::test::kQuadVertexSource) + source("fragment", kFragmentAllTypes)));
    // Starts after the load, so the log holds only what addUniform() reports.
    tq::test::LogCapture capture;
    // A refused type gives null, so a caller that may name an existing uniform has to check the
    // result.
    EXPECT_EQ(shader->addUniform<tq::Matrix4x4>("f", tq::kIdentity4x4), nullptr);
    EXPECT_NE(capture.take().find("Uniform \"f\" is of type float: a value of type mat4"),
              std::string::npos);
    EXPECT_EQ(shader->findUniform(tq::hashString("f"))->as<float>()->value(), 0.0f);
}

TEST_F(GLShaderGlTest, UnknownStageIsSkippedAndTheOthersBuild) {
    // The word hull names no known stage and the first fragment element is empty; neither keeps
    // the vertex source and the second fragment source from linking.
    const auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", tq::test::kQuadVertexSource) + source("hull", "uniform float ignored;") +
                  "<source type=\"fragment\"/>" +
                  source("fragment", "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n")));
    EXPECT_EQ(shader->state(), tq::ResourceState::Loaded);
    EXPECT_NE(shader->program(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLShaderGlTest, SourceFileFallsBackToTheShaderFolderAndMissingFilesFail) {
    tq::test::TempDir dir;
    dir.write("fx/quad.vert", tq::test::kQuadVertexSource);
    dir.write("fx/white.frag", "#version 450 core\n#pragma TQ append(\"colour.glsl\")\nvoid main() { c = vec4(1.0); }\n");
    dir.write("fx/colour.glsl", "out vec4 c;\n");
    const std::string path = dir.write(
        "fx/white.shader",
        shaderXml("<source type=\"vertex\" rid=\"file://quad.vert\">ignored text</source>"
                  "<source type=\"fragment\" rid=\"file://white.frag\"/>"));
    tq::ResourceManager manager;
    auto* shader = tq::resourceCast<GLShader>(manager.get(path));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->state(), tq::ResourceState::Loaded);
    // Without the manager's folder the same files are not found: empty sources do not compile.
    tq::test::LogCapture capture;
    tinyxml2::XMLDocument document;
    document.LoadFile(path.c_str());
    GLShader alone;
    // With no manager there is no folder to resolve the names against, so the same XML that loaded
    // above now ends in kBuildFailed.
    EXPECT_EQ(alone.loadFromXml(document.RootElement(), nullptr), GLShader::kBuildFailed);
    EXPECT_NE(capture.take().find(": FAILED"), std::string::npos);
}

TEST_F(GLShaderGlTest, ClearKeepsTheLinkCountAndStartsANewUniformGeneration) {
    const auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", tq::test::kQuadVertexSource) + source("fragment", kFragmentAllTypes)));
    ASSERT_EQ(shader->linkCount(), 1u);
    // Kept because program() returns 0 after unload(), while the check below needs the old GL
    // name.
    const GLuint program = shader->program();
    const uint64_t generation = shader->uniformsGeneration();
    shader->unload();
    // Unloading deletes the uniform objects, so the generation has to change even though no new
    // link took place and linkCount() stays at 1.
    EXPECT_NE(shader->uniformsGeneration(), generation);
    EXPECT_EQ(shader->program(), 0u);
    EXPECT_TRUE(shader->uniforms().empty());
    EXPECT_EQ(shader->linkCount(), 1u);
    // This holds because the program was never made current here; GL puts off deleting a program
    // that is in use.
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_EQ(shader->buildLog(), "Compiler log: \n--------------\nBuild results:\nNo build performed.\n");
}

// A world worker given no context may clear art that the game thread made: the shader is let go
// without a GL call (the loader would abort) and its program stays the context's.
TEST_F(GLShaderGlTest, LetGoOnAThreadWithoutAContextItLeavesItsProgramToTheContext) {
    auto shader = loadFromXmlText<GLShader>(
        shaderXml(source("vertex", tq::test::kQuadVertexSource) + source("fragment", kFragmentAllTypes)));
    const GLuint program = shader->program();
    ASSERT_NE(program, 0u);
    // A context is current on one thread only, so the reset runs where there is none. The join
    // makes sure it has finished before the program is examined.
    std::thread([&shader] { shader.reset(); }).join();
    EXPECT_TRUE(glIsProgram(program));
    // The shader object is gone and has not deleted the program, so the test does it on the thread
    // that has the context.
    glDeleteProgram(program);
}

TEST(GLShaderTest, SourceFileRefusesWhatIsNoRegularFile) {
    const tq::test::HostilePaths hostile;
    tq::ResourceManager manager;
    for (const tq::test::HostilePath& path : hostile.all()) {
        tq::test::LogCapture capture;
        // Starts with old contents to show that a refused read empties the text instead of leaving
        // it as it was.
        std::string text = "stale";
        EXPECT_EQ(tq::readShaderSource(path.path, &manager, text), "") << path.what;
        EXPECT_EQ(text, "") << path.what;
        // Exactly one line may name the path: a refusal must be reported, but not repeated by
        // several layers.
        EXPECT_EQ(tq::test::linesNaming(capture.text(), path.path), 1) << path.what << capture.text();
        EXPECT_NE(capture.text().find(path.logged), std::string::npos) << path.what << capture.text();
    }
}

// The stage words are matched exactly, so "Vertex" with a capital gives 0, the same as a source
// element with no type at all.
TEST(GLShaderTest, SourceTypeMapsTheStageWords) {
    tinyxml2::XMLDocument document;
    const struct {
        const char* xml;
        uint32_t type;
    } cases[] = {
        {"<source type=\"vertex\"/>", GL_VERTEX_SHADER},
        {"<source type=\"tessctrl\"/>", GL_TESS_CONTROL_SHADER},
        {"<source type=\"tesseval\"/>", GL_TESS_EVALUATION_SHADER},
        {"<source type=\"geometry\"/>", GL_GEOMETRY_SHADER},
        {"<source type=\"fragment\"/>", GL_FRAGMENT_SHADER},
        {"<source type=\"compute\"/>", GL_COMPUTE_SHADER},
        {"<source type=\"Vertex\"/>", 0},
        {"<source/>", 0},
    };
    for (const auto& c : cases) {
        // Parse() discards the previous contents, so one document serves all the cases, and the
        // root element is fetched anew for each.
        document.Parse(c.xml);
        EXPECT_EQ(GLShader::sourceType(*document.RootElement()), c.type) << c.xml;
    }
}

} // namespace
