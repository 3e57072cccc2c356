/*
 * Loads shader states from XML text and checks the uniform block they produce, through the state's
 * own accessors and by reading the buffer back from GL. Offsets and sizes are compared with
 * worked-out std140 values and with what GL reports for the same block in a real shader. Further
 * tests follow the binding point through its attributes and bindAt, and the buffer through upload
 * and unload. All but the registry test make GL calls and so need a current context.
 */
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

// Reads the whole storage back from GL, so the tests see what was really uploaded and not the
// state's own values. The name must belong to an existing buffer object.
std::vector<unsigned char> bufferBytes(GLuint buffer) {
    GLint size = 0;
    glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    glGetNamedBufferSubData(buffer, 0, size, bytes.data());
    return bytes;
}

// Copies the bytes out because the offset need not suit T's alignment. T must be trivially
// copyable, and offset plus sizeof(T) must lie within the bytes; nothing here checks that.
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
    // A vec3 aligns to 16, so b skips from 4 to 16, and c fills the four bytes left behind it at
    // 28. d takes three 16-byte rows from 32 to 80, and e ends the block at 88, which is not
    // rounded up to a multiple of 16.
    EXPECT_EQ(offsetsOf(*state), (std::vector<size_t>{0, 16, 28, 32, 80}));
    EXPECT_EQ(state->blockSize(), 88u);
    const auto bytes = bufferBytes(state->buffer());
    ASSERT_EQ(bytes.size(), 88u);
    EXPECT_EQ(valueAt<float>(bytes, 0), 1.5f);
    EXPECT_EQ(valueAt<tq::Vector3>(bytes, 16), (tq::Vector3{1, 2, 3}));
    EXPECT_EQ(valueAt<float>(bytes, 28), 4.0f);
    // A mat3 is three rows, each on 16 bytes, as the shader reads its columns.
    EXPECT_EQ(valueAt<tq::Vector3>(bytes, 32), (tq::Vector3{9, 0, 0}));
    // The text gave one number for nine components; the others keep their identity values.
    EXPECT_EQ(valueAt<tq::Vector3>(bytes, 48), (tq::Vector3{0, 1, 0}));
    EXPECT_EQ(valueAt<tq::Vector3>(bytes, 64), (tq::Vector3{0, 0, 1}));
    EXPECT_EQ(valueAt<tq::Vector2>(bytes, 80), (tq::Vector2{5, 6}));
}

// The same members declared in a GLSL std140 block lie where GL puts them, whatever the mix.
TEST_F(ShaderStateGlTest, OffsetsMatchWhatGlGivesTheSameBlock) {
    // Each size is where the last member ends, without padding: mat3 a fills 48 bytes, so float b
    // ends at 52. In the row with mat2 and mat4, uivec3 c ends at 108 and d uses the four bytes up
    // to 112.
    const struct {
        const char* state;
        const char* glsl;
        size_t size;
    } cases[] = {
        {"float a 1; vec3 b 1; float c 1; mat3 d 1; vec2 e 1", "float a; vec3 b; float c; mat3 d; vec2 e;", 88},
        {"float a 1; vec2 b 1 2", "float a; vec2 b;", 16},
        {"vec3 a 1 2 3; float b 1", "vec3 a; float b;", 16},
        {"mat3 a 1; float b 1", "mat3 a; float b;", 52},
        {"bool a true; int b 1; uint c 1; ivec4 d 1", "bool a; int b; uint c; ivec4 d;", 32},
        {"mat2 a 1; mat4 b 1; uivec3 c 1; float d 1", "mat2 a; mat4 b; uvec3 c; float d;", 112},
        {"float a 1; vec2 b 1; float c 1; vec2 d 1; mat2 e 1", "float a; vec2 b; float c; vec2 d; mat2 e;", 64},
    };
    for (const auto& c : cases) {
        const auto state = loadFromXmlText<ShaderState>(std::string("<s rid=\"SHDS\">") + c.state + "</s>");
        EXPECT_EQ(state->blockSize(), c.size) << c.state;
        EXPECT_EQ(bufferBytes(state->buffer()).size(), c.size) << c.state;
        // The shader's main never reads the block, yet its members can be queried, because GL
        // treats the members of a std140 block as active.
        const auto shader = loadFromXmlText<tq::GLShader>(
            std::string(R"(<shader rid="GLShader"><source type="vertex"><![CDATA[
#version 450 core
layout(std140) uniform S { )") + c.glsl + R"( };
void main() { gl_Position = vec4(0.0); }
]]></source></shader>)");
        const auto offsets = offsetsOf(*state);
        GLint blockSize = 0;
        glGetActiveUniformBlockiv(shader->program(), 0, GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
        // GL may report more than the end of the last member, so only a smaller size fails.
        EXPECT_GE(static_cast<size_t>(blockSize), c.size) << c.state;
        const char* names[] = {"a", "b", "c", "d", "e"};
        for (size_t i = 0; i < offsets.size(); ++i) {
            GLuint index = GL_INVALID_INDEX;
            glGetUniformIndices(shader->program(), 1, &names[i], &index);
            ASSERT_NE(index, GL_INVALID_INDEX) << c.glsl << " " << names[i];
            GLint offset = -1;
            glGetActiveUniformsiv(shader->program(), 1, &index, GL_UNIFORM_OFFSET, &offset);
            EXPECT_EQ(static_cast<size_t>(offset), offsets[i]) << c.state << " " << names[i];
        }
    }
    // Words that declare nothing leave no gap.
    const auto skipped =
        loadFromXmlText<ShaderState>("<s rid=\"SHDS\">float a 1; frob x 1; float short; sampler s 1; float b 2</s>");
    // frob and sampler are not member types and short has no value, so b follows a directly at
    // offset 4.
    EXPECT_EQ(offsetsOf(*skipped), (std::vector<size_t>{0, 4}));
    EXPECT_EQ(skipped->blockSize(), 8u);
}

// bind wins when both attributes are given, and location counts only without it. The indexed query
// confirms that loading has already bound the buffer there, with no call to bindAt.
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

// The layout follows the text, with both members stored at offsets 0 and 4, while lookup by name
// gives the later one.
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
    // Wiping the buffer directly, past the state, shows that upload sends the members' values
    // again.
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

// Needs no GL context, as it only asks the registry. The alias is the rid that some of the texts
// above use.
TEST(ShaderStateTest, RegistersUnderItsNameAndAlias) {
    const auto& registry = tq::ResourceTypeRegistry::instance();
    EXPECT_EQ(registry.typeIdOf("ShaderState"), ShaderState::kTypeId);
    EXPECT_EQ(registry.typeIdOf("SHDS"), ShaderState::kTypeId);
}

} // namespace
