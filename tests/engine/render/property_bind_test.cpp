/*
 * Follows a named value from a property to a shader's uniform. bind finds the uniform by name or
 * adds it, setValue changes only the property, apply copies the value into the uniform's cache and
 * marks it as not uploaded, and the shader's next use sends it to the program. Values of different
 * types are never converted: the call is refused and a message logged. Apart from the last test,
 * everything runs on shaders that were never built and needs no GL context.
 */
#include "engine/render/property_bind.h"

#include "engine/render/gl_shader.h"
#include "tests/engine/render/shader_test_support.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using tq::GLShader;
using tq::PropertyBind;

// A shader that was never built holds uniforms at location -1; no GL call is made for them.
TEST(PropertyBindTest, UniformsMakePropertiesOfTheirTypeAndValue) {
    GLShader shader;
    auto* uniform = shader.addUniform<tq::Matrix3x3>("warp", tq::Matrix3x3{});
    ASSERT_NE(uniform, nullptr);
    EXPECT_EQ(uniform->location(), -1);
    EXPECT_TRUE(uniform->isComposite());
    const auto property = uniform->createPropertyBind();
    EXPECT_EQ(property->name(), "warp");
    // The id is the hash of the name, the same key findUniform takes.
    EXPECT_EQ(property->nameId(), tq::hashString("warp"));
    EXPECT_EQ(property->type(), tq::UniformType::Mat3);
    EXPECT_EQ(property->as<tq::Matrix3x3>()->value(), tq::kIdentity3x3);
    // A property made by a uniform is not bound to it; it needs its own bind before apply has any
    // effect.
    EXPECT_EQ(property->uniform(), nullptr);
    EXPECT_FALSE(shader.addUniform<float>("alpha", 0.0f)->isComposite());
}

// A draw changes the cache; a material made afterwards still starts from what the shader declares.
TEST(PropertyBindTest, NewPropertiesStartFromTheDeclaredValueNotTheLastDrawn) {
    GLShader shader;
    auto* uniform = shader.addUniform<float>("alpha", 0.5f);
    ASSERT_NE(uniform, nullptr);
    // The uniform holds two values: setValue replaces the cached one with 0.25, while the declared
    // 0.5 stays for new properties.
    uniform->setValue(0.25f);
    EXPECT_EQ(uniform->createPropertyBind()->as<float>()->value(), 0.5f);
    EXPECT_EQ(uniform->value(), 0.25f);
}

TEST(PropertyBindTest, CloneIsUnboundWithTheSameNameAndValue) {
    GLShader shader;
    PropertyBind<tq::Vector3> tint("tint", {1, 2, 3});
    // The shader declares no "tint", so bind adds the uniform instead of returning null.
    ASSERT_NE(tint.bind(shader), nullptr);
    const auto copy = tint.clone();
    EXPECT_EQ(copy->name(), "tint");
    EXPECT_EQ(copy->as<tq::Vector3>()->value(), (tq::Vector3{1, 2, 3}));
    EXPECT_EQ(copy->uniform(), nullptr);
    // Binding the copy finds the uniform the first property added, so two properties can share one
    // uniform.
    EXPECT_EQ(copy->bind(shader), tint.uniform());
}

TEST(PropertyBindTest, ApplyCopiesTheLastValueAndMarksTheUniform) {
    GLShader shader;
    PropertyBind<float> alpha("alpha", 0.25f);
    // Unbound: nothing to apply to.
    alpha.apply();
    // The cast holds because bind returns only a uniform of the property's own type. The new
    // uniform starts with the property's 0.25.
    auto* uniform = static_cast<tq::GLUniformTemplate<float>*>(alpha.bind(shader));
    ASSERT_NE(uniform, nullptr);
    EXPECT_EQ(uniform->value(), 0.25f);
    // Set by hand, as nothing is uploaded without a program; the false at the end can then only
    // come from apply.
    uniform->setUploaded(true);
    alpha.setValue(0.5f);
    alpha.setValue(0.75f);
    // Both setValue calls stayed in the property. Only apply moves a value across, and then just
    // the last one, 0.75.
    EXPECT_EQ(uniform->value(), 0.25f);
    alpha.apply();
    EXPECT_EQ(uniform->value(), 0.75f);
    EXPECT_FALSE(uniform->uploaded());
}

TEST(PropertyBindTest, ValuesOfAnotherTypeAreRefused) {
    GLShader shader;
    shader.addUniform<float>("alpha", 0.5f);
    // A property bound to a uniform of another type stays unbound.
    {
        PropertyBind<tq::Matrix4x4> alpha("alpha", tq::kIdentity4x4);
        tq::test::LogCapture capture;
        EXPECT_EQ(alpha.bind(shader), nullptr);
        EXPECT_NE(capture.take().find("Uniform \"alpha\" is of type float: a value of type mat4"),
                  std::string::npos);
        // The refused bind left the property unbound, so apply does nothing and the float keeps
        // its 0.5.
        alpha.apply();
        EXPECT_EQ(shader.findUniform(tq::hashString("alpha"))->as<float>()->value(), 0.5f);
    }
    // A property asked for another type answers null.
    {
        PropertyBind<int32_t> count("count", 3);
        tq::test::LogCapture capture;
        EXPECT_EQ(count.as<tq::Vector4>(), nullptr);
        EXPECT_NE(capture.take().find("Property \"count\" is of type int: a value of type vec4"),
                  std::string::npos);
    }
    // Copying between properties of two types changes nothing.
    {
        PropertyBind<float> small("v", 1.0f);
        const PropertyBind<tq::Matrix4x4> large("v", tq::kIdentity4x4);
        tq::test::LogCapture capture;
        // The types are compared before anything is written, so a mat4's sixteen floats never
        // reach the single float.
        EXPECT_FALSE(small.copyValue(large));
        capture.take();
        EXPECT_EQ(small.value(), 1.0f);
        const PropertyBind<float> other("v", 2.0f);
        EXPECT_TRUE(small.copyValue(other));
        EXPECT_EQ(small.value(), 2.0f);
    }
}

class PropertyBindGlTest : public tq::test::GlFixture {};

TEST_F(PropertyBindGlTest, AppliedValueReachesTheProgramOnceAtTheNextUse) {
    // The raw string is broken off to splice in the shared vertex source. CDATA lets shader code
    // hold characters such as < without escaping.
    const auto shader = tq::test::loadFromXmlText<GLShader>(std::string(R"(<shader rid="GLShader">
<source type="vertex"><![CDATA[)") + tq::test::kQuadVertexSource + R"(]]></source>
<source type="fragment"><![CDATA[#version 450 core
uniform vec4 tint;
out vec4 colour;
void main() { colour = tint; }
]]></source></shader>)");
    ASSERT_EQ(shader->state(), tq::ResourceState::Loaded);
    // The location is asked of GL itself, so the check does not lean on the engine's own lookup.
    const GLint location = glGetUniformLocation(shader->program(), "tint");
    PropertyBind<tq::Vector4> tint("tint", {});
    tint.bind(*shader);
    tint.setValue({1, 0, 0, 1});
    tint.setValue({0, 1, 0, 1});
    tint.apply();
    shader->use();
    float value[4] = {};
    // Reading back from the program shows what was really sent: green, the second of the two
    // values set before the single apply.
    glGetUniformfv(shader->program(), location, value);
    EXPECT_EQ((tq::Vector4{value[0], value[1], value[2], value[3]}), (tq::Vector4{0, 1, 0, 1}));
    // Not applied again: the next use sends nothing.
    glUniform4f(location, 0, 0, 0, 0);
    shader->use();
    glGetUniformfv(shader->program(), location, value);
    // The zeros were written past the engine's cache. Had use sent the value again, green would
    // have put 1 back here.
    EXPECT_EQ(value[1], 0.0f);
    glUseProgram(0);
}

} // namespace
