/*
 * Tests the behaviour that space partitions share, then compares their queries with a plain scan
 * of the flat item list. A counting subclass shows when build() runs and with which flags. The
 * random tests add elements to each configured partition, build it, and ask it about random boxes;
 * one of them also removes, moves and swaps members between checks. Partitions hold raw pointers,
 * so the scene or element holder is declared first and outlives them.
 */
#include "engine/scene/space_partition.h"

#include "engine/scene/linear_space.h"
#include "engine/scene/point_light.h"
#include "engine/scene/space_partition_factory.h"

#include "tests/engine/scene/partition_elements.h"
#include "tests/engine/scene/random_scene.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tq::AlignedBox;
using tq::EntityInterface;
using tq::SpacePartition;
using tq::Vector3;
using tq::test::configured;
using tq::test::PlacedEntity;
using tq::test::randomPoint;
using tq::test::randomShape;
using tq::test::sorted;
using tq::test::uniform;

// Counts its builds and notes the render flags each one saw.
class CountingSpace : public tq::LinearSpace<EntityInterface*> {
public:
    // Does not call the base build, so only the count and the flags change.
    void build() override {
        ++builds;
        flagsSeen = renderFlags;
    }
    int builds = 0;
    tq::RenderFlags flagsSeen = 0;
};

TEST(SpacePartitionTest, FlatListKeepsDuplicatesAndFillsGapsWithTheLastEntry) {
    PlacedEntity a, b, c;
    CountingSpace space;
    space.add(&a);
    // Adding does not look for an earlier entry, and each remove takes out one occurrence, so two
    // adds need two removes and the third returns false.
    space.add(&a);
    EXPECT_EQ(space.count(), 2u);
    EXPECT_TRUE(space.remove(&a));
    EXPECT_TRUE(space.contains(&a));
    EXPECT_TRUE(space.remove(&a));
    EXPECT_FALSE(space.remove(&a));
    EXPECT_FALSE(space.contains(&a));

    space.add(&a);
    space.add(&b);
    space.add(&c);
    EXPECT_TRUE(space.remove(&b));
    EXPECT_EQ(space.items, (std::vector<EntityInterface*>{&a, &c}));
    space.clear();
    EXPECT_EQ(space.count(), 0u);
}

TEST(SpacePartitionTest, OnlyALowerThresholdBuildsAtOnce) {
    CountingSpace space;
    EXPECT_EQ(space.threshold, 30u);
    // Raising the threshold from 30 to 40, or setting 40 again, leaves the build to a later call;
    // going down to 10 builds immediately.
    space.setThreshold(40);
    EXPECT_EQ(space.builds, 0);
    space.setThreshold(40);
    EXPECT_EQ(space.builds, 0);
    space.setThreshold(10);
    EXPECT_EQ(space.builds, 1);
    EXPECT_EQ(space.threshold, 10u);
}

TEST(SpacePartitionTest, RebuildBuildsWithoutTheStaticBitAndRestoresIt) {
    CountingSpace space;
    EXPECT_EQ(space.renderFlags, 0xFFFFFFFFu);
    space.rebuild();
    // The static bit is 0x8: 0xFFFFFFFF without it is 0xFFFFFFF7.
    EXPECT_EQ(space.flagsSeen, 0xFFFFFFF7u);
    EXPECT_EQ(space.renderFlags, 0xFFFFFFFFu);

    // 0xC7 already lacks bit 0x8, so this shows that rebuild puts the old flags back and does not
    // simply set the bit afterwards.
    space.renderFlags = 0xC7;
    space.rebuild();
    EXPECT_EQ(space.flagsSeen, 0xC7u);
    EXPECT_EQ(space.renderFlags, 0xC7u);
    EXPECT_EQ(space.builds, 2);
}

// Random boxes asked of the partition and of a plain scan of its flat list.
template <class T>
void expectBruteForceAnswers(SpacePartition<T>& partition, std::mt19937& random, const std::string& step) {
    // A failed ASSERT leaves only this helper, so the caller goes on to its next step; the step
    // name and query number tell the failures apart.
    for (int q = 0; q < 40; ++q) {
        AlignedBox box;
        box.setHalfLengths({uniform(random, 0.5f, 25), uniform(random, 0.5f, 25), uniform(random, 0.5f, 25)});
        box.moveTo(randomPoint(random, 65));
        std::vector<T> got;
        partition.query(box, got);
        std::vector<T> expected;
        for (T element : partition.items)
            if (tq::touches(element, box))
                expected.push_back(element);
        // A tree may return its hits in another order than the flat list, so both sides are sorted
        // before they are compared.
        ASSERT_EQ(sorted(got), sorted(expected)) << step << ", query " << q;
    }
}

// Owns the entities and the random generator for one seed. Entities are never dropped from the
// vector, so one removed from the partition stays alive, and unique_ptr keeps addresses fixed as
// the vector grows. Adds, removals, moves and queries all draw from the same generator, so
// changing one step changes the later ones for that seed.
class RandomScene {
public:
    explicit RandomScene(unsigned seed) : random(seed) {}

    EntityInterface* add(SpacePartition<EntityInterface*>& partition) {
        entities.push_back(std::make_unique<PlacedEntity>(randomShape(random)));
        partition.add(entities.back().get());
        return entities.back().get();
    }

    void removeSome(SpacePartition<EntityInterface*>& partition, int n) {
        for (int i = 0; i < n && !partition.items.empty(); ++i)
            ASSERT_TRUE(partition.remove(partition.items[random() % partition.items.size()]));
    }

    // The partition must not be empty, as the index is taken modulo its size. The cast holds
    // because add() puts only PlacedEntity objects in. An entity can be picked twice, and one
    // without a shape is skipped. The partition is not told of the moves, so the caller builds
    // again before it queries.
    void moveSome(SpacePartition<EntityInterface*>& partition, int n) {
        for (int i = 0; i < n; ++i) {
            auto* entity = static_cast<PlacedEntity*>(partition.items[random() % partition.items.size()]);
            if (entity->shape)
                entity->shape->moveTo(randomPoint(random, 50));
        }
    }

    std::mt19937 random;
    std::vector<std::unique_ptr<PlacedEntity>> entities;
};

TEST(SpacePartitionTest, EveryKindAnswersAsABruteForceScanOnRandomScenes) {
    for (const char* xml : tq::test::kPartitionConfigurations) {
        // Each seed runs five checks of 40 boxes, so a configuration answers 12 * 5 * 40 = 2400
        // queries.
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(xml) + " seed " + std::to_string(seed));
            RandomScene scene(seed);
            auto partition = configured<EntityInterface*>(xml);
            for (int i = 0; i < 200; ++i)
                scene.add(*partition);
            partition->build();
            expectBruteForceAnswers(*partition, scene.random, "built");

            // Removed elements are never found again, whatever the tree held.
            scene.removeSome(*partition, 60);
            // There is no build between the removals and these queries, so remove() itself must
            // keep the removed elements out of the answers.
            expectBruteForceAnswers(*partition, scene.random, "after removals");

            for (int i = 0; i < 60; ++i)
                scene.add(*partition);
            partition->build();
            expectBruteForceAnswers(*partition, scene.random, "rebuilt after additions");

            scene.moveSome(*partition, 50);
            partition->build();
            expectBruteForceAnswers(*partition, scene.random, "built after moves");

            // The same count with other members: the tree must not keep the old ones.
            scene.removeSome(*partition, 20);
            for (int i = 0; i < 20; ++i)
                scene.add(*partition);
            partition->build();
            expectBruteForceAnswers(*partition, scene.random, "built after swapping members");
        }
    }
}

// One kind of element of each type, bounded by a sphere at the centre.
template <class T>
struct Elements;

template <>
struct Elements<EntityInterface*> {
    EntityInterface* make(const Vector3& centre, float radius) {
        owned.push_back(std::make_unique<PlacedEntity>(tq::test::makeSphere(centre, radius)));
        return owned.back().get();
    }
    std::vector<std::unique_ptr<PlacedEntity>> owned;
};

template <>
struct Elements<tq::CollisionableInterface*> {
    // Entities are collisionable too, so the entity holder makes and owns them and the pointer
    // converts on return.
    tq::CollisionableInterface* make(const Vector3& centre, float radius) { return entities.make(centre, radius); }
    Elements<EntityInterface*> entities;
};

template <>
struct Elements<tq::Light*> {
    tq::Light* make(const Vector3& centre, float radius) {
        auto light = std::make_unique<tq::PointLight>();
        light->transform().moveTo(centre);
        light->volume.radius = radius;
        // Called once both the centre and the radius are set, so that the volume takes in both.
        light->volume.update();
        owned.push_back(std::move(light));
        // The local pointer is empty after the move, so the address is taken from the vector.
        return owned.back().get();
    }
    std::vector<std::unique_ptr<tq::PointLight>> owned;
};

template <>
struct Elements<tq::TriggerInterface*> {
    tq::TriggerInterface* make(const Vector3& centre, float radius) {
        auto trigger = std::make_unique<tq::test::TestTrigger>();
        trigger->placement.moveTo(centre);
        trigger->volume.radius = radius;
        trigger->volume.update();
        owned.push_back(std::move(trigger));
        return owned.back().get();
    }
    std::vector<std::unique_ptr<tq::test::TestTrigger>> owned;
};

template <class T>
class SpacePartitionElementTest : public testing::Test {};

using ElementTypes =
    testing::Types<EntityInterface*, tq::CollisionableInterface*, tq::Light*, tq::TriggerInterface*>;
// Runs the test below once for each listed type. Elements has no general definition, so a type
// added to the list needs its own specialization to compile.
TYPED_TEST_SUITE(SpacePartitionElementTest, ElementTypes);

TYPED_TEST(SpacePartitionElementTest, EveryKindPlacesTheElementsByTheirBoundingCollider) {
    for (const char* xml : tq::test::kPartitionConfigurations) {
        SCOPED_TRACE(xml);
        // Seeded afresh for each configuration, so all of them get the same elements and the same
        // query boxes.
        std::mt19937 random(7);
        Elements<TypeParam> elements;
        auto partition = configured<TypeParam>(xml);
        for (int i = 0; i < 120; ++i)
            partition->add(elements.make(randomPoint(random, 50), uniform(random, 0.1f, 6)));
        partition->build();
        expectBruteForceAnswers(*partition, random, "built");
    }
}

} // namespace
