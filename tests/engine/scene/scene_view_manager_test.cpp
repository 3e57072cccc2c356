/*
 * Drives a scene view manager over a small world and checks what update() leaves in each view:
 * sorted entities and lights, shadow records, mirror views, environment faces and the list of
 * animated entities. The fixture puts entities in one visibility group and lights in one light
 * group; a test adds its objects, binds the world, adds views and calls update(). Results are read
 * only after that call, and a change to the scene shows after the next one. Groups and views refer
 * to entities, lights and cameras by pointer, so these must outlive the updates.
 */
#include "engine/scene/scene_view_manager.h"

#include "engine/scene/capsule_light.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/point_light.h"
#include "engine/scene/spot_light.h"
#include "engine/scene/world_manager.h"

#include "tests/engine/scene/partition_elements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using tq::EntityInterface;
using tq::EntityList;
using tq::LightList;
using tq::SceneView;
using tq::Vector3;
namespace Flag = tq::RenderFlag;

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

// Gives a pointer that is not null but has no state machine behind it. It can only be compared,
// never dereferenced.
tq::AnimationStateMachine* someMachine() {
    static char token;
    return reinterpret_cast<tq::AnimationStateMachine*>(&token);
}

// A ready entity bounded by a sphere, animated when asked.
class ViewEntity : public tq::test::PlacedEntity {
public:
    ViewEntity(const Vector3& at, float radius, tq::RenderFlags flags = Flag::kVisible | Flag::kShadowCast)
        : PlacedEntity(tq::test::makeSphere(at, radius)) {
        // makeSphere has already placed the collider; the transform is moved separately so that
        // both agree on the point.
        renderFlags = flags;
        transform().moveTo(at);
    }
    bool isReady() const override { return ready; }
    tq::AnimationStateMachine* stateMachine() override { return animates ? someMachine() : nullptr; }

    bool ready = true;
    bool animates = false;
};

// A flat mirror at the point whose plane faces along +z (its y axis turned onto z).
std::unique_ptr<ViewEntity> mirrorAt(const Vector3& at, float radius, float turn = kQuarterTurn) {
    // A turn of +90 degrees about x carries the y axis onto +z, and a negative turn carries it
    // onto -z, which makes a mirror facing the other way.
    auto mirror = std::make_unique<ViewEntity>(at, radius, Flag::kVisible | Flag::kMirrorVisible | Flag::kFlatMirror);
    mirror->transform().rotation.rotateAbout(turn, {1, 0, 0});
    // The rotation was written straight into the transform, so the version is raised by hand to
    // mark the change.
    ++mirror->transform().version;
    return mirror;
}

// Callers name T because the list holds base pointers while the item is a ViewEntity: deduction
// from both would conflict. Naming it converts the item to the list's pointer type before the
// comparison.
template <class T>
bool holds(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A world manager whose own area holds one visibility group and one light group; cameras at
// z = 20 looking at the origin.
class SceneViewManagerTest : public ::testing::Test {
protected:
    SceneViewManagerTest() {
        std::unique_ptr<tq::WorldArea::VisibilityGroup> made = std::make_unique<tq::LinearSpace<EntityInterface*>>();
        // Taken before the group is handed to the area, since the call may leave made empty.
        props = made.get();
        world.area.addVisibilityGroup("props", made);
        world.area.lightGroups.push_back(&lights);
    }

    // The group gets a bare pointer and the fixture keeps the entity. The returned reference
    // survives later additions, because the vector moves only the unique_ptrs.
    ViewEntity& add(std::unique_ptr<ViewEntity> entity) {
        props->add(entity.get());
        entities.push_back(std::move(entity));
        return *entities.back();
    }
    ViewEntity& add(const Vector3& at, float radius, tq::RenderFlags flags = Flag::kVisible | Flag::kShadowCast) {
        return add(std::make_unique<ViewEntity>(at, radius, flags));
    }

    tq::WorldManager world;
    tq::WorldArea::VisibilityGroup* props = nullptr;
    tq::LinearSpace<tq::Light*> lights;
    std::vector<std::unique_ptr<ViewEntity>> entities;
    // Looks along -z with a far distance of 100, so it reaches down to z = -80, and anything at z
    // = 40 or beyond is behind it.
    tq::Camera camera{60, 1, 0.1f, 100, {0, 0, 20}, {0, 0, 0}};
    tq::SceneViewManager views;
};

TEST_F(SceneViewManagerTest, VisibleEntitiesAndLightsAreSortedByKind) {
    ViewEntity& solid = add({0, 0, 0}, 1);
    ViewEntity& glass = add({2, 0, 0}, 1, Flag::kVisible | Flag::kTranslucent);
    // Two entities must drop out for different reasons: this one is behind the camera, the next is
    // in view but not ready.
    ViewEntity& behind = add({0, 0, 40}, 1);
    ViewEntity& notReady = add({-2, 0, 0}, 1);
    notReady.ready = false;
    solid.eventFlags = tq::EventFlag::kVisibility;
    glass.eventFlags = tq::EventFlag::kVisibility | tq::EventFlag::kThreadsafe;
    tq::DirectionalLight sun;
    // The sun flag alone decides which of the two directional lists a light goes to.
    sun.sun = true;
    tq::DirectionalLight fill;
    tq::PointLight point;
    tq::SpotLight spot;
    tq::CapsuleLight capsule;
    for (tq::Light* light : std::initializer_list<tq::Light*>{&sun, &fill, &point, &spot, &capsule}) {
        light->renderFlags = Flag::kVisible;
        lights.add(light);
    }
    views.setWorldManager(&world);
    SceneView* view = views.addView(&camera);
    views.update();

    EXPECT_EQ(view->opaque, (EntityList{&solid}));
    EXPECT_EQ(view->translucent, (EntityList{&glass}));
    EXPECT_TRUE(view->hasTranslucent);
    EXPECT_EQ(view->visibilityEvents, (EntityList{&solid}));
    EXPECT_EQ(view->visibilityEventsThreadsafe, (EntityList{&glass}));
    EXPECT_FALSE(holds<EntityInterface>(view->opaque, &behind));
    EXPECT_EQ(view->sunLights, (LightList{&sun}));
    EXPECT_EQ(view->directionalLights, (LightList{&fill}));
    EXPECT_EQ(view->pointLights, (LightList{&point}));
    EXPECT_EQ(view->spotLights, (LightList{&spot}));
    // The full list holds all five, including the capsule light, which is checked only here.
    EXPECT_EQ(view->lights.size(), 5u);
}

// A view may be added before there is a world; updating it then finds nothing, and the same view
// fills once a world is bound.
TEST_F(SceneViewManagerTest, ViewsStayEmptyUntilAWorldIsBound) {
    add({0, 0, 0}, 1);
    SceneView* view = views.addView(&camera);
    views.update();
    EXPECT_TRUE(view->opaque.empty());
    views.setWorldManager(&world);
    views.update();
    EXPECT_EQ(view->opaque.size(), 1u);
}

// A point light's shadow does not depend on the viewer, so both views point to one record.
// Cascades are fitted to a camera, so each view has its own and they stay out of frameShadows().
// The quiet light lacks the shadow flag and gets no record.
TEST_F(SceneViewManagerTest, ALightShadowsEveryViewWithOneRecordAndCascadesPerView) {
    ViewEntity& caster = add({0, 0, 0}, 1);
    add({0, 0, 40}, 1);
    tq::PointLight shared;
    shared.renderFlags = Flag::kVisible | Flag::kShadowCast;
    shared.volume.radius = 5;
    // The light reaches 5 units from z = 2, which takes in the caster at the origin but not the
    // entity at z = 40.
    shared.volume.moveTo({0, 0, 2});
    tq::PointLight quiet;
    quiet.renderFlags = Flag::kVisible;
    tq::DirectionalLight cascaded;
    cascaded.renderFlags = Flag::kVisible | Flag::kShadowCast;
    // Two cascades on the light are what give each view a count of 2 and two cascade cameras
    // below.
    cascaded.cascades.resize(2);
    for (tq::Light* light : std::initializer_list<tq::Light*>{&shared, &quiet, &cascaded})
        lights.add(light);
    tq::Camera second{60, 1, 0.1f, 100, {5, 0, 20}, {0, 0, 0}};
    views.setWorldManager(&world);
    SceneView* a = views.addView(&camera);
    SceneView* b = views.addView(&second);
    views.update();

    ASSERT_EQ(views.frameShadows().size(), 1u);
    tq::ShadowRecord* record = views.frameShadows().front();
    EXPECT_EQ(record->light, &shared);
    EXPECT_EQ(a->shadows, (std::vector<tq::ShadowRecord*>{record}));
    EXPECT_EQ(b->shadows, (std::vector<tq::ShadowRecord*>{record}));
    EXPECT_EQ(record->casters[0], (EntityList{&caster}));

    ASSERT_EQ(a->cascades.size(), 1u);
    ASSERT_EQ(b->cascades.size(), 1u);
    EXPECT_NE(a->cascades[0], b->cascades[0]);
    EXPECT_EQ(a->cascades[0]->camera, &camera);
    EXPECT_EQ(a->cascades[0]->count, 2u);
    EXPECT_EQ(a->cascades[0]->cascadeCameras.size(), 2u);
}

// The light is 80 away from the camera at z = 20. The shadow limit is 75 + 1 = 76, so it casts
// none, but it is still within the far distance of 100 and is listed as a light.
TEST_F(SceneViewManagerTest, ALightBeyondTheShadowRangeCastsNoShadow) {
    tq::PointLight far;
    far.renderFlags = Flag::kVisible | Flag::kShadowCast;
    far.volume.radius = 1;
    // 0.75 of the far distance of 100, plus the radius, falls short of 80.
    far.volume.moveTo({0, 0, -60});
    lights.add(&far);
    views.setWorldManager(&world);
    SceneView* view = views.addView(&camera);
    views.update();
    EXPECT_EQ(view->pointLights, (LightList{&far}));
    EXPECT_TRUE(view->shadows.empty());
    EXPECT_TRUE(views.frameShadows().empty());
}

TEST_F(SceneViewManagerTest, MirrorsInOnePlaneShareAView) {
    ViewEntity& left = add(mirrorAt({-3, 0, 0}, 2));
    // The tiny offset in z checks that planes are matched with a tolerance, not exactly.
    ViewEntity& right = add(mirrorAt({3, 0, 0.00005f}, 2));
    ASSERT_GT(left.planeTransform().world().currentMatrix()(1, 2), 0.99f) << "the mirror faces +z";
    ViewEntity& reflected = add({0, 0, 10}, 1, Flag::kVisible | Flag::kMirrorVisible);
    views.setWorldManager(&world);
    SceneView* view = views.addView(&camera);
    views.update();

    ASSERT_EQ(view->mirrors.size(), 1u);
    tq::MirrorView* mirror = view->mirrors[0];
    EXPECT_EQ(mirror->mirrorEntities, (EntityList{&left, &right}));
    EXPECT_EQ(mirror->camera(true), &camera);
    // The camera at z = 20 is reflected in the plane z = 0. The tolerance leaves room for the
    // offset between the two mirrors, which could move the result by 0.0001.
    EXPECT_NEAR(mirror->ownCamera.world().position.z, -20, 1e-3f);
    EXPECT_TRUE(holds<EntityInterface>(mirror->opaque, &reflected));
    // The mirrors themselves are not drawn as entities of the view.
    EXPECT_FALSE(holds<EntityInterface>(view->opaque, &left));
}

// Being in view is not enough for a mirror to open: the camera must be in front of the plane and
// its frustum must cross it. The short-sighted camera sees from z = 20 down to z = 5, which meets
// the sphere reaching up to z = 18 but not the plane at z = 0.
TEST_F(SceneViewManagerTest, NoMirrorOpensForACameraBehindItOrAViewNotCrossingIt) {
    add(mirrorAt({0, 0, 0}, 18));
    views.setWorldManager(&world);
    tq::Camera behind{60, 1, 0.1f, 100, {0, 0, -20}, {0, 0, 0}};
    // In front, but its frustum ends before the plane while the mirror's sphere reaches in.
    tq::Camera shortSighted{60, 1, 0.1f, 15, {0, 0, 20}, {0, 0, 0}};
    SceneView* fromBehind = views.addView(&behind);
    SceneView* fromShort = views.addView(&shortSighted);
    views.update();
    EXPECT_TRUE(fromBehind->mirrors.empty());
    EXPECT_TRUE(fromShort->mirrors.empty());
}

TEST_F(SceneViewManagerTest, MirrorsFacingEachOtherNestUpToThePassLimit) {
    add(mirrorAt({0, 0, 0}, 4));
    add(mirrorAt({0, 0, 30}, 4, -kQuarterTurn));
    add({0, 0, 15}, 1, Flag::kVisible | Flag::kMirrorVisible);
    // The far distance is large so that only the pass limit ends the nesting. Each reflection puts
    // the camera 30 farther from the next mirror: 15, 45, 75, and 315 at level ten. With 100 the
    // chain would break off early.
    tq::Camera between{60, 1, 0.1f, 1000, {0, 0, 15}, {0, 0, 0}};
    views.setWorldManager(&world);
    SceneView* view = views.addView(&between);
    views.update();

    // Each level opens the next; ten passes cull ten levels and the eleventh is never culled.
    int depth = 0;
    // A scene view and its mirror views are walked through their common base, following the first
    // mirror of each level.
    tq::VisibleView* level = view;
    while (!level->mirrors.empty()) {
        level = level->mirrors[0];
        ++depth;
        if (depth <= 10) {
            EXPECT_FALSE(level->opaque.empty()) << "level " << depth;
        }
    }
    // The tenth pass still opens a view, so the chain is one longer than the number of passes, and
    // that last view has no entities.
    EXPECT_EQ(depth, 11);
    EXPECT_TRUE(level->opaque.empty());
}

TEST_F(SceneViewManagerTest, TheNearestEnvironmentTriggerPlacesTheEnvironmentCameras) {
    // It is marked visible to the environment as well, so its absence from the faces below must
    // come from its being the trigger, not from a missing flag.
    ViewEntity& nearTrigger = add({0, 0, 5}, 1, Flag::kEnvTrigger | Flag::kEnvVisible);
    add({0, 0, -5}, 1, Flag::kEnvTrigger);
    // Lies 30 units along +x from the trigger, where face 0 finds it.
    ViewEntity& seen = add({30, 0, 5}, 1, Flag::kEnvVisible);
    views.setWorldManager(&world);
    SceneView* view = views.addView(&camera);
    views.update();

    EXPECT_EQ(view->envTrigger, &nearTrigger);
    // Measured to the surface of the sphere: 20 - 5 - 1 = 14. The other trigger is at 24.
    EXPECT_NEAR(view->envDistance, 14, 1e-4f);
    EXPECT_EQ(view->envCamera.cameras[0].position, (Vector3{0, 0, 5}));
    // The faces see what is visible to them, but not the trigger itself.
    EXPECT_TRUE(holds<EntityInterface>(view->envFaces[0].opaque, &seen));
    for (const tq::VisibleView& face : view->envFaces)
        EXPECT_FALSE(holds<EntityInterface>(face.opaque, &nearTrigger));

    // With envView the cameras stay at the viewer.
    nearTrigger.renderFlags |= Flag::kEnvView;
    views.update();
    EXPECT_EQ(view->envCamera.cameras[0].position, (Vector3{0, 0, 20}));
}

// Entities gathered for animation come from the views, from the shadow casters and from the
// parents of both kinds of find, and each is listed once. The second camera sees the same entities
// again, which would expose duplicates.
TEST_F(SceneViewManagerTest, EveryEntitySeenIsAnimatedOnceWithThePartsItHangsFrom) {
    ViewEntity& shown = add({0, 0, 0}, 1);
    // Behind both cameras, so only its link as the parent of a shown entity can bring it in.
    ViewEntity& carrier = add({0, 0, 60}, 1);
    ViewEntity& still = add({0, 0, 70}, 1);
    ViewEntity& hidden = add({1, 0, 0}, 1);
    // Without the visible flag it enters no view's lists, but at y = 8 it is within the light's
    // radius of 10 and is found as a caster.
    ViewEntity& unseenCaster = add({0, 8, 0}, 1, Flag::kShadowCast);
    shown.animates = carrier.animates = hidden.animates = unseenCaster.animates = true;
    hidden.ready = false;
    shown.parent = &carrier;
    carrier.parent = &still;
    tq::PointLight light;
    light.renderFlags = Flag::kVisible | Flag::kShadowCast;
    light.volume.radius = 10;
    // The radius was set directly and the light is never moved, so the volume has to be updated
    // explicitly.
    light.volume.update();
    lights.add(&light);
    tq::Camera second{60, 1, 0.1f, 100, {5, 0, 20}, {0, 0, 0}};
    views.setWorldManager(&world);
    SceneView* view = views.addView(&camera);
    views.addView(&second);
    views.update();

    const std::vector<tq::SkeletalInterface*>& animated = views.animated();
    EXPECT_EQ(std::count(animated.begin(), animated.end(), &shown), 1);
    EXPECT_EQ(std::count(animated.begin(), animated.end(), &carrier), 1);
    EXPECT_EQ(std::count(animated.begin(), animated.end(), &hidden), 1);
    EXPECT_EQ(std::count(animated.begin(), animated.end(), &unseenCaster), 1);
    // It is in the parent chain, but has no state machine and so nothing to animate.
    EXPECT_FALSE(holds<tq::SkeletalInterface>(animated, &still));
    // Not ready: animated, but neither sorted nor drawn.
    EXPECT_FALSE(holds<EntityInterface>(view->opaque, &hidden));
    // The links are cut while all the entities are alive, so none is destroyed with a parent
    // pointer to one already gone.
    shown.parent = carrier.parent = nullptr;
}

} // namespace
