#include "engine/simulation/collision_detector.h"

#include "engine/physics/aligned_box.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/quadtree.h"
#include "engine/scene/world_manager.h"
#include "engine/simulation/physics_integrator.h"
#include "tests/engine/simulation/collision_items.h"
#include "tests/engine/simulation/surface_items.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace {

using tq::CollisionDetector;
using tq::CollisionResult;
using tq::RuleLifetime;
using tq::Vector3;
using tq::test::BodyItem;
using Linear = tq::LinearSpace<tq::CollisionableInterface*>;

constexpr RuleLifetime kPersistent = RuleLifetime::kPersistent;
constexpr RuleLifetime kTransient = RuleLifetime::kTransient;

// Two overlapping unit spheres in each of two groups, the groups apart from each other.
struct TwoGroups {
    std::deque<BodyItem> items;
    Linear a;
    Linear b;

    TwoGroups() {
        for (const float x : {0.0f, 1.5f}) {
            items.emplace_back(Vector3{x, 0, 0}, std::make_unique<tq::Sphere>(1.0f));
            a.add(&items.back());
            items.emplace_back(Vector3{x, 50, 0}, std::make_unique<tq::Sphere>(1.0f));
            b.add(&items.back());
        }
    }
};

TEST(CollisionDetectorTest, GroupRulesAndTheirLifetimes) {
    TwoGroups scene;
    CollisionResult result;
    CollisionDetector detector;
    EXPECT_FLOAT_EQ(detector.stepTime(), 1.0f / 60);
    // A null group A: B against itself. Two null groups: nothing.
    EXPECT_TRUE(detector.addGroupRule(nullptr, &scene.b, &result, 1, nullptr, kPersistent));
    EXPECT_FALSE(detector.addGroupRule(nullptr, nullptr, &result, 2, nullptr, kPersistent));
    EXPECT_TRUE(detector.addGroupRule(&scene.a, &result, 3, nullptr, kTransient));
    EXPECT_EQ(detector.ruleCount(), 2u);
    EXPECT_EQ(result.listCount(), 2u);
    detector.detect(0.5f);
    EXPECT_FLOAT_EQ(detector.stepTime(), 0.5f);
    ASSERT_EQ(result.contacts(1).size(), 1u);
    EXPECT_EQ(result.contacts(1)[0].itemA, &scene.items[1]);
    EXPECT_EQ(result.contacts(3).size(), 1u);
    // The transient rule ran once and is gone; its list keeps what it made.
    EXPECT_EQ(detector.ruleCount(), 1u);
    result.contacts(3).clear();
    detector.detect(0.5f);
    EXPECT_TRUE(result.contacts(3).empty());
    // A rule whose group was emptied still empties its list.
    scene.b.clear();
    detector.detect(0.5f);
    EXPECT_TRUE(result.contacts(1).empty());
}

TEST(CollisionDetectorTest, Removals) {
    Linear a, b, c;
    CollisionResult result;
    CollisionDetector detector;
    detector.addGroupRule(&a, &b, &result, 0, nullptr, kPersistent);
    detector.addGroupRule(&b, &c, &result, 1, nullptr, kPersistent);
    detector.addGroupRule(&a, &c, &result, 2, nullptr, kPersistent);
    detector.addGroupRule(&b, &a, &result, 3, nullptr, kTransient);
    EXPECT_EQ(detector.removeGroupRules(&c), 2u);
    EXPECT_EQ(detector.ruleCount(), 2u);
    // Only exactly (b, a), and only persistent rules: the transient (b, a) stays.
    EXPECT_FALSE(detector.removeRule(&b, &a));
    EXPECT_TRUE(detector.removeRule(&a, &b));
    EXPECT_EQ(detector.ruleCount(), 1u);
    detector.addGroupRule(&c, &result, 4, nullptr, kPersistent);
    tq::GroupCollisionRule* rule = const_cast<tq::GroupCollisionRule*>(&detector.persistentRules()[0]);
    EXPECT_TRUE(detector.removeRule(rule));
    EXPECT_FALSE(detector.removeRule(rule));
    detector.clearAll();
    EXPECT_EQ(detector.ruleCount(), 0u);
}

TEST(CollisionDetectorTest, Refusals) {
    Linear a, b;
    CollisionResult result;
    CollisionDetector detector;
    tq::test::LogCapture log;
    {
        // No result.
        EXPECT_FALSE(detector.addGroupRule(&a, nullptr, 0, nullptr, kPersistent));
        EXPECT_NE(log.take().find("\nCollisionDetector: a rule without a result"), std::string::npos);
    }
    {
        // An id already taken in the same map of the same result, whatever the lifetime.
        EXPECT_TRUE(detector.addGroupRule(&a, &result, 7, nullptr, kPersistent));
        EXPECT_FALSE(detector.addGroupRule(&b, &result, 7, nullptr, kTransient));
        EXPECT_NE(log.take().find("\nCollisionDetector: rule id 7 is taken"), std::string::npos);
    }
    {
        // The same id in the other map, or of another result, is another list.
        tq::test::SurfaceEntity floor;
        CollisionResult other;
        EXPECT_TRUE(detector.addSurfaceRule(&b, &floor, &result, 7, nullptr));
        EXPECT_TRUE(detector.addGroupRule(&b, &other, 7, nullptr, kPersistent));
        EXPECT_FALSE(detector.addSurfaceRule(&a, &floor, &result, 7, nullptr));
        EXPECT_FALSE(detector.addSurfaceRule(nullptr, &floor, &result, 8, nullptr));
        EXPECT_FALSE(detector.addSurfaceRule(&a, nullptr, &result, 8, nullptr));
    }
    {
        // A null custom rule.
        EXPECT_FALSE(detector.addCustomRule(nullptr, &result, 9, nullptr, kPersistent));
    }
    EXPECT_EQ(detector.ruleCount(), 3u);
}

struct CountingRule : tq::CustomCollisionRule {
    int runs = 0;
    void collide(tq::ContactList& list, float dt) override {
        ++runs;
        list.emplace_back().firstTime = dt;
    }
};

TEST(CollisionDetectorTest, CustomAndSurfaceRulesFillTheirMaps) {
    CollisionResult result;
    CollisionDetector detector;
    CountingRule custom;
    tq::test::SurfaceEntity floor;
    std::deque<BodyItem> items;
    Linear falling;
    items.emplace_back(Vector3{-2, 3, -3}, std::make_unique<tq::Sphere>(1.0f));
    items.back().actor.linearVelocity = {0, -8, 0};
    falling.add(&items.back());
    EXPECT_TRUE(detector.addCustomRule(&custom, &result, 4, nullptr, kPersistent));
    EXPECT_TRUE(detector.addSurfaceRule(&falling, &floor, &result, 4, nullptr));
    EXPECT_EQ(result.listCount(), 1u);
    EXPECT_EQ(result.surfaceListCount(), 1u);
    detector.detect(0.5f);
    detector.detect(0.5f);
    EXPECT_EQ(custom.runs, 2);
    ASSERT_EQ(result.contacts(4).size(), 1u);
    EXPECT_FLOAT_EQ(result.contacts(4)[0].firstTime, 0.5f);
    ASSERT_EQ(result.surfaceContacts(4).size(), 1u);
    EXPECT_FLOAT_EQ(result.surfaceContacts(4)[0].firstTime, 0.5f);
    EXPECT_EQ(detector.removeCustomRules(&custom), 1u);
    // A list removed from the result comes back for the next detect.
    result.clearLists(tq::ContactListKind::kGroups | tq::ContactListKind::kSurfaces);
    detector.detect(0.5f);
    EXPECT_EQ(result.surfaceListCount(), 1u);
}

TEST(CollisionDetectorTest, ParticleGroupsAreSwept) {
    // Two spheres apart now that meet within the step.
    std::deque<BodyItem> items;
    Linear group;
    items.emplace_back(Vector3{0, 0, 0}, std::make_unique<tq::Sphere>(1.0f));
    items.emplace_back(Vector3{4, 0, 0}, std::make_unique<tq::Sphere>(1.0f));
    items.back().actor.linearVelocity = {-8, 0, 0};
    group.add(&items[0]);
    group.add(&items[1]);
    CollisionResult result;
    CollisionDetector detector;
    detector.addGroupRule(&group, &result, 0, nullptr, kPersistent);
    detector.detect(0.5f);
    EXPECT_TRUE(result.contacts(0).empty());
    group.flags |= tq::PartitionFlag::kParticle;
    detector.detect(0.5f);
    ASSERT_EQ(result.contacts(0).size(), 1u);
    EXPECT_FLOAT_EQ(result.contacts(0)[0].firstTime, 0.5f);
    // Between two groups, one particle group is enough.
    Linear other;
    other.add(&items[1]);
    group.remove(&items[1]);
    detector.addGroupRule(&other, &group, &result, 1, nullptr, kPersistent);
    detector.detect(0.5f);
    EXPECT_EQ(result.contacts(1).size(), 1u);
}

// Before the rules run, every collider that follows a parent has its world brought up to date,
// in swept groups as in the others.
TEST(CollisionDetectorTest, FollowersAreCurrentBeforeTheRulesRun) {
    for (const bool swept : {false, true}) {
        TwoGroups scene;
        if (swept)
            scene.a.flags |= tq::PartitionFlag::kParticle;
        CollisionResult result;
        CollisionDetector detector;
        detector.addGroupRule(&scene.a, &scene.b, &result, 0, nullptr, kPersistent);
        for (BodyItem& item : scene.items)
            item.placement.moveTo(item.placement.position + Vector3{0, 0, 7});
        detector.detect(0.5f);
        for (BodyItem& item : scene.items)
            EXPECT_EQ(item.shape->cachedWorldTransform().position, item.placement.position) << "swept " << swept;
    }
}

// A match's frame: the first pass, detection, the second pass. The first pass leaves a particle
// group's colliders where they were last updated, so a body held still and moved between frames
// is found where it stands at once when whatever moved it updated its colliders, and otherwise
// only once the second pass has. The held body keeps the velocity it walked with and is not
// moved by it.
TEST(CollisionDetectorTest, AHeldParticleMovedBetweenFramesIsFoundWhereItsCollidersWereUpdated) {
    const struct {
        const char* name;
        bool moverUpdates;
        size_t foundAtOnce;
    } cases[] = {
        {"the mover updates the colliders", true, 1},
        {"only the second pass updates them", false, 0},
    };
    constexpr float kStep = 1.0f / 60;
    const auto box = [] {
        auto made = std::make_unique<tq::AlignedBox>();
        made->setLengths({0.5f, 1, 1});
        return made;
    };
    for (const auto& c : cases) {
        Linear side1;
        Linear side2;
        side1.flags |= tq::PartitionFlag::kParticle;
        side2.flags |= tq::PartitionFlag::kParticle;
        BodyItem held({0, 0, 0}, box());
        held.actor.linearDamping = 1;
        held.actor.linearVelocity = {-1, 0, 0};
        held.actor.frozen = true;
        side1.add(&held);
        tq::PhysicsIntegrator integrator;
        integrator.addGroup(&side1);
        integrator.addGroup(&side2);
        CollisionResult result;
        CollisionDetector detector;
        detector.addGroupRule(&side1, &side2, &result, 0, nullptr, kPersistent);
        const auto frame = [&] {
            integrator.step(kStep, tq::PhysicsIntegrator::kFirstPass);
            detector.detect(kStep);
            const size_t found = result.contacts(0).size();
            integrator.step(kStep, tq::PhysicsIntegrator::kSecondPass);
            return found;
        };
        EXPECT_EQ(frame(), 0u) << c.name;

        held.placement.moveTo({5, 0, 0});
        if (c.moverUpdates)
            held.updateColliders();
        // Made against it: attaching its collider updates it.
        BodyItem placed({5.4f, 0, 0}, box());
        side2.add(&placed);
        EXPECT_EQ(frame(), c.foundAtOnce) << c.name;
        EXPECT_EQ(frame(), 1u) << c.name;
        EXPECT_EQ(held.placement.position, (Vector3{5, 0, 0})) << c.name;
    }
}

TEST(CollisionDetectorTest, AreaBindingsFollowTheActiveAreas) {
    tq::WorldManager world;
    std::deque<BodyItem> items;
    Linear player;
    items.emplace_back(Vector3{-2, 0.5f, -3}, std::make_unique<tq::Sphere>(1.0f));
    items.back().actor.linearVelocity = {0, -1, 0};
    player.add(&items.back());
    CollisionResult result;
    CollisionDetector detector;
    int tag = 0;
    detector.addAreaBinding({.group = &player,
                             .worldManager = &world,
                             .result = &result,
                             .firstId = 10,
                             .tag = &tag,
                             .lists = tq::ContactListKind::kGroups | tq::ContactListKind::kSurfaces});
    // Another rule the binding leaves alone.
    detector.addGroupRule(&player, &result, 0, nullptr, kPersistent);

    // The world's own area gains a group touching the player and a floor under it.
    std::unique_ptr<tq::CollisionGroup> group = std::make_unique<Linear>();
    items.emplace_back(Vector3{-2, 1.5f, -3}, std::make_unique<tq::Sphere>(1.0f));
    group->add(&items.back());
    ASSERT_TRUE(world.area.addCollisionGroup("rocks", group));
    tq::test::SurfaceEntity floor;
    world.area.collisionSurfaces.push_back(&floor);
    ++world.changeCounter;
    detector.detect(1);
    EXPECT_EQ(detector.ruleCount(), 3u);
    EXPECT_EQ(result.contacts(10).size(), 1u);
    EXPECT_EQ(result.surfaceContacts(10).size(), 1u);

    // Without a change the rules stay as they are; with one they are made again, the lists reset.
    detector.detect(1);
    EXPECT_EQ(detector.ruleCount(), 3u);
    world.area.collisionSurfaces.clear();
    result.contacts(0).emplace_back();
    ++world.changeCounter;
    detector.addGroupRule(&player, &result, 99, &tag, kTransient);
    detector.detect(1);
    EXPECT_EQ(detector.ruleCount(), 2u);
    EXPECT_TRUE(result.surfaceContacts(10).empty());
    EXPECT_EQ(result.contacts(10).size(), 1u);
    EXPECT_TRUE(result.contacts(99).empty());

    // A binding of group rules alone resets only the group lists of its result.
    CollisionResult groupsOnly;
    int otherTag = 0;
    detector.addAreaBinding({.group = &player, .worldManager = &world, .result = &groupsOnly, .firstId = 0,
                             .tag = &otherTag, .lists = tq::ContactListKind::kGroups});
    groupsOnly.contacts(5).emplace_back();
    groupsOnly.surfaceContacts(5).emplace_back();
    detector.detect(1);
    EXPECT_TRUE(groupsOnly.contacts(5).empty());
    EXPECT_EQ(groupsOnly.surfaceContacts(5).size(), 1u);
    EXPECT_EQ(groupsOnly.contacts(0).size(), 1u);
}

} // namespace

namespace {

// Rules shaped like a match's seven (five groups, most in several rules) and a surface rule, on
// the real pool, detect after detect, with the items' shared parents and the surface moved
// between them.
TEST(CollisionDetectorThreadsTest, SharedGroupsAndASurfaceOnThePool) {
    constexpr int kPerGroup = 40;
    tq::HierarchyTransform lane;
    std::deque<BodyItem> items;
    std::vector<std::unique_ptr<tq::CollisionGroup>> groups;
    for (int g = 0; g < 5; ++g) {
        if (g == 2) {
            auto quad = std::make_unique<tq::Quadtree<tq::CollisionableInterface*>>();
            quad->threshold = 0;
            quad->renderFlags = 0;
            groups.push_back(std::move(quad));
        } else {
            groups.push_back(std::make_unique<Linear>());
        }
        for (int i = 0; i < kPerGroup; ++i) {
            items.emplace_back(Vector3{static_cast<float>(i % 10) - 5, static_cast<float>(g % 2), static_cast<float>(i / 10) - 2},
                               std::make_unique<tq::Sphere>(0.8f));
            items.back().actor.linearVelocity = {0, -2, 0};
            // Items of every group hang from one lane.
            if (i % 3 == 0)
                items.back().placement.setParent(&lane);
            groups.back()->add(&items.back());
        }
        groups.back()->build();
    }
    tq::test::SurfaceEntity floor(-0.5f);
    CollisionResult result;
    CollisionDetector detector;
    detector.attach(tq::TaskWorker::instance());
    const int rules[7][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 4}, {1, 3}, {2, 2}, {3, 4}};
    for (uint64_t id = 0; id < 7; ++id)
        ASSERT_TRUE(detector.addGroupRule(groups[rules[id][0]].get(), groups[rules[id][1]].get(), &result, id, nullptr,
                                          kPersistent));
    ASSERT_TRUE(detector.addSurfaceRule(groups[0].get(), &floor, &result, 0, nullptr));
    for (int frame = 0; frame < 60; ++frame) {
        lane.moveTo({static_cast<float>(frame % 7) * 0.1f, lane.position.y, lane.position.z});
        tq::Transform placement;
        placement.position = {0, static_cast<float>(frame % 3) * 0.1f, 0};
        floor.mesh.setTransform(placement);
        floor.mesh.update();
        detector.detect(1.0f / 60);
    }
    for (uint64_t id = 0; id < 7; ++id)
        EXPECT_FALSE(result.contacts(id).empty()) << id;
    EXPECT_FALSE(result.surfaceContacts(0).empty());
}

} // namespace
