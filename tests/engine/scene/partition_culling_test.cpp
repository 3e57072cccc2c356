#include "engine/scene/partition_culling.h"

#include "engine/physics/infinite_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/overlap_tests.h"
#include "engine/scene/bsp.h"
#include "engine/scene/camera.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/point_light.h"
#include "engine/scene/quadtree.h"

#include "tests/engine/scene/partition_elements.h"
#include "tests/engine/scene/random_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tq::Collider;
using tq::CullingFilter;
using tq::EntityInterface;
using tq::SpacePartition;
using tq::Vector3;
using tq::test::PlacedEntity;
using tq::test::randomPoint;
using tq::test::sorted;
using tq::test::uniform;

constexpr tq::RenderFlags kVisible = tq::RenderFlag::kVisible;
constexpr tq::RenderFlags kShadowCast = tq::RenderFlag::kShadowCast;

const CullingFilter<EntityInterface*> kAcceptAll = [](EntityInterface*) { return true; };

Vector3 randomDirection(std::mt19937& random) {
    Vector3 d{0, 0, 0};
    while (tq::length(d) < 0.1f)
        d = randomPoint(random, 1);
    return d * (1 / tq::length(d));
}

tq::Quaternion randomRotation(std::mt19937& random) {
    tq::Quaternion q;
    q.rotateAbout(uniform(random, -3.1f, 3.1f), randomDirection(random));
    return q;
}

// A culling shape of the kind: 0 sphere, 1 aligned box, 2 turned box, 3 frustum, 4 ray.
std::unique_ptr<Collider> randomCullingShape(std::mt19937& random, int kind) {
    const Vector3 centre = randomPoint(random, 60);
    switch (kind) {
    case 0:
        return tq::test::makeSphere(centre, uniform(random, 1, 30));
    case 1:
        return tq::test::makeAlignedBox(centre, {uniform(random, 1, 30), uniform(random, 1, 30), uniform(random, 1, 30)});
    case 2: {
        auto box = std::make_unique<tq::Box>();
        box->setHalfLengths({uniform(random, 1, 30), uniform(random, 1, 30), uniform(random, 1, 30)});
        box->turnTo(randomRotation(random));
        box->moveTo(centre);
        return box;
    }
    case 3: {
        auto frustum = std::make_unique<tq::Frustum>();
        frustum->setPerspective(uniform(random, 0.4f, 1.6f), uniform(random, 0.8f, 2), 0.5f, uniform(random, 20, 120));
        frustum->turnTo(randomRotation(random));
        frustum->moveTo(centre);
        return frustum;
    }
    default: {
        const float length = random() % 3 == 0 ? -1.0f : uniform(random, 10, 150);
        auto ray = std::make_unique<tq::Ray>(randomDirection(random), length);
        ray->moveTo(centre);
        return ray;
    }
    }
}

// The element test of the culling shape's kind.
int reaches(Collider& collider, Collider& shape) {
    switch (shape.kind()) {
    case tq::kSphereKind:
        return Collider::overlapsSphere(collider, static_cast<tq::Sphere&>(shape));
    case tq::kBoxKind:
        return Collider::overlapsBox(collider, static_cast<tq::Box&>(shape));
    case tq::kAlignedBoxKind:
        return Collider::overlapsAlignedBox(collider, static_cast<tq::AlignedBox&>(shape));
    case tq::kFrustumKind:
        return Collider::overlapsFrustum(collider, static_cast<tq::Frustum&>(shape));
    default:
        return Collider::overlapsRay(collider, static_cast<tq::Ray&>(shape));
    }
}

struct Sets {
    std::vector<EntityInterface*> inside;
    std::vector<EntityInterface*> outside;
};

// Every element of the flat list tested on its own.
Sets bruteForce(Collider& shape, SpacePartition<EntityInterface*>& partition, tq::RenderFlags mask,
                const CullingFilter<EntityInterface*>& filter) {
    Sets sets;
    if (!(mask & partition.renderFlags))
        return sets;
    for (EntityInterface* element : partition.items) {
        if (!(mask & element->renderFlags) || !filter(element))
            continue;
        Collider* collider = element->cullingCollider();
        if (!collider || reaches(*collider, shape) != 0)
            sets.inside.push_back(element);
        else
            sets.outside.push_back(element);
    }
    return sets;
}

Sets walk(Collider& shape, SpacePartition<EntityInterface*>& partition, tq::CullingMode mode, tq::RenderFlags mask,
          const CullingFilter<EntityInterface*>& filter) {
    tq::refreshForCulling(shape);
    tq::refreshForCulling(partition);
    Sets sets;
    tq::cullPartition(shape, partition, mode, mode >= 0 ? &sets.inside : nullptr, mode <= 0 ? &sets.outside : nullptr,
                      mask, filter);
    return sets;
}

// Every shape kind in every mode against the partition: the same sets as a scan of the flat list.
void expectWalksAgreeWithAScan(SpacePartition<EntityInterface*>& partition, const CullingFilter<EntityInterface*>& filter,
                               std::mt19937& random) {
    for (int kind = 0; kind < 5; ++kind) {
        for (int n = 0; n < 2; ++n) {
            std::unique_ptr<Collider> shape = randomCullingShape(random, kind);
            const tq::RenderFlags mask = n == 0 ? kVisible : kShadowCast;
            const Sets expected = bruteForce(*shape, partition, mask, filter);
            const Sets inside = walk(*shape, partition, tq::kCullInside, mask, filter);
            const Sets outside = walk(*shape, partition, tq::kCullOutside, mask, filter);
            const Sets both = walk(*shape, partition, tq::kCullBoth, mask, filter);
            SCOPED_TRACE("shape kind " + std::to_string(kind));
            ASSERT_EQ(sorted(inside.inside), sorted(expected.inside));
            ASSERT_EQ(sorted(outside.outside), sorted(expected.outside));
            ASSERT_EQ(sorted(both.inside), sorted(expected.inside));
            ASSERT_EQ(sorted(both.outside), sorted(expected.outside));
        }
    }
}

// Builds of every kind over random scenes, asked with every shape in every mode: the same sets
// as a scan of the flat list. Elements carry random render flags, some are filtered out and
// some have no collider; some colliders follow one of two parent transforms. Between passes the
// parents move, taking their followers along, a third of the other shapes move on their own,
// and the partition is built again as a frame would.
TEST(PartitionCullingTest, EveryKindShapeAndModeAgreesWithABruteForceScan) {
    for (const char* xml : tq::test::kPartitionConfigurations) {
        for (unsigned seed = 1; seed <= 25; ++seed) {
            SCOPED_TRACE(std::string(xml) + " seed " + std::to_string(seed));
            std::mt19937 random(seed);
            auto partition = tq::test::configured<EntityInterface*>(xml);
            tq::Transform parents[2];
            std::vector<std::unique_ptr<PlacedEntity>> entities;
            for (int i = 0; i < 150; ++i) {
                entities.push_back(std::make_unique<PlacedEntity>(tq::test::randomShape(random)));
                entities.back()->renderFlags = random() % 4 == 0 ? kShadowCast : kVisible | kShadowCast;
                if (Collider* shape = entities.back()->shape.get(); shape && i % 5 == 0)
                    shape->attachAt(&parents[i % 2], randomPoint(random, 20));
                partition->add(entities.back().get());
            }
            partition->build();
            const CullingFilter<EntityInterface*> filter = [&entities](EntityInterface* e) {
                return e != entities[3].get() && e != entities[40].get();
            };
            for (int pass = 0; pass < 3; ++pass) {
                SCOPED_TRACE("pass " + std::to_string(pass));
                expectWalksAgreeWithAScan(*partition, filter, random);
                for (tq::Transform& parent : parents)
                    parent.moveTo(randomPoint(random, 30));
                for (const auto& entity : entities) {
                    Collider* shape = entity->shape.get();
                    if (shape && shape->transform().parent())
                        shape->update(); // as an entity updates its colliders after a move
                    else if (shape && random() % 3 == 0)
                        shape->moveTo(randomPoint(random, 50));
                }
                partition->build();
            }
        }
    }
}

// A tree is as its last build left it: an element of a node wholly inside the view that has
// moved out of it since is left out by its exact test.
TEST(PartitionCullingTest, AnElementMovedSinceTheBuildTakesItsExactTest) {
    tq::Camera camera(90, 1, 0.1f, 200, {0, 0, 0}, {0, 0, -1});
    for (const char* xml : {R"(<group type="quadtree"><split depth="2" leafSize="1" type="XZ"/></group>)",
                            R"(<group type="bvh"><split/></group>)"}) {
        SCOPED_TRACE(xml);
        auto partition = tq::test::configured<EntityInterface*>(xml);
        partition->threshold = 0;
        partition->renderFlags &= ~tq::RenderFlag::kStatic;
        std::vector<std::unique_ptr<PlacedEntity>> entities;
        for (const Vector3 at : {Vector3{-5, 0, -50}, Vector3{5, 0, -50}, Vector3{0, 0, -52}}) {
            entities.push_back(std::make_unique<PlacedEntity>(tq::test::makeSphere(at, 1)));
            partition->add(entities.back().get());
        }
        partition->build();
        EntityInterface* moved = entities[0].get();
        entities[0]->shape->moveTo({0, 0, 500});
        const Sets both = walk(camera.frustum(), *partition, tq::kCullBoth, kVisible, kAcceptAll);
        EXPECT_EQ(both.outside, std::vector<EntityInterface*>{moved});
        EXPECT_EQ(both.inside.size(), 2u);
    }
}

TEST(PartitionCullingTest, LightGroupsAreCulledByTheLightsVolumes) {
    std::vector<std::unique_ptr<tq::PointLight>> lights;
    tq::LinearSpace<tq::Light*> group;
    for (const float x : {0.0f, 10.0f, 40.0f}) {
        lights.push_back(std::make_unique<tq::PointLight>());
        lights.back()->volume.radius = 5;
        lights.back()->volume.moveTo({x, 0, 0});
        group.add(lights.back().get());
    }
    lights[1]->renderFlags = kShadowCast;
    tq::Sphere shape(6);
    shape.moveTo({2, 0, 0});
    std::vector<tq::Light*> inside;
    std::vector<tq::Light*> outside;
    const CullingFilter<tq::Light*> all = [](tq::Light*) { return true; };
    tq::cullPartition(shape, group, tq::kCullBoth, &inside, &outside, kVisible, all);
    EXPECT_EQ(inside, (std::vector<tq::Light*>{lights[0].get()}));
    EXPECT_EQ(outside, (std::vector<tq::Light*>{lights[2].get()}));
}

// An entity of each unusual kind of collider, against a sphere far from them all.
TEST(PartitionCullingTest, ElementsWithoutAnOrdinaryCollider) {
    tq::Sphere shape(1);
    shape.moveTo({100, 100, 100});
    PlacedEntity noCollider;
    PlacedEntity infinite(std::make_unique<tq::InfiniteCollider>());
    PlacedEntity mesh(std::make_unique<tq::MeshCollider>());
    PlacedEntity ray(std::make_unique<tq::Ray>(Vector3{1, 0, 0}, -1.0f));
    tq::LinearSpace<EntityInterface*> group;
    for (PlacedEntity* e : {&noCollider, &infinite, &mesh, &ray})
        group.add(e);
    {
        // No collider and an infinite one are always reached; a mesh collider never is.
        std::vector<EntityInterface*> inside;
        tq::cullPartition(shape, group, tq::kCullInside, &inside, nullptr, kVisible, kAcceptAll);
        EXPECT_EQ(inside, (std::vector<EntityInterface*>{&noCollider, &infinite}));
    }
    {
        // The outside set takes only elements with a collider that the shape misses.
        std::vector<EntityInterface*> outside;
        tq::cullPartition(shape, group, tq::kCullOutside, nullptr, &outside, kVisible, kAcceptAll);
        EXPECT_EQ(outside, (std::vector<EntityInterface*>{&mesh, &ray}));
    }
    {
        // A ray never reaches a ray, even one lying along it.
        tq::Ray along(Vector3{1, 0, 0}, -1.0f);
        std::vector<EntityInterface*> inside;
        tq::cullPartition(along, group, tq::kCullInside, &inside, nullptr, kVisible, kAcceptAll);
        EXPECT_EQ(inside, (std::vector<EntityInterface*>{&noCollider, &infinite}));
    }
}

TEST(PartitionCullingTest, RefusedWalks) {
    PlacedEntity a(tq::test::makeSphere({0, 0, 0}, 1));
    tq::LinearSpace<EntityInterface*> group;
    group.add(&a);
    tq::Sphere shape(5);
    shape.update();
    {
        // A partition whose mask shares no bit with the rule's collects nothing.
        group.renderFlags = kShadowCast;
        std::vector<EntityInterface*> inside;
        tq::cullPartition(shape, group, tq::kCullInside, &inside, nullptr, kVisible, kAcceptAll);
        EXPECT_TRUE(inside.empty());
        group.renderFlags = 0xFFFFFFFF;
    }
    {
        // A shape of another kind than the five collects nothing.
        tq::PlaneCollider plane({0, 1, 0}, 0, false);
        std::vector<EntityInterface*> inside;
        std::vector<EntityInterface*> outside;
        tq::cullPartition(plane, group, tq::kCullBoth, &inside, &outside, kVisible, kAcceptAll);
        EXPECT_TRUE(inside.empty());
        EXPECT_TRUE(outside.empty());
    }
}

// A plane tree split at x = 0: a shape wholly in front never visits the back in the inside
// mode, and hands the whole back side to the outside list in the outside mode.
TEST(PartitionCullingTest, PlaneTreeFollowsOnlyTheSideTheShapeLiesOn) {
    tinyxml2::XMLDocument document;
    document.Parse(R"(<group type="bsp"><split x="1" y="0" z="0" d="0"/></group>)");
    auto partition = tq::readSpacePartition<EntityInterface*>(document.RootElement());
    partition->threshold = 0;
    PlacedEntity front(tq::test::makeSphere({5, 0, 0}, 1));
    PlacedEntity back(tq::test::makeSphere({-5, 0, 0}, 1));
    PlacedEntity farBack(tq::test::makeSphere({-50, 0, 0}, 1));
    for (PlacedEntity* e : {&front, &back, &farBack})
        partition->add(e);
    partition->build();
    tq::Sphere shape(2);
    shape.moveTo({5, 0, 0});

    std::vector<EntityInterface*> asked;
    const CullingFilter<EntityInterface*> noting = [&asked](EntityInterface* e) {
        asked.push_back(e);
        return true;
    };
    std::vector<EntityInterface*> inside;
    tq::cullPartition(shape, *partition, tq::kCullInside, &inside, nullptr, kVisible, noting);
    EXPECT_EQ(inside, (std::vector<EntityInterface*>{&front}));
    EXPECT_EQ(asked, (std::vector<EntityInterface*>{&front}));

    std::vector<EntityInterface*> outside;
    tq::cullPartition(shape, *partition, tq::kCullOutside, nullptr, &outside, kVisible, kAcceptAll);
    EXPECT_EQ(sorted(outside), sorted(std::vector<EntityInterface*>{&back, &farBack}));
}

TEST(PartitionCullingTest, QuadtreeSkipsEmptyNodesAndCollectsMissedChildrenWhole) {
    tinyxml2::XMLDocument document;
    document.Parse(R"(<group type="quadtree"><split depth="2" leafSize="1" type="XZ"/></group>)");
    auto partition = tq::readSpacePartition<EntityInterface*>(document.RootElement());
    partition->threshold = 0;
    std::vector<std::unique_ptr<PlacedEntity>> entities;
    for (const Vector3& at : {Vector3{-10, 0, -10}, Vector3{10, 0, -10}, Vector3{-10, 0, 10}, Vector3{10, 0, 10}}) {
        entities.push_back(std::make_unique<PlacedEntity>(tq::test::makeSphere(at, 1)));
        partition->add(entities.back().get());
    }
    partition->build();
    tq::Sphere shape(2);
    shape.moveTo({10, 0, 10});

    std::vector<EntityInterface*> asked;
    const CullingFilter<EntityInterface*> noting = [&asked](EntityInterface* e) {
        asked.push_back(e);
        return true;
    };
    std::vector<EntityInterface*> inside;
    std::vector<EntityInterface*> outside;
    tq::cullPartition(shape, *partition, tq::kCullBoth, &inside, &outside, kVisible, noting);
    EXPECT_EQ(inside, (std::vector<EntityInterface*>{entities[3].get()}));
    EXPECT_EQ(sorted(outside), sorted(std::vector<EntityInterface*>{entities[0].get(), entities[1].get(),
                                                                    entities[2].get()}));
    // Every element was offered to the filter once: the missed ones only when collected.
    EXPECT_EQ(asked.size(), 4u);

    // At or below the threshold the flat list is scanned, in its order.
    partition->threshold = 4;
    tq::Sphere everything(100);
    everything.update();
    inside.clear();
    tq::cullPartition(everything, *partition, tq::kCullInside, &inside, nullptr, kVisible, kAcceptAll);
    EXPECT_EQ(inside, partition->items);
}

} // namespace
