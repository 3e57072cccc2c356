#include "engine/simulation/physics_integrator.h"

#include "engine/scene/bvh.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/quadtree.h"
#include "tests/engine/simulation/collision_items.h"
#include "tests/support/log_capture.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::CollisionGroup;
using tq::PhysicsIntegrator;
using tq::Vector3;
using tq::test::BodyItem;
namespace PartitionFlag = tq::PartitionFlag;

// An item moving at one unit a second along x that never sleeps or slows down.
void setMoving(BodyItem& item) {
    item.actor.linearDamping = 1;
    item.actor.linearVelocity = {1, 0, 0};
    item.actor.setInsomnia(1000);
}

TEST(PhysicsIntegratorTest, PassesStepTheGroupsTheirFlagsName) {
    const struct {
        const char* name;
        tq::PartitionFlags flags;
        int mode;
        float moved;
        float aged;
    } cases[] = {
        {"not integrated, first pass", 0, 0, 0, 0},
        {"not integrated, second pass", 0, 1, 0, 0},
        {"particle but not integrated", PartitionFlag::kParticle, 0, 0, 0},
        {"particle but not integrated, second pass", PartitionFlag::kParticle, 1, 0, 0},
        {"rigid, first pass", PartitionFlag::kIntegrated, 0, 0.5f, 0.5f},
        {"rigid, second pass", PartitionFlag::kIntegrated, 1, 0, 0},
        {"particle, first pass", PartitionFlag::kIntegrated | PartitionFlag::kParticle, 0, 0, 0.5f},
        {"particle, second pass", PartitionFlag::kIntegrated | PartitionFlag::kParticle, 1, 0.5f, 0},
    };
    for (const auto& c : cases) {
        BodyItem item({0, 0, 0});
        setMoving(item);
        tq::LinearSpace<tq::CollisionableInterface*> group;
        group.flags = c.flags;
        group.add(&item);
        PhysicsIntegrator integrator;
        integrator.addGroup(&group);
        integrator.step(0.5f, c.mode);
        EXPECT_FLOAT_EQ(item.placement.position.x, c.moved) << c.name;
        EXPECT_FLOAT_EQ(item.actor.age, c.aged) << c.name;
        // The collider follows wherever the actor went.
        EXPECT_FLOAT_EQ(item.shape->cachedWorldTransform().position.x, c.moved) << c.name;
    }
}

TEST(PhysicsIntegratorTest, GroupList) {
    tq::LinearSpace<tq::CollisionableInterface*> a, b, c;
    PhysicsIntegrator integrator;
    // Without groups a step only records its time and pass.
    integrator.step(0.25f, 1);
    EXPECT_FLOAT_EQ(integrator.stepTime(), 0.25f);
    EXPECT_EQ(integrator.mode(), 1);

    EXPECT_TRUE(integrator.addGroup(&a));
    EXPECT_TRUE(integrator.addGroup(&b));
    EXPECT_TRUE(integrator.addGroup(&c));
    {
        // A group added twice: two jobs would step it at once.
        tq::test::LogCapture log;
        EXPECT_FALSE(integrator.addGroup(&b));
        EXPECT_NE(log.text().find("\nIntegrator: a group added twice"), std::string::npos);
    }
    EXPECT_EQ(integrator.groupCount(), 3u);
    EXPECT_TRUE(integrator.removeGroup(&a));
    EXPECT_EQ(integrator.groups(), (std::vector<CollisionGroup*>{&c, &b}));
    EXPECT_FALSE(integrator.removeGroup(&a));
    EXPECT_FALSE(integrator.containsGroup(&a));
    EXPECT_TRUE(integrator.containsGroup(&c));
    integrator.clearGroups();
    EXPECT_EQ(integrator.groupCount(), 0u);
}

TEST(PhysicsIntegratorTest, ItemsWithoutActorsStayAndCorrectionsApplyToAllGroups) {
    BodyItem still({0, 0, 0});
    still.hasActor = false;
    BodyItem first({0, 0, 0});
    BodyItem second({0, 0, 0});
    first.actor.linearCorrection = {1, 0, 0};
    second.actor.linearCorrection = {0, 2, 0};
    tq::LinearSpace<tq::CollisionableInterface*> a, b;
    a.add(&still);
    a.add(&first);
    b.add(&second);
    // Corrections reach even groups the passes skip.
    b.flags = 0;
    PhysicsIntegrator integrator;
    integrator.addGroup(&a);
    integrator.addGroup(&b);
    integrator.applyCorrections();
    EXPECT_EQ(first.placement.position, (Vector3{1, 0, 0}));
    EXPECT_EQ(second.placement.position, (Vector3{0, 2, 0}));
    integrator.step(0.5f, 0);
    EXPECT_EQ(still.placement.position, Vector3{});
}

TEST(PhysicsIntegratorTest, TreesAreRebuiltWhereTheItemsMoved) {
    std::vector<std::unique_ptr<CollisionGroup>> groups;
    groups.push_back(std::make_unique<tq::Quadtree<tq::CollisionableInterface*>>());
    groups.push_back(std::make_unique<tq::BVH<tq::CollisionableInterface*>>());
    for (auto& group : groups) {
        group->threshold = 0;
        // Not static (a built partition's default render flags say so), so build refreshes it.
        group->renderFlags = 0;
        std::deque<BodyItem> items;
        for (int i = 0; i < 40; ++i) {
            items.emplace_back(Vector3{static_cast<float>(i % 8) * 3, static_cast<float>(i / 8) * 3, 0});
            group->add(&items.back());
        }
        group->build();
        // Half of them move far along z.
        for (size_t i = 0; i < items.size(); i += 2) {
            items[i].actor.linearDamping = 1;
            items[i].actor.linearVelocity = {0, 0, 100};
        }
        PhysicsIntegrator integrator;
        integrator.attach(tq::TaskWorker::instance());
        integrator.addGroup(group.get());
        integrator.step(1, 0);

        tq::AlignedBox far;
        far.setHalfLengths({40, 40, 5});
        tq::Transform there;
        there.position = {0, 0, 100};
        far.setTransform(there);
        std::vector<tq::CollisionableInterface*> found;
        group->query(far, found);
        EXPECT_EQ(found.size(), items.size() / 2) << static_cast<uint32_t>(group->kind());
        for (tq::CollisionableInterface* item : found)
            EXPECT_FLOAT_EQ(static_cast<BodyItem*>(item)->placement.position.z, 100);
    }
}

// A group that walks its own actors, recording which of its passes the integrator asked for.
class WalkingGroup : public tq::LinearSpace<tq::CollisionableInterface*>, public tq::GroupWalk {
public:
    void refreshParents() override { calls += "refresh "; }
    void integrateVelocities(float dt) override { record("velocities", dt); }
    void integratePositions(float dt) override { record("positions", dt); }
    void integrate(float dt) override { record("integrate", dt); }
    void applyCorrections() override { calls += "corrections "; }
    void build() override { calls += "build "; }

    std::string calls;

private:
    void record(const char* pass, float dt) { calls += std::string(pass) + (dt == 0.5f ? " " : "(wrong step) "); }
};

// A group with a walk of its own is stepped by it alone, in the passes and with the tree builds
// its flags ask of any group; its items are never walked by the integrator.
TEST(PhysicsIntegratorTest, AGroupWithItsOwnWalkIsSteppedByIt) {
    const struct {
        tq::PartitionFlags flags;
        int mode;
        const char* calls;
    } cases[] = {
        {0, 0, ""},
        {PartitionFlag::kIntegrated, 0, "refresh integrate build "},
        {PartitionFlag::kIntegrated, 1, ""},
        {PartitionFlag::kIntegrated | PartitionFlag::kParticle, 0, "refresh velocities "},
        {PartitionFlag::kIntegrated | PartitionFlag::kParticle, 1, "refresh positions build "},
    };
    for (const auto& c : cases) {
        BodyItem item({0, 0, 0});
        setMoving(item);
        WalkingGroup group;
        group.flags = c.flags;
        group.add(&item);
        PhysicsIntegrator integrator;
        integrator.attach(tq::TaskWorker::instance());
        integrator.addGroup(&group);
        integrator.step(0.5f, c.mode);
        EXPECT_EQ(group.calls, c.calls) << c.flags << " " << c.mode;
        EXPECT_EQ(item.placement.position, Vector3{});
        EXPECT_EQ(item.actor.age, 0);
    }
}

// Removing a group moves the last one into its place with its walk: each group keeps its own.
TEST(PhysicsIntegratorTest, GroupsKeepTheirWalksThroughRemovals) {
    WalkingGroup first, last;
    tq::LinearSpace<tq::CollisionableInterface*> plain;
    BodyItem item({0, 0, 0});
    item.actor.linearCorrection = {1, 0, 0};
    plain.add(&item);
    PhysicsIntegrator integrator;
    for (CollisionGroup* group : std::initializer_list<CollisionGroup*>{&first, &plain, &last})
        integrator.addGroup(group);
    integrator.removeGroup(&first);
    integrator.applyCorrections();
    EXPECT_EQ(first.calls, "");
    EXPECT_EQ(last.calls, "corrections ");
    EXPECT_EQ(item.placement.position, (Vector3{1, 0, 0}));
}

// Five groups of every stepping kind on the real pool, frame after frame, with items of two
// groups hanging from one parent that the game thread moves between frames.
TEST(PhysicsIntegratorThreadsTest, FiveGroupsStepInParallel) {
    constexpr int kPerGroup = 60;
    constexpr int kFrames = 100;
    constexpr float kDt = 0.01f;
    tq::HierarchyTransform sharedParent;
    std::vector<std::unique_ptr<CollisionGroup>> groups;
    groups.push_back(std::make_unique<tq::LinearSpace<tq::CollisionableInterface*>>());
    groups.push_back(std::make_unique<tq::Quadtree<tq::CollisionableInterface*>>());
    groups.push_back(std::make_unique<tq::BVH<tq::CollisionableInterface*>>());
    groups.push_back(std::make_unique<tq::LinearSpace<tq::CollisionableInterface*>>());
    groups.push_back(std::make_unique<tq::Quadtree<tq::CollisionableInterface*>>());
    groups[3]->flags |= PartitionFlag::kParticle;
    groups[4]->flags |= PartitionFlag::kParticle;
    std::deque<BodyItem> items;
    PhysicsIntegrator integrator;
    integrator.attach(tq::TaskWorker::instance());
    for (size_t g = 0; g < groups.size(); ++g) {
        groups[g]->threshold = 0;
        groups[g]->renderFlags = 0;
        for (int i = 0; i < kPerGroup; ++i) {
            items.emplace_back(Vector3{static_cast<float>(i), static_cast<float>(g) * 4, 0});
            setMoving(items.back());
            // Half the items of a rigid and a particle group hang from the shared parent. The pool
            // gives these two groups to different workers.
            if ((g == 1 || g == 3) && i % 2 == 0)
                items.back().placement.setParent(&sharedParent);
            groups[g]->add(&items.back());
        }
        groups[g]->build();
        integrator.addGroup(groups[g].get());
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        sharedParent.moveTo({sharedParent.position.x, static_cast<float>(frame) * 0.1f, sharedParent.position.z});
        integrator.step(kDt, PhysicsIntegrator::kFirstPass);
        integrator.step(kDt, PhysicsIntegrator::kSecondPass);
    }
    for (size_t n = 0; n < items.size(); ++n) {
        const float start = static_cast<float>(n % kPerGroup);
        EXPECT_NEAR(items[n].placement.position.x, start + kFrames * kDt, 1e-3f) << n;
    }
}

} // namespace
