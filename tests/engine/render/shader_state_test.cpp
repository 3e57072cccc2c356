#include "engine/render/shader_state.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_shader.h"
#include "tests/engine/render/shader_test_support.h"
#include "tests/support/gl_test_context.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using tq::ShaderState;
using tq::test::loadFromXmlText;

class ShaderStateGlTest : public tq::test::GlFixture {};

std::vector<size_t> offsetsOf(const ShaderState& state) {
    std::vector<size_t> offsets;
    for (const auto& member : state.members())
        offsets.push_back(member->offset());
    return offsets;
}

std::vector<unsigned char> bufferBytes(GLuint buffer) {
    GLint size = 0;
    glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    glGetNamedBufferSubData(buffer, 0, size, bytes.data());
    return bytes;
}

template <class T>
T valueAt(const std::vector<unsigned char>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST_F(ShaderStateGlTest, LaysOutTheBlockLikeTheGlStd140BlockAndUploadsTheValues) {
    const auto state = loadFromXmlText<ShaderState>(
        "<s rid=\"ShaderState\">float a = 1.5; vec3 b = 1, 2, 3\nfloat c 4; mat3 d 9; vec2 e = 5, 6</s>");
    ASSERT_EQ(state->state(), tq::ResourceState::Loaded);
    EXPECT_EQ(offsetsOf(*state), (std::vector<size_t>{0, 16, 28, 32, 80}));
    EXPECT_EQ(state->blockSize(), 88u);
    const auto bytes = bufferBytes(state->buffer());
    ASSERT_EQ(bytes.size(), 88u);
    EXPECT_EQ(valueAt<float>(bytes, 0), 1.5f);
    EXPECT_EQ(valueAt<tq::Vector3>(bytes, 16), (tq::Vector3{1, 2, 3}));
    EXPECT_EQ(valueAt<float>(bytes, 28), 4.0f);
    EXPECT_EQ(valueAt<tq::Matrix3x3>(bytes, 32), (tq::Matrix3x3{{9, 0, 0, 0, 1, 0, 0, 0, 1}}));
    EXPECT_EQ(valueAt<tq::Vector2>(bytes, 80), (tq::Vector2{5, 6}));

    // GL places the members of the same std140 block at the same offsets.
    const auto shader = loadFromXmlText<tq::GLShader>(R"(<shader rid="GLShader"><source type="vertex"><![CDATA[
#version 450 core
layout(std140) uniform S { float a; vec3 b; float c; mat3 d; vec2 e; };
void main() { gl_Position = vec4(a + b.x + c + d[0][0] + e.x); }
]]></source></shader>)");
    const char* names[] = {"a", "b", "c", "d", "e"};
    GLuint indices[5] = {};
    GLint offsets[5] = {};
    glGetUniformIndices(shader->program(), 5, names, indices);
    glGetActiveUniformsiv(shader->program(), 5, indices, GL_UNIFORM_OFFSET, offsets);
    EXPECT_EQ(std::vector<GLint>(offsets, offsets + 5), (std::vector<GLint>{0, 16, 28, 32, 80}));
}

TEST_F(ShaderStateGlTest, AlignsScalarsOnFourAndTheRestOnSixteenBytes) {
    const struct {
        const char* text;
        std::vector<size_t> offsets;
        size_t size;
    } cases[] = {
        {"float a 1; vec2 b 1 2", {0, 16}, 24},
        {"vec3 a 1 2 3; float b 1", {0, 12}, 16},
        {"mat3 a 1; float b 1", {0, 36}, 40},
        {"bool a true; int b 1; uint c 1; ivec4 d 1", {0, 4, 8, 16}, 32},
        {"mat2 a 1; mat4 b 1; uivec3 c 1; float d 1", {0, 16, 80, 92}, 96},
        {"float a 1; frob x 1; float short; sampler s 1; float b 2", {0, 4}, 8},
    };
    for (const auto& c : cases) {
        const auto state = loadFromXmlText<ShaderState>(std::string("<s rid=\"SHDS\">") + c.text + "</s>");
        EXPECT_EQ(offsetsOf(*state), c.offsets) << c.text;
        EXPECT_EQ(state->blockSize(), c.size) << c.text;
        EXPECT_EQ(bufferBytes(state->buffer()).size(), c.size) << c.text;
    }
}

TEST_F(ShaderStateGlTest, BindsAtBindElseLocationElseZero) {
    const struct {
        const char* attributes;
        GLuint point;
    } cases[] = {{" bind=\"3\" location=\"1\"", 3}, {" location=\"5\"", 5}, {"", 0}};
    for (const auto& c : cases) {
        const auto state =
            loadFromXmlText<ShaderState>(std::string("<s rid=\"ShaderState\"") + c.attributes + ">float a 1</s>");
        EXPECT_EQ(state->bindingIndex(), c.point) << c.attributes;
        GLint bound = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, c.point, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), state->buffer()) << c.attributes;
    }
    // Never read: no binding point and no buffer.
    EXPECT_EQ(ShaderState().bindingIndex(), ShaderState::kUnsetBinding);
    // An element without text: no members, an empty buffer, still bound.
    const auto empty = loadFromXmlText<ShaderState>("<s rid=\"ShaderState\" bind=\"6\"/>");
    EXPECT_TRUE(empty->members().empty());
    EXPECT_NE(empty->buffer(), 0u);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 6, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), empty->buffer());
}

TEST_F(ShaderStateGlTest, RepeatedNameKeepsBothMembersAndFindsTheLast) {
    const auto state = loadFromXmlText<ShaderState>("<s rid=\"ShaderState\">float a 1; float a 2</s>");
    ASSERT_EQ(state->members().size(), 2u);
    EXPECT_EQ(state->findMember("a"), state->members()[1].get());
    const auto bytes = bufferBytes(state->buffer());
    EXPECT_EQ(valueAt<float>(bytes, 0), 1.0f);
    EXPECT_EQ(valueAt<float>(bytes, 4), 2.0f);
}

TEST_F(ShaderStateGlTest, UploadRewritesTheMembersAndBindAtMovesTheBinding) {
    const auto state = loadFromXmlText<ShaderState>("<s rid=\"ShaderState\">vec4 a 1 2 3 4</s>");
    const float zeros[4] = {};
    glNamedBufferSubData(state->buffer(), 0, sizeof zeros, zeros);
    state->upload();
    EXPECT_EQ(valueAt<tq::Vector4>(bufferBytes(state->buffer()), 0), (tq::Vector4{1, 2, 3, 4}));
    state->bindAt(7);
    EXPECT_EQ(state->bindingIndex(), 7u);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 7, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), state->buffer());
    // Reading again lays the block out anew.
    state->unload();
    EXPECT_EQ(state->buffer(), 0u);
    EXPECT_TRUE(state->members().empty());
}

TEST(ShaderStateTest, RegistersUnderItsNameAndAlias) {
    const auto& registry = tq::ResourceTypeRegistry::instance();
    EXPECT_EQ(registry.typeIdOf("ShaderState"), ShaderState::kTypeId);
    EXPECT_EQ(registry.typeIdOf("SHDS"), ShaderState::kTypeId);
}

} // namespace
