/*
 * Tests GLMaterial from its XML text to the pixels it produces. The fixture writes a shader, a
 * texture, a shader state and materials into a temporary folder and loads them through one
 * ResourceManager. Loading turns the shader's uniforms and the material's own text into typed
 * properties; bind() then carries their values to the GL program and attaches textures and blocks.
 * Most tests follow that path by comparing a property, which changes at once, with the program's
 * uniform, which changes only at a bind. The rest cover copying, type mismatches, shader
 * replacement and shaders rebuilt or cleared under a live material.
 */
#include "engine/render/gl_material.h"

#include "engine/core/resource_manager.h"
#include "engine/render/gl_shader.h"
#include "engine/render/shader_state.h"
#include "tests/engine/render/shader_test_support.h"
#include "tests/support/colour_target.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using tq::GLMaterial;
using tq::GLShader;
using tq::hashString;
using tq::Vector4;

// The output is tint times the texel times scale. Gloss, warp and flag are multiplied by zero, so
// the shader mentions uniforms of several types without their values showing in the colour.
const char* const kFragment = R"(#version 450 core
uniform vec4 tint;
uniform float gloss;
uniform mat3 warp;
uniform int flag;
uniform sampler2D albedo;
layout(std140) uniform Scale { vec4 scale; };
out vec4 colour;
void main() {
    colour = tint * texelFetch(albedo, ivec2(0), 0) * scale + vec4(gloss * warp[0][0] * float(flag) * 0.0);
}
)";

// The image has a size but no pixel data, so a test that depends on the texture's colour has to
// fill it first.
std::string textureXml() {
    return "<texture rid=\"GLTexture2D\"><sampler><filter>nearest</filter><mipmap>none</mipmap>"
           "<compression>RGBA8</compression></sampler><rawimage width=\"2\" height=\"2\"/></texture>";
}

// A folder with a shader, a texture, a shader state and materials that use them, loaded through
// one manager as the game loads them.
class GLMaterialGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // Block location 5 is the binding point at which the shader looks for Scale.
        // tintMaterial() places scale.state at the same number, and the two must agree for the
        // shader to see the block. CDATA lets the GLSL stand in the XML unescaped.
        dir.write("fx/tint.shader", std::string("<shader rid=\"GLShader\"><source type=\"vertex\"><![CDATA[") +
                                        tq::test::kQuadVertexSource +
                                        "]]></source><source type=\"fragment\"><![CDATA[" + kFragment +
                                        "]]></source><block location=\"5\">Scale</block></shader>");
        dir.write("fx/white.tex", textureXml());
        dir.write("fx/scale.state", "<s rid=\"ShaderState\">vec4 scale = 0.5, 1, 1, 1</s>");
    }

    GLMaterial* loadMaterial(const std::string& name, const std::string& body) {
        const std::string path = dir.write("fx/" + name, "<m rid=\"GLMaterial\">" + body + "</m>");
        return tq::resourceCast<GLMaterial>(manager.get(path));
    }

    // The standard material of these tests. Its uniforms text mixes the accepted forms on purpose:
    // with and without an equals sign, and separated by semicolons or a line break.
    GLMaterial* tintMaterial() {
        return loadMaterial("tint.mat",
                            "<shader rid=\"file://tint.shader\"/>"
                            "<texture rid=\"file://white.tex\" bind=\"albedo\"/>"
                            "<block rid=\"file://scale.state\" location=\"5\" name=\"scale\"/>"
                            "<uniforms>vec4 tint = 1, 0.5, 0.25, 1; float gloss 2\nbool flag false; mat3 warp 3</uniforms>");
    }

    // Reads what the GL program holds, not what the property holds; between an update and the next
    // bind the two differ.
    Vector4 uniformVec4(const GLMaterial& material, const char* name) {
        const GLuint program = material.shader()->program();
        float value[4] = {};
        glGetUniformfv(program, glGetUniformLocation(program, name), value);
        return {value[0], value[1], value[2], value[3]};
    }

    // Members are destroyed in reverse order, so the manager and its resources go before the
    // folder they were loaded from.
    tq::test::TempDir dir;
    tq::ResourceManager manager;
};

TEST_F(GLMaterialGlTest, TexturesTakeUnitsInOrderAndFailedOnesStillConsumeTheirs) {
    GLMaterial* material = loadMaterial("units.mat",
                                        "<shader rid=\"file://tint.shader\"/>"
                                        "<texture rid=\"file://white.tex\" tiu=\"2\"/>"
                                        "<texture rid=\"file://white.tex\" bind=\"second\"/>"
                                        "<texture rid=\"file://missing.tex\"/>"
                                        "<texture rid=\"file://scale.state\"/>"
                                        "<texture rid=\"file://white.tex\"/>");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->state(), tq::ResourceState::Loaded);
    std::vector<int32_t> units;
    for (const auto& entry : material->textures()) {
        units.push_back(entry.unit);
        EXPECT_NE(entry.texture, nullptr);
    }
    // The first texture asks for unit 2 and the second follows with 3. The missing file and the
    // shader state, which is no texture, use up 4 and 5 without leaving an entry, so the last
    // texture gets 6.
    EXPECT_EQ(units, (std::vector<int32_t>{2, 3, 6}));
    // "bind" makes an int property of the unit, which becomes a uniform of the shader.
    const tq::GLUniform* second = material->shader()->findUniform(hashString("second"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(material->findProperty(hashString("second"))->uniform(), second);
    EXPECT_EQ(material->findProperty(hashString("second"))->as<int32_t>()->value(), 3);
}

TEST_F(GLMaterialGlTest, ReadsTheShaderUniformsThenTheUniformsText) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    const auto value = [material](const char* name) { return material->findProperty(hashString(name)); };
    EXPECT_EQ(value("tint")->as<Vector4>()->value(), (Vector4{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(value("gloss")->as<float>()->value(), 2.0f);
    EXPECT_EQ(value("flag")->as<int32_t>()->value(), 0);
    // A single number fills only the first element of the matrix; the others keep the identity
    // that matrix uniforms start with.
    EXPECT_EQ(value("warp")->as<tq::Matrix3x3>()->value(), (tq::Matrix3x3{{3, 0, 0, 0, 1, 0, 0, 0, 1}}));
    // Every property names a uniform of the shader, of its own type.
    for (const auto& property : material->properties()) {
        ASSERT_NE(property->uniform(), nullptr) << property->name();
        EXPECT_EQ(property->uniform()->type(), property->type()) << property->name();
    }
    // This material has no shader, so its properties come from the text alone. A bool is stored as
    // an int32_t, with "yes" and "1" giving 1, "false" and "0" giving 0.
    const auto bools = loadMaterial("bools.mat", "<uniforms>bool a 0; bool b yes; bool c false; bool d 1</uniforms>");
    const int32_t expected[] = {0, 1, 0, 1};
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bools->findProperty(hashString(names[i]))->as<int32_t>()->value(), expected[i]) << names[i];
}

TEST_F(GLMaterialGlTest, BoundMaterialDrawsAQuadIntoAFramebuffer) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->shader()->state(), tq::ResourceState::Loaded);
    const std::array<uint8_t, 4> white = {255, 255, 255, 255};
    // The texture file carries no pixels, so it is made white here; otherwise the product below
    // would rest on undefined contents.
    glClearTexImage(material->textures()[0].texture->glName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());

    tq::test::ColourTarget target;
    ASSERT_TRUE(target.make(4, 4));
    GLuint vertexArray = 0;
    glCreateVertexArrays(1, &vertexArray);
    // The core profile needs a vertex array for the draw, though no attributes are set up in it.
    glBindVertexArray(vertexArray);

    material->bind(tq::MaterialBind::kAll);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    std::array<uint8_t, 4 * 4 * 4> pixels{};
    glGetTextureImage(target.texture.glName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.size(), pixels.data());
    // tint (1, 0.5, 0.25, 1) times white times the block's scale (0.5, 1, 1, 1).
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // In bytes, red is 1 * 0.5 * 255 = 127.5, green 0.5 * 1 * 255 = 127.5 and blue 0.25 * 1 *
        // 255 = 63.75; the tolerance of 1 allows for either rounding.
        EXPECT_NEAR(pixels[i], 128, 1) << i;
        EXPECT_NEAR(pixels[i + 1], 128, 1) << i;
        EXPECT_NEAR(pixels[i + 2], 64, 1) << i;
        EXPECT_EQ(pixels[i + 3], 255) << i;
    }
}

TEST_F(GLMaterialGlTest, PropertyValuesReachTheirUniformsAtTheNextBind) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    material->bind(tq::MaterialBind::kUniforms | tq::MaterialBind::kUseProgram);
    EXPECT_EQ(uniformVec4(*material, "tint"), (Vector4{1, 0.5f, 0.25f, 1}));
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), material->shader()->program());

    // Without use program the values still reach the program, and the current one stays.
    constexpr tq::NameId kTint = hashString("tint");
    material->updateProperty(kTint, Vector4{0, 1, 0, 1});
    // No property has this name, and the update must not disturb tint.
    material->updateProperty(hashString("nothing"), 1.0f);
    // updateProperty() changes only the property; the program still holds the value from the last
    // bind.
    EXPECT_EQ(uniformVec4(*material, "tint"), (Vector4{1, 0.5f, 0.25f, 1}));
    const auto other = tq::test::loadFromXmlText<GLShader>(
        std::string("<shader rid=\"GLShader\"><source type=\"vertex\"><![CDATA[") + tq::test::kQuadVertexSource +
        "]]></source></shader>");
    // Makes a different program current, so that the next bind can be seen to leave it so while it
    // writes to the material's own program.
    other->use();
    material->bind(tq::MaterialBind::kUniforms);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), other->program());
    EXPECT_EQ(uniformVec4(*material, "tint"), (Vector4{0, 1, 0, 1}));
    glUseProgram(0);
}

// Tries the three ways a value can arrive: the uniforms text, updateProperty() and copyProperty().
// In each case the property keeps its type and value and the mismatch is logged. Each scope has
// its own capture, so a message cannot satisfy a later check.
TEST_F(GLMaterialGlTest, ValuesOfAnotherTypeNeverReachAProperty) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    constexpr tq::NameId kTint = hashString("tint");
    // A uniforms line of another type than the shader's uniform.
    {
        tq::test::LogCapture capture;
        GLMaterial* wrong = loadMaterial("wrong.mat", "<shader rid=\"file://tint.shader\"/><uniforms>mat4 tint 1</uniforms>");
        EXPECT_NE(capture.take().find("Property \"tint\" is of type vec4: a value of type mat4"),
                  std::string::npos);
        // The shader's uniform made tint a vec4 of zeros before the text was read, and the refused
        // mat4 line leaves it that way.
        EXPECT_EQ(wrong->findProperty(kTint)->as<Vector4>()->value(), tq::kZeroVector4);
    }
    // An update of another type.
    {
        tq::test::LogCapture capture;
        material->updateProperty(kTint, 1.0f);
        EXPECT_NE(capture.take().find("is of type vec4: a value of type float"), std::string::npos);
        EXPECT_EQ(material->findProperty(kTint)->as<Vector4>()->value(), (Vector4{1, 0.5f, 0.25f, 1}));
    }
    // A copy from another material's property of another type.
    {
        GLMaterial other;
        // With no shader to dictate a type, setProperty() creates tint as an int, which gives the
        // copy its mismatch.
        other.setProperty<int32_t>("tint", 1);
        tq::test::LogCapture capture;
        material->copyProperty(kTint, other);
        EXPECT_NE(capture.take().find("is of type vec4: a value of type int"), std::string::npos);
        EXPECT_EQ(material->findProperty(kTint)->as<Vector4>()->value(), (Vector4{1, 0.5f, 0.25f, 1}));
    }
}

TEST_F(GLMaterialGlTest, PropertiesRebindWhenTheShaderIsRebuiltOrCleared) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    GLShader* shader = material->shader();
    // A reload links a new program, so the uniform objects the properties pointed to are replaced.
    ASSERT_EQ(shader->reload(tq::ResourceState::LoadRequested, &manager), tq::ResourceState::Loaded);
    EXPECT_EQ(shader->linkCount(), 2u);
    // The pointers are checked only after this bind, which is where the material is expected to
    // pick up the shader's new uniforms.
    material->bind(tq::MaterialBind::kUniforms | tq::MaterialBind::kUseProgram);
    const tq::PropertyBase* tint = material->findProperty(hashString("tint"));
    EXPECT_EQ(tint->uniform(), shader->findUniform(hashString("tint")));
    EXPECT_EQ(uniformVec4(*material, "tint"), (Vector4{1, 0.5f, 0.25f, 1}));
    // Cleared without a rebuild: the properties hold no deleted uniform.
    shader->unload();
    material->bind(tq::MaterialBind::kAll);
    EXPECT_EQ(tint->uniform(), shader->findUniform(hashString("tint")));
    // An unloaded shader has no program to look names up in, so the uniform made for the property
    // has location -1, which GL ignores when a value is sent.
    EXPECT_EQ(tint->uniform()->location(), -1);
    glUseProgram(0);
}

// A copy takes over the shader pointer, the textures and the property values, but not the blocks.
// Its properties start without uniforms and get them at the copy's first bind.
TEST_F(GLMaterialGlTest, CopySharesShaderAndTexturesWithoutBlocks) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->findBlock("scale"), nullptr);
    GLMaterial copy(*material);
    EXPECT_EQ(copy.shader(), material->shader());
    ASSERT_EQ(copy.textures().size(), 1u);
    EXPECT_EQ(copy.textures()[0].texture, material->textures()[0].texture);
    EXPECT_TRUE(copy.blocks().empty());
    ASSERT_EQ(copy.properties().size(), material->properties().size());
    for (size_t i = 0; i < copy.properties().size(); ++i) {
        EXPECT_EQ(copy.properties()[i]->name(), material->properties()[i]->name());
        EXPECT_EQ(copy.properties()[i]->uniform(), nullptr);
    }
    EXPECT_EQ(copy.findProperty(hashString("tint"))->as<Vector4>()->value(), (Vector4{1, 0.5f, 0.25f, 1}));
    copy.updateProperty(hashString("tint"), Vector4{0, 0, 1, 1});
    copy.bind(tq::MaterialBind::kUniforms | tq::MaterialBind::kUseProgram);
    EXPECT_NE(copy.findProperty(hashString("tint"))->uniform(), nullptr);
    // Both materials use one program, so a uniform there holds the value of whichever material was
    // bound last.
    EXPECT_EQ(uniformVec4(copy, "tint"), (Vector4{0, 0, 1, 1}));
    glUseProgram(0);
}

TEST_F(GLMaterialGlTest, BlocksAreBoundWithTheMaterial) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    tq::ShaderStateInterface* block = material->findBlock("scale");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->bindingIndex(), 5u);
    // Empties the binding point, so the buffer found there afterwards must have been put there by
    // bind(). The kUniforms flag alone is enough for blocks.
    glBindBufferBase(GL_UNIFORM_BUFFER, 5, 0);
    material->bind(tq::MaterialBind::kUniforms);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 5, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), block->buffer());
    // A block without a name gets one of its own; "binding" serves when "location" is absent.
    GLMaterial* unnamed = loadMaterial("unnamed.mat", "<block rid=\"file://scale.state\" binding=\"6\"/>");
    ASSERT_EQ(unnamed->blocks().size(), 1u);
    EXPECT_EQ(unnamed->blocks()[0]->bindingIndex(), 6u);
}

TEST_F(GLMaterialGlTest, PropertiesByCodeAndFromOtherMaterials) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    GLMaterial other;
    other.setProperty<float>("gloss", 9.0f);
    other.setProperty<int32_t>("borderFlag", 1);
    // The property exists, but this material has no shader and so no uniform for it. The copy made
    // below, in a material with a shader, does count as bound.
    EXPECT_FALSE(other.hasBoundBorderFlag());
    // The three copies differ: gloss overwrites an existing property, borderFlag creates a new
    // one, and absent, which the source lacks, creates nothing.
    material->copyProperty(hashString("gloss"), other);
    material->copyProperty(hashString("borderFlag"), other);
    material->copyProperty(hashString("absent"), other);
    EXPECT_EQ(material->findProperty(hashString("gloss"))->as<float>()->value(), 9.0f);
    EXPECT_EQ(material->findProperty(hashString("borderFlag"))->as<int32_t>()->value(), 1);
    EXPECT_TRUE(material->hasBoundBorderFlag());
    EXPECT_EQ(material->findProperty(hashString("absent")), nullptr);
}

// A Transient shader belongs to the material that holds it, so the test never deletes it by hand;
// setting a different shader does.
TEST_F(GLMaterialGlTest, TransientShaderIsDeletedWhenReplaced) {
    GLMaterial* material = tintMaterial();
    ASSERT_NE(material, nullptr);
    GLMaterial own;
    auto* transient = new GLShader();
    transient->setOwnership(tq::ResourceOwnership::Transient);
    own.setShader(transient);
    // Replacing a shader by itself must not delete it, or the material would keep a dangling
    // pointer.
    own.setShader(transient);  // the same shader again is kept
    EXPECT_EQ(own.shader(), transient);
    own.setShader(material->shader());  // leak checking sees that the transient one is gone
    EXPECT_EQ(own.shader(), material->shader());
}

// The uniforms text here names no file, yet without a manager the load is refused before even that
// is read.
TEST_F(GLMaterialGlTest, WithoutAManagerNothingIsRead) {
    const auto material = tq::test::loadFromXmlText<GLMaterial>(
        "<m rid=\"LMAT\"><uniforms>float a 1</uniforms></m>");
    EXPECT_EQ(material->state(), tq::ResourceState::Refused);
    EXPECT_TRUE(material->properties().empty());
}

} // namespace
