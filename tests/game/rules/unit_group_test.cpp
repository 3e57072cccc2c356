#include "game/rules/unit_group.h"

#include "engine/core/hierarchy_transform.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_material.h"
#include "engine/scene/linear_space.h"
#include "engine/simulation/collision_detector.h"
#include "tests/engine/scene/scene_builders.h"
#include "game/rules/elemental.h"
#include "tests/engine/simulation/collision_items.h"
#include "tests/engine/simulation/contact_checks.h"
#include "tests/game/rules/rules_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bits of every float a step writes: the unit's place and turn, its actor's state, and its
// box's world place and matrix, corners, extents, world-to-box matrix and inner sphere's world place
// and matrix; and the versions of the unit's transform and of both worlds, which tell later readers
// what is current.
std::vector<uint32_t> stateBits(tq::CollisionableInterface& item) {
    std::vector<uint32_t> bits;
    const auto add = [&bits](std::initializer_list<float> values) {
        for (float value : values)
            bits.push_back(std::bit_cast<uint32_t>(value));
    };
    const auto addVersions = [&bits](const tq::Transform& transform) {
        for (uint64_t version : {transform.version, transform.matrixVersion}) {
            bits.push_back(static_cast<uint32_t>(version));
            bits.push_back(static_cast<uint32_t>(version >> 32));
        }
    };
    tq::PhysicsActor& actor = *item.physicsActor();
    tq::Transform& target = *actor.transform();
    add({target.position.x, target.position.y, target.position.z, target.rotation.w, target.rotation.x,
         target.rotation.y, target.rotation.z});
    add({actor.linearVelocity.x, actor.linearVelocity.y, actor.linearVelocity.z, actor.angularVelocity.x,
         actor.angularVelocity.y, actor.angularVelocity.z, actor.age, actor.motionAverage, actor.insomniaTimer});
    for (const tq::Vector3* v : {&actor.linearAcceleration, &actor.angularAcceleration, &actor.force,
                                 &actor.velocityImpulse, &actor.torque})
        add({v->x, v->y, v->z});
    for (float element : actor.worldInverseInertia.m)
        add({element});
    addVersions(target);
    tq::Collider& collider = *item.collider();
    const tq::Vector3 world = collider.cachedWorldTransform().position;
    add({world.x, world.y, world.z});
    addVersions(collider.cachedWorldTransform());
    if (auto* box = dynamic_cast<tq::AlignedBox*>(&collider)) {
        for (const tq::Vector3& corner : box->corners)
            add({corner.x, corner.y, corner.z});
        add({box->halfLengths.x, box->halfLengths.y, box->halfLengths.z});
        tq::Transform& sphereWorld = box->innerSphere.cachedWorldTransform();
        for (const tq::Matrix4x4* m : {&collider.cachedWorldTransform().matrix, &box->worldToBox, &sphereWorld.matrix})
            for (float element : m->m)
                add({element});
        add({sphereWorld.position.x, sphereWorld.position.y, sphereWorld.position.z});
        addVersions(sphereWorld);
    }
    bits.push_back(actor.asleep);
    return bits;
}

// Two copies of one scene of units (read from two definitions of the test's own: a damped body
// that falls asleep, and a walker's, without gravity or damping, that never does) and an item that
// is not a unit: one in a plain group that the integrator walks through the collisionable
// interface, one in a unit group.
class UnitGroupTest : public tq::test::RulesFixture {
protected:
    struct Scene {
        std::vector<std::unique_ptr<Elemental>> units;
        std::unique_ptr<tq::test::BodyItem> other;
        tq::PhysicsIntegrator integrator;
        tq::Transform carrier;
    };

    void SetUp() override {
        write("data/skills/09_01/effect.xml",
              R"(<elemental rid="ELEM"><physics rid="PhysicsBody" instance="true"><type>particle</type>
                   <linearDamping>0.9</linearDamping><sleepThreshold>0.01</sleepThreshold>
                   <collider rid="alignedbox"><lengths>0.5 1 1</lengths></collider></physics></elemental>)");
        write("data/skills/09_02/effect.xml",
              R"(<elemental rid="ELEM"><physics rid="PhysicsBody" instance="true"><type>particle</type>
                   <gravity>0, 0, 0</gravity><linearDamping>1</linearDamping><sleepThreshold>0</sleepThreshold>
                   <collider rid="alignedbox"><lengths>0.5 1 1</lengths></collider></physics></elemental>)");
        fill(plain, plainScene);
        fill(units, unitScene);
    }

    // Units of every kind of state the walk must carry over exactly: walking either way, held,
    // turned round, pushed, corrected, spinning, slowed to rest, with a box set off from the unit.
    void fill(tq::CollisionGroup& group, Scene& scene) {
        group.flags |= tq::PartitionFlag::kParticle;
        scene.integrator.addGroup(&group);
        for (int kind : {1, kWalker})
            for (int i = 0; i < 9; ++i)
                group.add(makeUnit(scene, i, kind));
        scene.other = std::make_unique<tq::test::BodyItem>(tq::Vector3{1, 2, 3});
        scene.other->actor.linearVelocity = {0.3f, 0, 0};
        group.add(scene.other.get());
    }

    static constexpr int kWalker = 2;
    // The first walker's place in a scene's units.
    static constexpr size_t kWalkers = 9;

    Elemental* makeUnit(Scene& scene, int i, int kind = 1) {
        scene.units.push_back(std::make_unique<Elemental>(context, 9, kind, Variant::Basic));
        Elemental& unit = *scene.units.back();
        EXPECT_EQ(unit.loadDefinition(), tq::ResourceState::Loaded);
        unit.moveTo({-3.0f + 0.7f * static_cast<float>(i), 0.1f * static_cast<float>(i % 3), -0.0f});
        tq::PhysicsActor& actor = *unit.physicsActor();
        actor.linearVelocity = {i % 2 ? -1.3f : 0.9f, 0, 0};
        switch (i) {
        case 1: actor.frozen = true; break;
        case 2: unit.transform.rotation = {0, 0, 1, 0}; ++unit.transform.version; break;
        case 3: actor.velocityImpulse = {0.5f, 0.25f, 0}; break;
        case 4: actor.linearCorrection = {0.125f, 0, -0.5f}; break;
        case 5: actor.angularVelocity = {0, 0.75f, 0}; break;
        case 6: actor.linearVelocity = {1e-3f, 0, 0}; break;
        case 7: actor.force = {2, 0, 0}; break;
        case 8: unit.collider()->moveTo({0.25f, -0.0f, -0.5f}); break;
        default: break;
        }
        return &unit;
    }

    static void frame(Scene& scene) {
        scene.integrator.step(1.0f / 60, tq::PhysicsIntegrator::kFirstPass);
        scene.integrator.step(1.0f / 60, tq::PhysicsIntegrator::kSecondPass);
    }

    // Walkers leaving the step's shortcuts for undamped, awake actors and coming back to them
    // between frames: a push, a hold and its end, a turn, a death, a new walker.
    void walkerEvents(int n) {
        for (auto [group, scene] : {std::pair<tq::CollisionGroup*, Scene*>{&plain, &plainScene}, {&units, &unitScene}}) {
            std::vector<std::unique_ptr<Elemental>>& made = scene->units;
            const auto walker = [&made](size_t i) -> Elemental& { return *made[kWalkers + i]; };
            switch (n) {
            case 20: walker(0).physicsActor()->force = {3, 0, 0}; break;
            case 25: walker(1).physicsActor()->frozen = false; break;
            case 30: walker(0).physicsActor()->frozen = true; break;
            case 45: walker(0).physicsActor()->frozen = false; break;
            case 50: walker(2).physicsActor()->velocityImpulse = {0.5f, 0, 0}; break;
            case 55: walker(3).physicsActor()->torque = {0, 0.5f, 0}; break;
            case 65: walker(4).physicsActor()->linearCorrection = {0.25f, 0, 0}; break;
            case 70:
                walker(2).transform.rotation = tq::Quaternion{0, 0, 1, 0};
                ++walker(2).transform.version;
                break;
            case 80: walker(0).physicsActor()->insomniaTimer = 0.05f; break;
            case 90: ASSERT_TRUE(group->remove(&walker(6))); break;
            case 110: group->add(makeUnit(*scene, 0, kWalker)); break;
            default: break;
            }
        }
    }

    void expectSame(int frameNumber) {
        ASSERT_EQ(plain.items.size(), units.items.size());
        for (size_t i = 0; i < plain.items.size(); ++i)
            EXPECT_EQ(stateBits(*plain.items[i]), stateBits(*units.items[i]))
                << "frame " << frameNumber << " item " << i;
    }

    tq::LinearSpace<tq::CollisionableInterface*> plain;
    UnitGroup units;
    Scene plainScene;
    Scene unitScene;
};

// Frame after frame, with units leaving (the last taking the gap) and joining between frames, and
// corrections applied, every unit and the other item end each frame as the plain walk leaves them.
TEST_F(UnitGroupTest, StepsEveryItemBitForBitAsTheIntegratorsOwnWalk) {
    for (int n = 0; n < 240; ++n) {
        frame(plainScene);
        frame(unitScene);
        expectSame(n);
        if (n == 60 || n == 150) {
            ASSERT_TRUE(plain.remove(plainScene.units[static_cast<size_t>(n / 60)].get()));
            ASSERT_TRUE(units.remove(unitScene.units[static_cast<size_t>(n / 60)].get()));
        }
        walkerEvents(n);
        if (n == 100) {
            plain.add(makeUnit(plainScene, 3));
            units.add(makeUnit(unitScene, 3));
            plainScene.integrator.applyCorrections();
            unitScene.integrator.applyCorrections();
        }
        // A unit carried by a moving frame (given its carrier out of the group, as units never
        // gain a parent in one), a box moved off its unit, a box turned on its unit, a unit turned
        // round; then each back as it was.
        if (n == 120 || n == 200) {
            for (auto [group, scene] : {std::pair<tq::CollisionGroup*, Scene*>{&plain, &plainScene}, {&units, &unitScene}}) {
                for (size_t first : {size_t{0}, kWalkers}) {
                    Elemental& carried = *scene->units[first + 5];
                    ASSERT_TRUE(group->remove(&carried));
                    carried.transform.setParent(n == 120 ? &scene->carrier : nullptr);
                    group->add(&carried);
                    scene->units[first + 6]->collider()->moveTo({n == 120 ? -0.125f : 0.0f, 0, 0});
                    scene->units[first + 7]->collider()->turnTo(n == 120 ? tq::Quaternion{0.8f, 0, 0.6f, 0}
                                                                         : tq::Quaternion{});
                    tq::HierarchyTransform& turned = scene->units[first + 8]->transform;
                    turned.rotation = turned.rotation * tq::Quaternion{0, 0, 1, 0};
                    ++turned.version;
                }
                scene->carrier.moveTo({0.5f, -0.0f, 0});
            }
        }
        if (n > 120 && n < 200)
            for (Scene* scene : {&plainScene, &unitScene})
                scene->carrier.moveTo(scene->carrier.position + tq::Vector3{0.01f, 0, 0});
    }
    ASSERT_EQ(units.entries().size(), units.items.size());
    for (size_t i = 0; i < units.items.size(); ++i) {
        EXPECT_EQ(units.entries()[i].item, units.items[i]) << i;
        // The other item is stepped through its interface.
        EXPECT_EQ(units.entries()[i].unit == nullptr, units.items[i] == unitScene.other.get()) << i;
    }
    EXPECT_FALSE(units.remove(unitScene.units[1].get()));
    units.clear();
    EXPECT_TRUE(units.entries().empty());
}

// The parents' pass brings up to date the world of a unit's parent when the unit came with one;
// units that came without are not visited (debug builds check they still have none).
TEST_F(UnitGroupTest, RefreshesTheParentsOfUnitsAddedWithOne) {
    tq::HierarchyTransform root;
    tq::HierarchyTransform parent;
    parent.setParent(&root);
    UnitGroup group;
    group.add(makeUnit(unitScene, 0));
    Elemental& carried = *makeUnit(unitScene, 1);
    carried.transform.setParent(&parent);
    group.add(&carried);
    parent.world();
    root.moveTo({0, 5, 0});
    group.refreshParents();
    EXPECT_EQ(parent.cachedWorld().position, (tq::Vector3{0, 5, 0}));
    // Once it is gone, nothing is visited.
    ASSERT_TRUE(group.remove(&carried));
    root.moveTo({0, 6, 0});
    group.refreshParents();
    EXPECT_EQ(parent.cachedWorld().position, (tq::Vector3{0, 5, 0}));
    carried.transform.setParent(nullptr);
}

// Every pair of the two groups, in the nested loops' order.
tq::ContactList allPairsContacts(tq::CollisionGroup& a, tq::CollisionGroup& b, float dt) {
    tq::ContactList oracle;
    for (tq::CollisionableInterface* itemA : a.items)
        for (tq::CollisionableInterface* itemB : b.items)
            tq::generateItemSweptContacts(itemA, itemB, dt, oracle);
    return oracle;
}

// The walkers swept against a row of posts, frame after frame in the match's order (velocities,
// detection, positions), with one walker changed between its position pass and the next detection
// in each of the ways that leave its kept box stale, or only its speed or material new; then a
// walker joins, and one leaves with the last taking its place. Every detection finds the all-pairs
// walk's contacts; the changed walker's kept box is taken only when the change leaves it current,
// and the others' are taken throughout (debug builds also check each taken box against its unit).
TEST_F(UnitGroupTest, TheDetectorTakesAKeptBoxOnlyWhileNothingHasMadeItStale) {
    constexpr float kStep = 1.0f / 60;
    std::deque<tq::test::BodyItem> posts;
    tq::LinearSpace<tq::CollisionableInterface*> postList;
    postList.flags |= tq::PartitionFlag::kParticle;
    for (int i = 0; i < 20; ++i) {
        tq::test::BodyItem& post = posts.emplace_back(tq::Vector3{-3.2f + 0.4f * static_cast<float>(i), 0, 0},
                                                      tq::test::makeAlignedBox({}, {0.1f, 0.5f, 0.5f}));
        post.updateColliders();
        postList.add(&post);
    }
    tq::CollisionResult result;
    tq::CollisionDetector detector;
    ASSERT_TRUE(detector.addGroupRule(&units, &postList, &result, 0, nullptr, tq::RuleLifetime::kPersistent));
    tq::PhysicsMaterial rough;
    rough.restitution = 0.75f;
    const auto walker = [this](size_t i) -> Elemental& { return *unitScene.units[kWalkers + i]; };
    const auto placeOf = [this](Elemental& unit) {
        return static_cast<size_t>(std::find(units.items.begin(), units.items.end(), &unit) - units.items.begin());
    };
    struct Change {
        const char* name;
        std::function<void(Elemental&)> make;
        bool keepsBox;
    };
    const Change changes[] = {
        {"nothing", [](Elemental&) {}, true},
        {"speed set", [](Elemental& u) { u.physicsActor()->linearVelocity = {-6, 0.5f, 0}; }, true},
        {"material set", [&rough](Elemental& u) { u.collider()->setMaterial(&rough); }, true},
        {"moved", [](Elemental& u) { u.moveTo(u.transform.position + tq::Vector3{0.3f, 0, 0}); }, false},
        {"transform moved, box not updated",
         [](Elemental& u) { u.transform.moveTo(u.transform.position + tq::Vector3{0.3f, 0, 0}); }, false},
        {"turned",
         [](Elemental& u) {
             u.transform.rotation = tq::Quaternion{0.7071068f, 0, 0.7071068f, 0};
             ++u.transform.version;
             u.updateColliders();
         },
         false},
        {"box resized",
         [](Elemental& u) { static_cast<tq::AlignedBox*>(u.collider())->setHalfLengths({0.6f, 0.5f, 0.5f}); }, false},
        {"box moved on its unit", [](Elemental& u) { u.collider()->moveTo({0.2f, 0, 0}); }, false},
        {"collider dropped", [](Elemental& u) { u.body->clear(); }, false},
    };
    const auto detect = [&](const std::string& name) {
        unitScene.integrator.step(kStep, tq::PhysicsIntegrator::kFirstPass);
        detector.detect(kStep);
        tq::test::expectSameContacts(result.contacts(0), allPairsContacts(units, postList, kStep), name);
    };
    frame(unitScene);
    for (size_t c = 0; c < std::size(changes); ++c) {
        changes[c].make(walker(c));
        detect(changes[c].name);
        const tq::KeptSweptBox* kept = units.keptSweptBoxes();
        EXPECT_EQ(kept[placeOf(walker(c))].current, changes[c].keepsBox) << changes[c].name;
        EXPECT_TRUE(kept[placeOf(walker((c + 1) % 9))].current) << changes[c].name;
        unitScene.integrator.step(kStep, tq::PhysicsIntegrator::kSecondPass);
    }
    Elemental& joined = *makeUnit(unitScene, 4, kWalker);
    units.add(&joined);
    detect("a walker joined");
    EXPECT_FALSE(units.keptSweptBoxes()[placeOf(joined)].current);
    unitScene.integrator.step(kStep, tq::PhysicsIntegrator::kSecondPass);
    ASSERT_TRUE(units.remove(&walker(0)));
    detect("a walker left, the last in its place");
    EXPECT_EQ(placeOf(joined), kWalkers);
    EXPECT_TRUE(units.keptSweptBoxes()[kWalkers].current);
    EXPECT_GT(result.contacts(0).size(), 0u);
}

} // namespace
