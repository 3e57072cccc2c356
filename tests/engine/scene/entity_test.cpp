/*
 * Reads entities from small XML texts and checks what they build and how their parts hang
 * together. A read creates the renderable, colliders, body, skeleton and state machine from child
 * elements, and those with a place in the world follow the entity's transform. Many tests read the
 * same entity twice, because a second read must replace or drop what the first one made. A child
 * of the wrong resource type leaves its part null. Cached collider transforms change only after
 * updateColliders has run.
 */
#include "engine/scene/entity.h"

#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/clip_sampler.h"
#include "engine/animation/skeleton.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/sphere.h"
#include "engine/render/mesh_culling_record.h"
#include "engine/render/mesh_surface.h"
#include "engine/render/renderable.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/engine/scene/recording_renderable.h"
#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::Entity;
using tq::ResourceState;
using tq::Vector3;
using tq::test::isNear;
using tq::test::loadXml;


// Entities read through a manager, their files in a temporary folder.
class EntityTest : public ::testing::Test {
protected:
    // The entity gets a path in the temporary folder, although most tests read it from text and no
    // such file is written.
    EntityTest() { entity.setPath(dir.file("entity.xml")); }

    ResourceState read(const std::string& xml) { return loadXml(entity, xml.c_str(), &manager); }

    // Members are destroyed in reverse order: the entity goes first, then the manager it was read
    // through, and last the folder with their files.
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    Entity entity;
};

TEST_F(EntityTest, ConstructedEntity) {
    // Compared with the 0xC7 an empty element gives in the next test, the bits 0x06 are missing
    // here: a read sets them, the constructor does not.
    EXPECT_EQ(entity.renderFlags, 0xC1u);
    EXPECT_EQ(entity.eventFlags, 0u);
    EXPECT_EQ(entity.id, 0u);
    EXPECT_EQ(entity.state(), ResourceState::NotLoaded);
    EXPECT_FALSE(entity.isReady());
    EXPECT_EQ(entity.typeId(), tq::hashTypeName("Entity"));
    EXPECT_TRUE(entity.isKindOf(tq::makeTag("ERI_")));
    EXPECT_EQ(tq::resourceCast<tq::EntityResourceInterface>(&entity), &entity);
    EXPECT_EQ(entity.renderable(), nullptr);
    EXPECT_EQ(entity.physicsBody(), nullptr);
    EXPECT_EQ(entity.transformState(), nullptr);
    EXPECT_EQ(entity.cullingCollider(), nullptr);
    EXPECT_EQ(entity.surface(), nullptr);
    EXPECT_EQ(entity.stateMachine(), nullptr);
    EXPECT_EQ(entity.physicsActor(), nullptr);
    EXPECT_EQ(entity.collider(), nullptr);
    EXPECT_EQ(entity.skeleton(), nullptr);
    EXPECT_EQ(entity.transform().matrix, tq::kIdentity4x4);
    tq::ResourceTypeRegistry& registry = tq::ResourceTypeRegistry::instance();
    // The class name and the short tag lead to the same type id, so XML may use either as rid.
    EXPECT_EQ(registry.typeIdOf("Entity"), entity.typeId());
    EXPECT_EQ(registry.typeIdOf("ENTT"), entity.typeId());
    // The registry returns a raw pointer to a new object, and the unique_ptr takes it over.
    std::unique_ptr<tq::Resource> made(registry.createById(entity.typeId()));
    EXPECT_NE(dynamic_cast<Entity*>(made.get()), nullptr);
}

TEST_F(EntityTest, FlagsFromTheElement) {
    // The read counts as incomplete because the element names no renderable. Flags are taken over
    // all the same.
    EXPECT_EQ(read(R"(<e rid="Entity"/>)"), ResourceState::Incomplete);
    // Read from XML, an entity is also seen by mirror and environment views.
    EXPECT_EQ(entity.renderFlags, 0xC7u);
    EXPECT_EQ(entity.eventFlags, 0u);
    read(R"(<e rid="ENTT" translucent="true" visible="false" eventFrame="true" eventThreadsafe="true"/>)");
    // From 0xC7, visible="false" clears 0x01 and translucent="true" sets 0x10, which gives 0xD6.
    // The two event attributes set the bits 1 and 2, together 3.
    EXPECT_EQ(entity.renderFlags, 0xD6u);
    EXPECT_EQ(entity.eventFlags, 3u);
}

TEST_F(EntityTest, WithoutARenderableNothingIsDrawn) {
    // A physics material is a valid resource but not a renderable, so the slot stays null and the
    // entity is as incomplete as one without the element.
    EXPECT_EQ(read(R"(<e rid="Entity"><renderable rid="PhysicsMaterial"/></e>)"), ResourceState::Incomplete);
    EXPECT_EQ(entity.state(), ResourceState::Incomplete);
    EXPECT_FALSE(entity.isReady());
    EXPECT_EQ(entity.renderable(), nullptr);
    EXPECT_EQ(entity.effectSurface(0, 0), nullptr);
    // With no renderable the draw entries have to return quietly; the test passes by getting
    // through them.
    entity.draw(0);
    entity.drawRange(0, 4, 0, 3);
}

TEST_F(EntityTest, RefusedWithoutAManager) {
    // No manager is passed here, and the read is turned down as a whole instead of ending up
    // incomplete.
    EXPECT_EQ(loadXml(entity, R"(<e rid="Entity"/>)"), ResourceState::Refused);
}

// The renderable's section trees hang from the entity's transform, so surface culling sees them
// where the entity stands.
TEST_F(EntityTest, RenderableSurfacesFollowTheEntity) {
    tq::MeshSurface surface;
    // An unfilled surface is enough: the test needs a file that loads, not one with triangles.
    // Saving answers 1 on success.
    ASSERT_EQ(surface.saveToFile(dir.file("box.srfm"), false, nullptr), 1);
    ASSERT_EQ(read(R"(<e rid="Entity"><renderable rid="Renderable"><lod><effect name="lit"><sections rid="file://)" +
                   dir.file("box.srfm") + R"("/></effect></lod></renderable></e>)"),
              ResourceState::Loaded);
    tq::Renderable* renderable = entity.renderable();
    ASSERT_NE(renderable, nullptr);
    tq::MeshSurface* sections = entity.effectSurface(0, tq::hashString("lit"));
    ASSERT_NE(sections, nullptr);
    // The entity hands the question on to its renderable, so both must return the same object.
    EXPECT_EQ(sections, renderable->effectSurface(0, tq::hashString("lit")));
    // Addresses are compared: the surface uses the entity's transform itself, so a later move
    // needs no copying.
    EXPECT_EQ(sections->transform(), &entity.transform());
    // An effect name the renderable does not have gives null, not the first effect.
    EXPECT_EQ(entity.effectSurface(0, tq::hashString("other")), nullptr);
}

TEST_F(EntityTest, DrawEntriesReachTheRenderable) {
    ASSERT_EQ(read(R"(<e rid="Entity"><renderable rid="RecordingRenderable"/></e>)"), ResourceState::Loaded);
    EXPECT_TRUE(entity.isReady());
    auto* drawn = dynamic_cast<tq::test::RecordingRenderable*>(entity.renderable());
    ASSERT_NE(drawn, nullptr);
    // The record and the group stay empty, since the recorder notes only which entry was called
    // and with which numbers.
    const tq::MeshCullingRecord record;
    const tq::MeshDrawGroup group;
    // Each call passes a different first number, from 5 to 12, so the expected list also shows
    // that none was lost, swapped or sent on twice.
    entity.drawGroups(5, 1, record);
    entity.drawTriangleGroups(6, record);
    entity.drawGroup(7, 2, group);
    entity.drawTriangleGroup(8, group);
    entity.drawRange(9, 4, 10, 20);
    entity.drawSection(10, 5, 3);
    entity.drawAll(11, 6);
    entity.draw(12);
    using Call = tq::test::RecordingRenderable::Call;
    // The triangle entries reach the groups entries as triangles (mode 4), draw reaches drawAll
    // with mode 0, the vertex array's own.
    const std::vector<Call> expected = {
        {"groups", 5, 1, 0, 0},  {"groups", 6, 4, 0, 0},    {"group", 7, 2, 0, 0}, {"group", 8, 4, 0, 0},
        {"range", 9, 4, 10, 20}, {"section", 10, 5, 3, 0}, {"all", 11, 6, 0, 0}, {"all", 12, 0, 0, 0},
    };
    // The calls are compared before the unload, after which the entity no longer has the
    // renderable that recorded them.
    EXPECT_EQ(drawn->calls, expected);
    entity.unload();
    EXPECT_EQ(entity.renderable(), nullptr);
    EXPECT_FALSE(entity.isReady());
}

TEST_F(EntityTest, TransformAccessorsAnswerThePlacement) {
    read(R"(<e rid="Entity"><transform type="euler">1 2 3</transform></e>)");
    EXPECT_TRUE(isNear(entity.transform().position, Vector3{1, 2, 3}));
    // Addresses are compared again: without a parent or a skeleton these accessors all answer with
    // the one transform.
    EXPECT_EQ(&entity.planeTransform(), &entity.transform());
    EXPECT_EQ(&entity.drawTransform(), &entity.transform());
    EXPECT_EQ(&entity.worldTransform(), &entity.transform());
    EXPECT_EQ(&entity.skeletalTransform(), &entity.transform());
    tq::HierarchyTransform rig;
    rig.moveTo({10, 0, 0});
    // Setting the parent keeps the entity's own placement, which now counts from the rig: x
    // becomes 10 + 1 = 11. The translation sits in row 3 of the matrix.
    entity.transform().setParent(&rig);
    EXPECT_TRUE(isNear(Vector3{entity.worldMatrix()(3, 0), entity.worldMatrix()(3, 1), entity.worldMatrix()(3, 2)},
                       Vector3{11, 2, 3}));
}

TEST_F(EntityTest, RereadComposesFromTheSavedPlacement) {
    // The manager reads an entity that is not ready again each time it is asked for it.
    dir.write("crate.xml", R"(<e rid="Entity"><transform type="euler">1 2 3</transform></e>)");
    // The reference stays good through the later reads, because the manager answers with the same
    // object each time, as the loop checks.
    tq::Resource* first = manager.get(dir.file("crate.xml"));
    ASSERT_NE(first, nullptr);
    Entity& crate = dynamic_cast<Entity&>(*first);
    EXPECT_EQ(crate.state(), ResourceState::Incomplete);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(manager.get(dir.file("crate.xml")), first);
        // If a read composed with the outcome of the read before it, the position would grow to 2,
        // 4, 6 and then 3, 6, 9.
        EXPECT_TRUE(isNear(crate.transform().position, Vector3{1, 2, 3}));
    }
    // Moved in between, it composes with where it was moved to.
    crate.transform().moveTo({10, 0, 0});
    manager.get(dir.file("crate.xml"));
    // The new starting point is the place it was moved to: 10 + 1 = 11 in x, with 2 and 3 from the
    // file. The read after this one starts from the same point, so the result stays at 11 and does
    // not go on to 12.
    EXPECT_TRUE(isNear(crate.transform().position, Vector3{11, 2, 3}));
    manager.get(dir.file("crate.xml"));
    EXPECT_TRUE(isNear(crate.transform().position, Vector3{11, 2, 3}));
}

TEST_F(EntityTest, DeferredLoadKeepsFlagsAndTransform) {
    read(R"(<e rid="Entity" visible="false"><transform type="euler">1 2 3</transform></e>)");
    // The entity is moved away from what the file said, so the check can tell a kept transform
    // from one read again.
    entity.transform().moveTo({5, 5, 5});
    // In this state the next read only fills in the parts: flags and transform in the element are
    // passed over, while children such as the culling collider are still made.
    entity.setState(ResourceState::LoadDeferred);
    read(R"(<e rid="Entity" glow="true"><transform type="euler">7 7 7</transform>
        <culling rid="sphere"/></e>)");
    // This is 0xC7 without the visible bit, as the first read left it. Neither the absent visible
    // attribute nor glow="true" changed it.
    EXPECT_EQ(entity.renderFlags, 0xC6u);
    EXPECT_TRUE(isNear(entity.transform().position, Vector3{5, 5, 5}));
    EXPECT_NE(entity.cullingCollider(), nullptr);
}

TEST_F(EntityTest, SkeletonOnlyFromASkeleton) {
    read(R"(<e rid="Entity"><skeleton rid="Skeleton"><joint name="root"><joint name="arm"/></joint></skeleton></e>)");
    ASSERT_NE(entity.skeleton(), nullptr);
    EXPECT_EQ(entity.skeleton()->jointCount(), 2u);
    // The pose has one transform per joint of the skeleton, so its size has to follow the joint
    // count.
    EXPECT_EQ(entity.pose()->transforms.size(), 2u);
    read(R"(<e rid="Entity"><skeleton rid="PhysicsMaterial"/></e>)");
    // The old skeleton must not survive a read whose element names something else.
    EXPECT_EQ(entity.skeleton(), nullptr);
}

TEST_F(EntityTest, CullingColliderFollowsTheEntity) {
    read(R"(<e rid="Entity"><transform type="euler">0 5 0</transform>
        <culling rid="sphere"><radius>2</radius></culling></e>)");
    ASSERT_NE(entity.cullingCollider(), nullptr);
    auto& sphere = static_cast<tq::Sphere&>(*entity.cullingCollider());
    EXPECT_EQ(sphere.radius, 2.0f);
    // The collider is attached to the entity's transform as its parent, so its own placement stays
    // relative to the entity.
    EXPECT_EQ(sphere.transform().parent(), &entity.transform());
    EXPECT_TRUE(isNear(sphere.boundingSphere().worldTransform().position, Vector3{0, 5, 0}));
    entity.transform().moveTo({3, 0, 0});
    // Moving the entity does not refresh what the collider has cached. The update does, and it has
    // to run before code that reads only the cached transform.
    entity.updateColliders();
    EXPECT_TRUE(isNear(sphere.cachedWorldTransform().position, Vector3{3, 0, 0}));
    read(R"(<e rid="Entity"/>)");
    // A read without a culling element drops the collider of the read before.
    EXPECT_EQ(entity.cullingCollider(), nullptr);
}

TEST_F(EntityTest, PhysicsBodyFollowsTheEntity) {
    read(R"(<e rid="Entity"><transform type="euler">0 2 0</transform>
        <physics rid="PhysicsBody"><collider rid="sphere"><radius>0.5</radius></collider></physics></e>)");
    tq::PhysicsBody* body = entity.physicsBody();
    ASSERT_NE(body, nullptr);
    // Body and actor use the entity's transform object itself, where the culling collider has one
    // of its own below it.
    EXPECT_EQ(body->transform(), &entity.transform());
    EXPECT_EQ(entity.physicsActor(), body->physicsActor());
    EXPECT_EQ(entity.physicsActor()->transform(), &entity.transform());
    EXPECT_EQ(entity.collider(), body->collider());
    // Without a culling collider of its own, culling tests the body's.
    EXPECT_EQ(entity.cullingCollider(), body->collider());
    EXPECT_TRUE(isNear(entity.collider()->worldTransform().position, Vector3{0, 2, 0}));
    entity.transform().moveTo({0, -2, 0});
    // The cached transform of the body's collider is refreshed by the same call as the culling
    // collider's.
    entity.updateColliders();
    EXPECT_TRUE(isNear(entity.collider()->cachedWorldTransform().position, Vector3{0, -2, 0}));
    read(R"(<e rid="Entity"><culling rid="sphere"/><physics rid="PhysicsBody"/></e>)");
    // Once the entity has a culling collider of its own, that one is used and the body's no longer
    // stands in.
    EXPECT_NE(entity.cullingCollider(), entity.collider());
    read(R"(<e rid="Entity"><physics rid="PhysicsMaterial"/></e>)");
    EXPECT_EQ(entity.physicsBody(), nullptr);
    // With the body refused there is nothing left to fall back on, so the culling collider is null
    // too.
    EXPECT_EQ(entity.cullingCollider(), nullptr);
}

TEST_F(EntityTest, SurfaceFollowsTheEntity) {
    tq::MeshCollider written;
    // An unfilled collider is written to disk because the surface element names a file, and only
    // its placement is checked.
    ASSERT_EQ(written.saveToFile(dir.file("crate.scvp"), false, nullptr), 1);
    read(R"(<e rid="Entity"><transform type="euler">0 0 4</transform><surface rid="file://)" +
         dir.file("crate.scvp") + R"("/></e>)");
    ASSERT_NE(entity.surface(), nullptr);
    // This accessor gives the current placement right after the read; the cached one below is read
    // only after an update.
    EXPECT_TRUE(isNear(entity.surface()->worldTransform().position, Vector3{0, 0, 4}));
    entity.transform().moveTo({0, 0, -4});
    entity.updateColliders();
    EXPECT_TRUE(isNear(entity.surface()->cachedWorldTransform().position, Vector3{0, 0, -4}));
    read(R"(<e rid="Entity"><surface rid="Skeleton"/></e>)");
    EXPECT_EQ(entity.surface(), nullptr);
}

// The machine is always the entity's own instance, read inline or from a file, its clips found
// through the entity's manager; it is one of the entity's dependents.
TEST_F(EntityTest, StateMachineOfItsOwn) {
    tq::AnimationClip clip;
    // The clip needs some content to be stored: eleven frames over a duration of 1. Its pointer is
    // compared later, not its frames.
    clip.frames.resize(11);
    clip.duration = 1;
    ASSERT_EQ(clip.saveToFile(dir.file("walk.anim"), false, nullptr), 1);
    const std::string states = R"(<state name="idle"><blender type="clip" source="walk.anim" name="legs"/></state>
        <state name="move"/>)";
    // The same states are used inline and from a file, so both ways of reading have to find the
    // clip under its relative name.
    dir.write("look.asmp", "<asmp rid=\"AnimationStateMachine\">" + states + "</asmp>");
    dir.write("crate.xml", "<e rid=\"Entity\"><asmp rid=\"file://" + dir.file("look.asmp") + "\"/></e>");
    auto clipOf = [](tq::AnimationStateMachine* machine) {
        // The chain follows each pointer unchecked, so the machine must have the state idle with a
        // clip blender named legs.
        return machine->findBlenderNode(tq::hashString("idle"), tq::hashString("legs"))->asClipSampler()->clip();
    };
    {
        // Inline, by alias or by class name; relative sources from the entity's folder.
        tq::ResourceManager::DirectoryScope folder(dir.file("entity.xml"), true);
        for (const char* rid : {"ASMP", "AnimationStateMachine"}) {
            read(std::string("<e rid=\"Entity\"><asmp rid=\"") + rid + "\">" + states + "</asmp></e>");
            ASSERT_NE(entity.stateMachine(), nullptr) << rid;
            EXPECT_NE(clipOf(entity.stateMachine()), nullptr);
            const auto& dependents = entity.dependents();
            // Being listed among the dependents is checked by pointer, against the machine the
            // entity answers with at this moment, since each turn of the loop reads the entity
            // anew.
            EXPECT_NE(std::find(dependents.begin(), dependents.end(), entity.stateMachine()), dependents.end());
        }
    }
    {
        // Two entities of one file: two machines, each with its own active state.
        Entity first;
        Entity second;
        first.loadFromFile(dir.file("crate.xml"), &manager);
        second.loadFromFile(dir.file("crate.xml"), &manager);
        ASSERT_NE(first.stateMachine(), nullptr);
        ASSERT_NE(second.stateMachine(), nullptr);
        EXPECT_NE(first.stateMachine(), second.stateMachine());
        EXPECT_NE(clipOf(first.stateMachine()), nullptr);
        // The machines are separate, but the clip is shared: both got it through the same manager.
        EXPECT_EQ(clipOf(first.stateMachine()), clipOf(second.stateMachine()));
        // A move over time keeps the old state active beside the new one, so the first machine
        // counts idle and move. The second still has only idle, which shows that no active state
        // is shared.
        first.stateMachine()->goToState(tq::hashString("move"), 1);
        EXPECT_EQ(first.stateMachine()->activeStates().size(), 2u);
        EXPECT_EQ(second.stateMachine()->activeStates().size(), 1u);
    }
    read(R"(<e rid="Entity"><asmp rid="Skeleton"/></e>)");
    EXPECT_EQ(entity.stateMachine(), nullptr);
}

} // namespace
