/*
 * Checks a text entity from three sides: as a resource read from XML, as an entity that is placed,
 * culled and given physics, and as something that draws. The first fixture reads elements from
 * strings into one entity and makes no GL call, so its tests run without a context. The second
 * loads real files through a resource manager and counts the triangles the GL generates. Moves
 * follow one pattern: change the transform, call updateColliders, then ask the overlap test or the
 * group.
 */
#include "engine/scene/text_entity.h"

#include "engine/core/resource_manager.h"
#include "engine/physics/overlap_tests.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/sphere.h"
#include "engine/render/font.h"
#include "engine/render/gl_material.h"
#include "engine/render/mesh_culling_record.h"
#include "engine/render/transform_state.h"
#include "engine/scene/camera.h"
#include "engine/scene/world_area.h"

#include "tests/engine/scene/partition_elements.h"
#include "tests/engine/scene/read_xml.h"
#include "tests/support/colour_target.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/math_expect.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tq::ResourceState;
using tq::TextEntity;
using tq::Vector3;
using tq::test::isNear;
using tq::test::loadXml;

// A font without a material; its glyph A is a 4x4 quad.
const char* const kFont = R"(<?xml version="1.0"?><font rid="Font"><common lineHeight="5"/>
    <chars><char id="32" xadvance="2"/><char id="65" width="4" height="4" xadvance="5"/></chars></font>)";

class TextEntityTest : public ::testing::Test {
protected:
    TextEntityTest() { entity.setPath(dir.file("text.xml")); }

    ResourceState read(const std::string& xml) { return loadXml(entity, xml.c_str(), &manager); }

    // Members are destroyed in reverse order: the entity first, then the manager it was read with,
    // and the folder last.
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    TextEntity entity;
};

TEST_F(TextEntityTest, IsAnEntityResourceOfItsOwnType) {
    EXPECT_EQ(entity.typeId(), tq::hashTypeName("TextEntity"));
    EXPECT_TRUE(entity.isKindOf(tq::EntityResourceInterface::kTypeId));
    tq::Resource* made = entity.create();
    EXPECT_NE(tq::resourceCast<TextEntity>(made), nullptr);
    EXPECT_NE(tq::resourceCast<tq::EntityResourceInterface>(made), nullptr);
    delete made;
    EXPECT_EQ(entity.renderFlags, 0xC1u);
    EXPECT_EQ(entity.renderable(), nullptr);
    EXPECT_EQ(entity.surface(), nullptr);
    EXPECT_EQ(entity.effectSurface(0, 0), nullptr);
    // The addresses are compared, not the values: all three accessors must give the one transform,
    // so a move through transform() shows in each of them.
    EXPECT_EQ(&entity.planeTransform(), &entity.transform());
    EXPECT_EQ(&entity.drawTransform(), &entity.transform());
    EXPECT_EQ(&entity.worldTransform(), &entity.transform());
}

TEST_F(TextEntityTest, WithoutATextItLoadsAndDrawsNothing) {
    ASSERT_EQ(read(R"(<t rid="TextEntity"/>)"), ResourceState::Loaded);
    EXPECT_TRUE(entity.isReady());
    EXPECT_EQ(entity.font, nullptr);
    EXPECT_EQ(entity.material, nullptr);
    EXPECT_TRUE(entity.runs.empty());
    // No run: no GL call is made, which a context-less test would not survive.
    entity.drawSection(0, 4, 3);
    entity.draw(0);

    // The same element that loads above is refused when the read gets no manager.
    TextEntity unmanaged;
    EXPECT_EQ(loadXml(unmanaged, R"(<t rid="TextEntity"/>)"), ResourceState::Refused);
}

TEST_F(TextEntityTest, IsPlacedAndCulledLikeAnyEntity) {
    ASSERT_EQ(read(R"(<t rid="TextEntity" glow="true" eventFrame="true"><transform type="euler">0 0 -5</transform>
        <culling rid="sphere"><radius>1</radius></culling></t>)"),
              ResourceState::Loaded);
    EXPECT_EQ(entity.renderFlags, 0xE7u);
    EXPECT_EQ(entity.eventFlags, 0x2u);
    EXPECT_TRUE(isNear(entity.transform().position, Vector3{0, 0, -5}));
    ASSERT_NE(entity.cullingCollider(), nullptr);
    // The collider's transform is a child of the entity's, so moving the entity carries it along;
    // its cached world placement follows when updateColliders runs.
    EXPECT_EQ(entity.cullingCollider()->transform().parent(), &entity.transform());

    // A camera at the origin looking down -z sees the text until it moves behind the camera.
    tq::Camera camera;
    // The cast holds because the element asked for a sphere. With radius 1 it spans z from -6 to
    // -4 at first, in front of the camera, and from 4 to 6 after the move, wholly behind it.
    auto& sphere = static_cast<tq::Sphere&>(*entity.cullingCollider());
    entity.updateColliders();
    EXPECT_NE(tq::overlapFrustumSphere(camera.frustum(), sphere), 0);
    entity.transform().moveTo({0, 0, 5});
    entity.updateColliders();
    EXPECT_EQ(tq::overlapFrustumSphere(camera.frustum(), sphere), 0);
}

// A world area places a text entity as it places any entity: the item's transform moves it, its
// visibility group holds it, and a query of the group finds it only where its culling sphere is.
TEST_F(TextEntityTest, AWorldAreaPlacesItInAGroupThatFindsItWhereItStands) {
    const std::string path = dir.write("area.xml", R"(<area rid="AREA">
        <visibility><group type="linear" name="signs"/></visibility>
        <dynamic><entity name="sign" visibility="signs">
          <prototype rid="TextEntity"><culling rid="sphere"><radius>1</radius></culling><text>A</text></prototype>
          <transform type="euler">10 0 0</transform></entity></dynamic></area>)");
    auto* area = tq::resourceCast<tq::WorldArea>(manager.get(path, {}, false));
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->reload(ResourceState::LoadDeferred, &manager), ResourceState::Loaded);
    auto* sign = dynamic_cast<TextEntity*>(area->findItem(tq::hashString("sign")));
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->text(), "A");
    EXPECT_TRUE(isNear(sign->transform().position, Vector3{10, 0, 0}));
    tq::WorldArea::VisibilityGroup* group = area->findVisibilityGroup("signs");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->contains(sign));

    const auto foundAt = [&](const Vector3& centre) {
        tq::AlignedBox box;
        box.setHalfLengths({1, 1, 1});
        box.moveTo(centre);
        std::vector<tq::EntityInterface*> found;
        group->query(box, found);
        return found == std::vector<tq::EntityInterface*>{sign};
    };
    sign->updateColliders();
    // The box spans x from 10.5 to 12.5 and the sphere around 10 reaches 11, so they overlap
    // although the sign's own position is outside the box. A group that tested positions alone
    // would fail here.
    EXPECT_TRUE(foundAt({11.5f, 0, 0}));
    EXPECT_FALSE(foundAt({0, 0, 0}));
    // The group is not told of the move; refreshing the collider is enough for the query to find
    // the sign at its new place and no longer at the old one.
    sign->transform().moveTo({0, 0, 0});
    sign->updateColliders();
    EXPECT_TRUE(foundAt({0, 0, 0}));
    EXPECT_FALSE(foundAt({11.5f, 0, 0}));
}

TEST_F(TextEntityTest, CullingFallsBackToThePhysicsBodysCollider) {
    ASSERT_EQ(read(R"(<t rid="TextEntity"><transform type="euler">0 2 0</transform>
        <physics rid="PhysicsBody"><collider rid="sphere"><radius>0.5</radius></collider></physics></t>)"),
              ResourceState::Loaded);
    tq::PhysicsBody* body = entity.physicsBody();
    ASSERT_NE(body, nullptr);
    // The body points at the entity's transform instead of keeping its own, so moving the entity
    // moves the body's collider too.
    EXPECT_EQ(body->transform(), &entity.transform());
    EXPECT_EQ(entity.collider(), body->collider());
    EXPECT_EQ(entity.physicsActor(), body->physicsActor());
    EXPECT_EQ(entity.cullingCollider(), body->collider());
    entity.transform().moveTo({0, -2, 0});
    entity.updateColliders();
    EXPECT_TRUE(isNear(entity.collider()->cachedWorldTransform().position, Vector3{0, -2, 0}));
}

TEST_F(TextEntityTest, DeferredReadKeepsPlacementAndFlagsButReplacesTheParts) {
    const std::string font = "file://" + dir.write("f.fnt", kFont);
    ASSERT_EQ(read(R"(<t rid="TextEntity" visible="false"><transform type="euler">1 2 3</transform>
        <culling rid="sphere"/><font rid=")" + font + R"("/></t>)"),
              ResourceState::Loaded);
    EXPECT_NE(entity.font, nullptr);

    // clear() drops the parts, but the placement and flags survive, as the checks after the second
    // read show.
    entity.clear();
    EXPECT_EQ(entity.font, nullptr);
    EXPECT_EQ(entity.cullingCollider(), nullptr);

    // With this state set, the next read is a deferred one: it takes font, culling and physics
    // from the new element and ignores its transform and flags.
    entity.setState(ResourceState::LoadDeferred);
    ASSERT_EQ(read(R"(<t rid="TextEntity" glow="true"><transform type="euler">7 7 7</transform>
        <physics rid="PhysicsBody"><collider rid="sphere"/></physics></t>)"),
              ResourceState::Loaded);
    // 0xC6 lacks two bits of the 0xE7 seen for a visible, glowing entity: 0x01, still off from the
    // first read's visible="false", and 0x20, because the new glow is ignored.
    EXPECT_EQ(entity.renderFlags, 0xC6u);
    EXPECT_TRUE(isNear(entity.transform().position, Vector3{1, 2, 3}));
    EXPECT_EQ(entity.font, nullptr);
    // The first read's sphere is gone and the new element has no culling, so the fallback to the
    // physics collider applies.
    EXPECT_EQ(entity.cullingCollider(), entity.collider());
}

class TextEntityGlTest : public tq::test::GlFixture {
protected:
    // Draws go to a framebuffer of the test's own, never to the context's drawable.
    void SetUp() override {
        GlFixture::SetUp();
        // An ASSERT or a skip in the base SetUp only returns from that function, so it is checked
        // here before any GL work on the target.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(target.make(8, 8));
    }
    void TearDown() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

    // Triangles the entry draws, counted by the GL.
    template <class Draw>
    GLuint primitivesOf(Draw draw) {
        // GL_PRIMITIVES_GENERATED counts primitives before clipping, so glyphs that fall outside
        // the 8x8 target still count. Reading GL_QUERY_RESULT waits until the GL has finished the
        // query.
        GLuint query = 0, count = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        draw();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        glDeleteQueries(1, &query);
        return count;
    }

    tq::test::ColourTarget target;
    tq::test::TempDir dir;
    tq::ResourceManager manager;
};

TEST_F(TextEntityGlTest, EveryDrawEntryDrawsTheWholeText) {
    dir.write("f.fnt", kFont);
    dir.write("t.txstate", R"(<s rid="TransformState"/>)");
    dir.write("page.tex", R"(<texture rid="GLTexture2D"><sampler><compression>RGBA8</compression></sampler>
        <rawimage width="4" height="4"/></texture>)");
    dir.write("t.mat", "<material rid=\"GLMaterial\"><shader rid=\"file://" + tq::test::sourceDir() +
                           "/data/shaders/text.shader\"/><texture rid=\"file://page.tex\" bind=\"glyphPage\"/></material>");
    // References are relative to the entity's file.
    dir.write("text.xml", R"(<t rid="TextEntity"><font rid="file://f.fnt"/><material rid="file://t.mat"/>
        <transformstate rid="file://t.txstate"/><text>A A</text></t>)");
    auto* loaded = tq::resourceCast<TextEntity>(manager.get(dir.file("text.xml")));
    ASSERT_NE(loaded, nullptr);
    TextEntity& entity = *loaded;
    EXPECT_EQ(entity.state(), ResourceState::Loaded);
    ASSERT_NE(entity.font, nullptr);
    ASSERT_NE(entity.material, nullptr);
    ASSERT_NE(entity.transformState(), nullptr);
    EXPECT_EQ(entity.transformState(), entity.Text::transformState);
    EXPECT_EQ(entity.text(), "A A");
    ASSERT_EQ(entity.runs.size(), 1u);

    // Three quads of two triangles each, whatever range, section or group the entry names.
    const tq::MeshCullingRecord record;
    const tq::MeshDrawGroup group;
    // The string "A A" has three characters, and the space gets a quad as well although the font
    // gives it no width or height: 3 * 2 = 6.
    EXPECT_EQ(primitivesOf([&] { entity.draw(0); }), 6u);
    // Drawn as points, three quads would count at least 12 primitives; 6 shows that the mode is
    // ignored and triangles are drawn.
    EXPECT_EQ(primitivesOf([&] { entity.drawAll(0, GL_POINTS); }), 6u);
    EXPECT_EQ(primitivesOf([&] { entity.drawSection(0, GL_TRIANGLES, 99); }), 6u);
    EXPECT_EQ(primitivesOf([&] { entity.drawRange(0, GL_TRIANGLES, 5, 1); }), 6u);
    EXPECT_EQ(primitivesOf([&] { entity.drawGroups(0, GL_TRIANGLES, record); }), 6u);
    EXPECT_EQ(primitivesOf([&] { entity.drawTriangleGroups(0, record); }), 6u);
    EXPECT_EQ(primitivesOf([&] { entity.drawGroup(0, GL_TRIANGLES, group); }), 6u);
    EXPECT_EQ(primitivesOf([&] { entity.drawTriangleGroup(0, group); }), 6u);
}

} // namespace
