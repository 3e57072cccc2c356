/*
 * Checks the block of matrices and frame values that the engine shares with its shaders through a
 * uniform buffer. The first tests look only at the values held in memory: setters store a matrix
 * and, when told to upload, recompute the products that depend on it. They need no GL context, as
 * the state has no buffer until it is loaded or bound. The GL tests then cover the choice of
 * binding point and let a compute shader read the block, so that its layout and matrix convention
 * are compared with the engine's own arithmetic.
 */
#include "engine/render/transform_state.h"

#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_shader.h"
#include "tests/engine/render/shader_test_support.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/math_expect.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

using tq::Matrix4x4;
using tq::TransformState;
using tq::Vector4;
using tq::test::isNear;
using tq::test::loadFromXmlText;

// The offset goes into the last row because points are row vectors multiplied from the left.
// Products therefore read in the order of application: model * view * projection.
Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m;
    m.setRow(3, {x, y, z, 1});
    return m;
}

// A camera at the position, turned about +y by the angle, and the view (world to eye) it gives.
Matrix4x4 viewOfCamera(const tq::Vector3& position, float angle) {
    // The first three rows are the camera's axes in the world and the last is its position; the
    // second row keeps the identity's value because a turn about y leaves that axis alone.
    Matrix4x4 camera;
    camera.setRow(0, {std::cos(angle), 0, -std::sin(angle), 0});
    camera.setRow(2, {std::sin(angle), 0, std::cos(angle), 0});
    camera.setRow(3, {position.x, position.y, position.z, 1});
    Matrix4x4 view;
    // The camera matrix maps eye to world, so the view is its inverse. It holds just a rotation
    // and a translation, as a rigid inverse requires.
    camera.rigidInverse(view);
    return view;
}

Vector4 transformed(const Vector4& point, const Matrix4x4& m) {
    Vector4 out;
    m.transform(point, out);
    return out;
}

TEST(TransformStateTest, StartsWithIdentitiesAndTheDefaultFrameTime) {
    const TransformState state;
    const tq::TransformBlock& block = state.block();
    for (const Matrix4x4* m : {&block.projection, &block.view, &block.model, &block.projectionView,
                               &block.projectionViewModel, &block.viewModel})
        EXPECT_EQ(*m, tq::kIdentity4x4);
    // All four components start at zero. Once a view is set w is 1, even for the identity, as the
    // next test shows.
    EXPECT_EQ(block.cameraPosition, tq::kZeroVector4);
    EXPECT_EQ(block.viewport, (tq::Vector4T<int32_t>{}));
    EXPECT_EQ(block.frameCount, 0u);
    // Compared by its bits, so the default must match exactly and not just nearly. The shader test
    // further down reads the same untouched field as 1/60.
    EXPECT_EQ(std::bit_cast<uint32_t>(block.frameTime), 0x3C888889u);
    EXPECT_EQ(block.clockTime, 0.0f);
    EXPECT_EQ(state.bindingIndex(), TransformState::kUnsetBinding);
    EXPECT_EQ(state.buffer(), 0u);
}

// The eye position is the view's inverse applied to the origin: a view that moves the world by (1,
// 2, 3) belongs to an eye at (-1, -2, -3). It has to be current after a deferred call too.
TEST(TransformStateTest, SetViewStoresTheEyePositionUploadedOrNot) {
    const struct {
        const char* what;
        Matrix4x4 view;
        Vector4 camera;
    } cases[] = {
        {"identity", tq::kIdentity4x4, {0, 0, 0, 1}},
        {"translation", translation(1, 2, 3), {-1, -2, -3, 1}},
        {"turned camera", viewOfCamera({4, 5, -6}, 0.7f), {4, 5, -6, 1}},
    };
    for (const bool upload : {false, true}) {
        for (const auto& c : cases) {
            TransformState state;
            state.setView(c.view, upload);
            EXPECT_TRUE(isNear(state.block().cameraPosition, c.camera, 1e-4f)) << c.what;
            EXPECT_EQ(state.block().view, c.view) << c.what;
        }
    }
}

TEST(TransformStateTest, UploadingSettersRecomputeTheProductsOfTheirInput) {
    const Matrix4x4 projection = Matrix4x4::perspective(60, 1.5, 0.1, 100);
    const Matrix4x4 view = viewOfCamera({1, 2, 3}, 0.3f);
    const Matrix4x4 model = translation(5, 0, 0);
    TransformState state;
    state.setProjection(projection, true);
    state.setView(view, true);
    state.setModel(model, true);
    const tq::TransformBlock& b = state.block();
    EXPECT_EQ(b.projectionView, view * projection);
    // The brackets matter: the comparison is exact, and float matrix products can differ in their
    // last bits when grouped in another way.
    EXPECT_EQ(b.projectionViewModel, model * (view * projection));
    EXPECT_EQ(b.viewModel, model * view);
    EXPECT_FALSE(state.uploadPending());

    // A deferred model leaves the products stale; the next uploading setter recomputes all three.
    const Matrix4x4 later = translation(0, 7, 0);
    state.setModel(tq::kIdentity4x4, false);
    EXPECT_TRUE(state.uploadPending());
    // The deferred identity is stored, but the product still holds the earlier model.
    EXPECT_EQ(b.viewModel, model * view);
    state.setModel(later, true);
    EXPECT_EQ(b.projectionView, view * projection);
    EXPECT_EQ(b.projectionViewModel, later * (view * projection));
    EXPECT_EQ(b.viewModel, later * view);
    // Only a new buffer ends the full recomputation.
    EXPECT_TRUE(state.uploadPending());
}

class TransformStateGlTest : public tq::test::GlFixture {};

// Loading creates the buffer at once and settles the binding point, with bind taking precedence
// over location. An object that was never loaded gets its buffer from `bindAt` instead.
TEST_F(TransformStateGlTest, BindingPointIsBindElseLocationElseZero) {
    const struct {
        const char* attributes;
        uint32_t point;
    } cases[] = {{" location=\"1\" bind=\"2\"", 2}, {" location=\"1\"", 1}, {"", 0}};
    for (const auto& c : cases) {
        const auto state = loadFromXmlText<TransformState>(std::string("<t rid=\"TransformState\"") + c.attributes + "/>");
        EXPECT_EQ(state->state(), tq::ResourceState::Loaded);
        EXPECT_EQ(state->bindingIndex(), c.point) << c.attributes;
        EXPECT_NE(state->buffer(), 0u);
    }
    // Never read: the buffer comes with the first bindAt.
    TransformState state;
    state.bindAt(5);
    EXPECT_EQ(state.bindingIndex(), 5u);
    GLint bound = 0;
    // Asks the GL what is bound at point 5, so the test does not depend on the state's own record
    // of it.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 5, &bound);
    EXPECT_NE(state.buffer(), 0u);
    EXPECT_EQ(static_cast<GLuint>(bound), state.buffer());
}

TEST_F(TransformStateGlTest, ShadersReadTheBlockAsTheEngineComputesIt) {
    // The block has to match the engine's struct byte for byte: six matrices of 64 bytes put
    // cameraPosition at 384, and the reserved fields keep viewport at 416 and frameCount at 440.
    // GLSL reads each stored row as a column, so `matrix * point` here equals the engine's point
    // times matrix. The block location 3 must agree with the state's bind value below.
    const auto shader = loadFromXmlText<tq::GLShader>(R"(<shader rid="GLShader"><source type="compute"><![CDATA[
#version 450 core
layout(local_size_x = 1) in;
layout(std140) uniform Transforms {
    mat4 projection; mat4 view; mat4 model; mat4 projectionView; mat4 projectionViewModel; mat4 viewModel;
    vec4 cameraPosition; vec4 reserved0; ivec4 viewport; uvec2 reserved1; uint frameCount; float frameTime; float clockTime;
};
layout(std430, binding = 0) buffer Results { vec4 clip; vec4 eye; vec4 camera; ivec4 port; vec4 times; };
uniform vec4 point;
void main() {
    clip = projectionViewModel * point;
    eye = viewModel * point;
    camera = cameraPosition;
    port = viewport;
    times = vec4(float(frameCount), frameTime, clockTime, 0.0);
}
]]></source><block location="3">Transforms</block></shader>)");
    ASSERT_EQ(shader->state(), tq::ResourceState::Loaded);

    const auto state = loadFromXmlText<TransformState>("<t rid=\"TransformState\" bind=\"3\"/>");
    const Matrix4x4 projection = Matrix4x4::perspective(60, 1.5, 0.1, 100);
    const Matrix4x4 view = viewOfCamera({1, 2, 3}, 0.3f);
    const Matrix4x4 model = translation(5, 0, -2);
    state->setProjection(projection, true);
    state->setView(view, true);
    state->setModel(model, true);
    // Writing through `block()` changes only the copy in memory, and no setter follows, so the
    // explicit `upload()` has to carry these values to the buffer.
    state->block().viewport = {0, 0, 640, 480};
    state->block().frameCount = 42;
    state->block().clockTime = 2.5f;
    state->upload();
    state->bind();

    // Mirrors the shader's Results block: five vectors of 16 bytes each, so std430 adds no
    // padding.
    struct Results {
        Vector4 clip, eye, camera;
        tq::Vector4T<int32_t> port;
        Vector4 times;
    } results{};
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferData(buffer, sizeof results, nullptr, GL_DYNAMIC_READ);
    // Storage buffers have binding points of their own, so 0 here does not collide with the
    // uniform block at 3.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    const Vector4 point{0.5f, -1, 2, 1};
    shader->addUniform("point", point);
    shader->use();
    // Mesa's software driver, once it has run work against the test context's pbuffer, copies it
    // to the X server on release, which Xvfb refuses; a framebuffer object keeps the pbuffer out.
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glDispatchCompute(1, 1, 1);
    // Shader writes to a storage buffer are not ordered with later buffer reads by themselves;
    // without this barrier the read below could return old contents.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glGetNamedBufferSubData(buffer, 0, sizeof results, &results);
    glDeleteBuffers(1, &buffer);

    // The expected values apply the matrices one after another while the shader uses ready-made
    // products, so rounding differs and a tolerance is needed.
    EXPECT_TRUE(isNear(results.clip, transformed(transformed(transformed(point, model), view), projection), 1e-4f));
    EXPECT_TRUE(isNear(results.eye, transformed(transformed(point, model), view), 1e-4f));
    EXPECT_TRUE(isNear(results.camera, Vector4{1, 2, 3, 1}, 1e-4f));
    EXPECT_EQ(results.port, (tq::Vector4T<int32_t>{0, 0, 640, 480}));
    EXPECT_TRUE(isNear(results.times, Vector4{42, 1.0f / 60.0f, 2.5f, 0}));
}

// Nothing here registers the type, so the lookup succeeds only if the engine's own code has done
// so.
TEST(TransformStateRegistryTest, RegistersUnderItsNameOnly) {
    EXPECT_EQ(tq::ResourceTypeRegistry::instance().typeIdOf("TransformState"), TransformState::kTypeId);
}

} // namespace
