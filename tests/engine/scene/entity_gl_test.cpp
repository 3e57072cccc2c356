/*
 * Draws entities in a real GL context and reads back what was bound and uploaded. An entity with a
 * transform state and a skinning palette has to send its world matrix and joint matrices to the
 * uniform slots named in its XML; one without them must leave the slots alone.
 */
#include "engine/scene/entity.h"

#include "engine/core/resource_manager.h"
#include "engine/render/skinning_palette.h"
#include "engine/render/transform_state.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/engine/scene/recording_renderable.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/math_expect.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using tq::Matrix4x4;
using tq::test::isNear;

class EntityGlTest : public tq::test::GlFixture {};

GLuint boundAt(GLuint index) {
    GLint buffer = 0;
    // The indexed query answers for one binding slot, where a plain query would give the general
    // binding point.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, index, &buffer);
    return static_cast<GLuint>(buffer);
}

std::vector<Matrix4x4> bufferMatrices(GLuint buffer, size_t offset, size_t count) {
    std::vector<Matrix4x4> matrices(count);
    // Reading by buffer name leaves the bindings untouched, so a check of the contents cannot
    // disturb a later check of the slots.
    glGetNamedBufferSubData(buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(count * sizeof(Matrix4x4)),
                            matrices.data());
    return matrices;
}

TEST_F(EntityGlTest, DrawBindsTheTransformStateAndThePalette) {
    tq::ResourceManager manager;
    tq::Entity entity;
    ASSERT_EQ(tq::test::loadXml(entity, R"(<e rid="Entity">
        <transform type="euler">1 2 3 0 0.5 0</transform>
        <renderable rid="RecordingRenderable"/>
        <skeleton rid="Skeleton">
            <joint name="root"><invBindPose>1 0 0 0 0 1 0 0 0 0 1 0 0 -1 0 1</invBindPose>
                <joint name="tip"/></joint>
        </skeleton>
        <transformstate rid="TransformState" bind="3"/>
        <skin rid="SkinningPalette" joints="2" bind="4"/>
    </e>)", &manager),
              tq::ResourceState::Loaded);
    tq::TransformState* state = entity.transformState();
    ASSERT_NE(state, nullptr);
    // The skinning matrices are derived from the joints' world matrices, so those are updated
    // first.
    entity.pose()->updateWorldMatrices();
    entity.pose()->updateSkinningMatrices();
    // Both slots are emptied first, so that a buffer found there afterwards was bound by the draw.
    glBindBufferBase(GL_UNIFORM_BUFFER, 3, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 4, 0);

    entity.draw(0);

    const Matrix4x4& world = entity.transform().world().currentMatrix();
    EXPECT_TRUE(isNear(state->block().model, world));
    EXPECT_EQ(boundAt(3), state->buffer());
    EXPECT_TRUE(isNear(bufferMatrices(state->buffer(), offsetof(tq::TransformBlock, model), 1)[0], world));
    GLuint palette = boundAt(4);
    ASSERT_NE(palette, 0u);
    const std::vector<Matrix4x4>& skinning = entity.pose()->skinningMatrices();
    ASSERT_EQ(skinning.size(), 2u);
    const std::vector<Matrix4x4> sent = bufferMatrices(palette, 0, 2);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(isNear(sent[i], skinning[i])) << "joint " << i;
    // The root's inverse bind pose moves it by -1 in y, so its skinning matrix is not the
    // identity. Without this, a palette left at identities could pass the comparison above.
    EXPECT_FALSE(isNear(skinning[0], tq::kIdentity4x4));
}

TEST_F(EntityGlTest, DrawWithoutStatesBindsNothing) {
    tq::ResourceManager manager;
    tq::Entity entity;
    tq::test::loadXml(entity, R"(<e rid="Entity"><renderable rid="RecordingRenderable"/></e>)", &manager);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    entity.draw(0);
    EXPECT_EQ(boundAt(0), 0u);
    // The single recorded call shows that the draw did reach the renderable, and was not merely
    // skipped along with the bindings.
    EXPECT_EQ(static_cast<tq::test::RecordingRenderable*>(entity.renderable())->calls.size(), 1u);
}

} // namespace
