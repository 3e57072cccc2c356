#include "engine/simulation/group_collision.h"

#include "engine/physics/aligned_box.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/physics/physics_material.h"
#include "engine/scene/linear_space.h"
#include "engine/simulation/collision_detector.h"
#include "engine/simulation/swept_pairs.h"
#include "tests/engine/scene/scene_builders.h"
#include "tests/engine/simulation/collision_items.h"
#include "tests/engine/simulation/contact_checks.h"
#include "tests/support/allocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

using tq::Vector3;
using tq::test::BodyItem;
using tq::test::expectSameContacts;
using Item = tq::CollisionableInterface*;

constexpr float kStep = 1.0f / 60;

// Two lists of the swept family, as the match's sides are: walked pair by pair, every pair of
// the two lists meets the dispatcher.
struct Sides {
    std::deque<BodyItem> items;
    tq::LinearSpace<Item> groups[2];

    BodyItem& add(int side, const Vector3& at, const Vector3& velocity, std::unique_ptr<tq::Collider> shape) {
        BodyItem& item = items.emplace_back(at, std::move(shape));
        item.actor.linearVelocity = velocity;
        item.updateColliders();
        groups[side].add(&item);
        return item;
    }

    BodyItem& box(int side, const Vector3& at, const Vector3& velocity, const Vector3& half = {0.25f, 0.5f, 0.5f}) {
        return add(side, at, velocity, tq::test::makeAlignedBox({}, half));
    }

    // Each item moves by its speed over the step.
    void move(float dt) {
        for (BodyItem& item : items) {
            item.placement.moveTo(item.placement.position + item.actor.linearVelocity * dt);
            item.updateColliders();
        }
    }

    tq::ContactList allPairs(float dt) {
        tq::ContactList out;
        for (Item a : groups[0].items)
            for (Item b : groups[1].items)
                tq::generateItemSweptContacts(a, b, dt, out);
        return out;
    }
};

// A material whose three values are base, base + 0.01 and base + 0.02, of the given priority.
tq::PhysicsMaterial material(float base, int32_t priority) {
    tq::PhysicsMaterial m;
    m.restitution = base;
    m.staticFriction = base + 0.01f;
    m.dynamicFriction = base + 0.02f;
    m.restitutionFunction = tq::PhysicsMaterial::kMax;
    m.frictionFunction = tq::PhysicsMaterial::kThis;
    m.restitutionPriority = m.frictionPriority = priority;
    return m;
}

// Lanes of boxes of both sides, close on x and moving towards each other at the speeds of units
// and of pushes, spread over five rows on y, with spheres, boxes without an actor or with a
// material and items without a collider among them: the sweep finds the nested loops' contacts,
// in their order, step after step as the items move.
TEST(SweptPairsTest, TheSweepFindsTheNestedLoopsContactsInTheirOrder) {
    std::mt19937 random(3);
    tq::PhysicsMaterial materials[] = {material(0.2f, 1), material(0.6f, 2)};
    Sides sides;
    for (int i = 0; i < 400; ++i) {
        const int side = i % 2;
        const Vector3 at{tq::test::uniform(random, -10, 10), 2.0f * static_cast<float>(i % 5), 0};
        const Vector3 velocity{(side == 0 ? 1.0f : -1.0f) * tq::test::uniform(random, 0, 40), 0, 0};
        if (i % 37 == 0)
            sides.add(side, at, velocity, std::make_unique<tq::Sphere>(0.4f));
        else if (i % 41 == 0)
            sides.add(side, at, velocity, nullptr);
        else if (i % 3 == 0)
            sides.box(side, at, velocity).shape->setMaterial(&materials[i % 2]);
        else
            sides.box(side, at, velocity).hasActor = i % 29 != 0;
    }
    size_t total = 0;
    for (int step = 0; step < 30; ++step) {
        tq::ContactList made;
        tq::sweepGroups(sides.groups[0], sides.groups[1], kStep, made);
        expectSameContacts(made, sides.allPairs(kStep), "step " + std::to_string(step));
        total += made.size();
        sides.move(kStep);
    }
    EXPECT_GT(total, 1000u);
}

// Pairs at the edges of what the routines find: boxes that meet exactly at the end of the step or
// touch face to face, far from the origin, with a NaN, an endless speed or speeds whose difference
// overflows; each row one pair, among few bystanders (each tested) and among many (looked up).
TEST(SweptPairsTest, EdgeCasesGiveTheNestedLoopsContacts) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kEndless = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        Vector3 a, velocityA, b, velocityB;
    };
    const Row rows[] = {
        {"meeting as the step ends", {0, 0, 0}, {}, {1.5f, 0, 0}, {-60, 0, 0}},
        {"missing by a hair", {0, 0, 0}, {}, {1.5f, 0, 0}, {-59.99f, 0, 0}},
        {"face to face at rest", {0, 0, 0}, {}, {0.5f, 0, 0}, {}},
        {"passing through within the step", {-3, 0, 0}, {200, 0, 0}, {3, 0, 0}, {-200, 0, 0}},
        {"side by side on y", {0, 0, 0}, {}, {0, 1, 0}, {}},
        {"far from the origin", {30000, 0, 0}, {60, 0, 0}, {30001, 0, 0}, {}},
        {"a NaN position", {kNaN, 0, 0}, {}, {100, 0, 0}, {}},
        {"a NaN speed", {0, 0, 0}, {kNaN, 0, 0}, {100, 0, 0}, {}},
        {"an endless speed", {0, 0, 0}, {kEndless, 0, 0}, {100, 0, 0}, {}},
        // Flying apart: the routine's relative motion is endless, and meets the other box at once.
        {"speeds overflowing apart", {1e33f, 0, 0}, {3e38f, 0, 0}, {-1e33f, 0, 0}, {-3e38f, 0, 0}},
    };
    for (const Row& row : rows) {
        for (int bystanders : {1, 12}) {
            Sides sides;
            sides.box(0, row.a, row.velocityA);
            sides.box(1, row.b, row.velocityB);
            // Bystanders far away on both sides, so that the sweep has something to leave out.
            for (int k = 0; k < bystanders; ++k) {
                sides.box(0, {-500.0f - static_cast<float>(k), 0, 0}, {});
                sides.box(1, {500.0f + static_cast<float>(k), 0, 0}, {});
            }
            tq::ContactList made;
            tq::sweepGroups(sides.groups[0], sides.groups[1], kStep, made);
            const std::string name = std::string(row.name) + ", bystanders " + std::to_string(bystanders);
            expectSameContacts(made, sides.allPairs(kStep), name);
        }
    }
}

// A detector on the real pool whose rules meet one list more than once (a side against the other
// side, against a short list at the far end, and the other side against the short list) sweeps
// each with extents built once for the step and read by the rules at once: every rule's contacts
// are its nested loops', in their order, as the items move.
TEST(SweptPairsThreadsTest, RulesSharingAListFindTheNestedLoopsContacts) {
    std::mt19937 random(5);
    Sides sides;
    for (int i = 0; i < 300; ++i) {
        const int side = i % 2;
        const Vector3 at{tq::test::uniform(random, -10, 10), 2.0f * static_cast<float>(i % 3), 0};
        sides.box(side, at, {(side == 0 ? 1.0f : -1.0f) * tq::test::uniform(random, 0, 40), 0, 0});
    }
    std::deque<BodyItem> ends;
    tq::LinearSpace<Item> endList;
    for (const Vector3& at : {Vector3{9.5f, 0, 0}, Vector3{9.5f, 2, 0}, Vector3{-9.5f, 4, 0}}) {
        BodyItem& end = ends.emplace_back(at, tq::test::makeAlignedBox({}, {0.5f, 1, 1}));
        end.updateColliders();
        endList.add(&end);
    }
    sides.groups[0].flags |= tq::PartitionFlag::kParticle;
    sides.groups[1].flags |= tq::PartitionFlag::kParticle;
    tq::CollisionGroup* lists[3] = {&sides.groups[0], &sides.groups[1], &endList};
    const std::pair<int, int> rules[] = {{0, 1}, {0, 2}, {2, 1}};
    tq::CollisionResult result;
    tq::CollisionDetector detector;
    detector.attach(tq::TaskWorker::instance());
    for (uint64_t id = 0; id < std::size(rules); ++id)
        ASSERT_TRUE(detector.addGroupRule(lists[rules[id].first], lists[rules[id].second], &result, id, nullptr,
                                          tq::RuleLifetime::kPersistent));
    size_t total = 0;
    for (int step = 0; step < 20; ++step) {
        detector.detect(kStep);
        for (uint64_t id = 0; id < std::size(rules); ++id) {
            tq::ContactList oracle;
            for (Item a : lists[rules[id].first]->items)
                for (Item b : lists[rules[id].second]->items)
                    tq::generateItemSweptContacts(a, b, kStep, oracle);
            expectSameContacts(result.contacts(id), oracle, "step " + std::to_string(step) + ", rule " + std::to_string(id));
            total += oracle.size();
        }
        sides.move(kStep);
    }
    EXPECT_GT(total, 500u);
}

// Strictly by low x, then by place, and every item with a collider once: the one order a full
// sort gives, ties included.
void expectFullSortOrder(const tq::SweptExtents& extents, const std::vector<Item>& items, const std::string& name) {
    const auto& sorted = extents.sorted();
    const auto before = [](const tq::SweptExtents::Extent& p, const tq::SweptExtents::Extent& q) {
        return p.low[0] < q.low[0] || (p.low[0] == q.low[0] && p.index < q.index);
    };
    for (size_t k = 1; k < sorted.size(); ++k)
        ASSERT_TRUE(before(sorted[k - 1], sorted[k])) << name << ", place " << k;
    std::vector<uint32_t> indices;
    for (const auto& extent : sorted)
        indices.push_back(extent.index);
    std::sort(indices.begin(), indices.end());
    std::vector<uint32_t> withCollider;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->collider())
            withCollider.push_back(static_cast<uint32_t>(i));
    EXPECT_EQ(indices, withCollider) << name;
}

// Extents kept from step to step while the list walks, loses items (the last taking each gap),
// takes them back, has one thrown across it a step, and now and then its places shuffled or every
// item moved at once: each step's order is the full sort's. Positions on a coarse grid and
// unbounded spheres make many ties.
TEST(SweptPairsTest, ExtentsKeptFromTheStepBeforeAreInTheFullSortsOrder) {
    std::mt19937 random(6);
    Sides sides;
    for (int i = 0; i < 300; ++i) {
        const Vector3 at{0.5f * static_cast<float>(random() % 40) - 10, 0, 0};
        const Vector3 velocity{0.5f * static_cast<float>(static_cast<int>(random() % 5) - 2) / kStep, 0, 0};
        if (i % 23 == 0)
            sides.add(0, at, velocity, std::make_unique<tq::Sphere>(0.4f));
        else if (i % 31 == 0)
            sides.add(0, at, velocity, nullptr);
        else
            sides.box(0, at, velocity);
    }
    std::vector<BodyItem*> removed;
    tq::SweptExtents kept;
    for (int step = 0; step < 40; ++step) {
        const std::string name = "step " + std::to_string(step);
        kept.build(sides.groups[0].items, kStep);
        expectFullSortOrder(kept, sides.groups[0].items, name);
        sides.move(kStep);
        for (int k = 0; k < 3; ++k) {
            auto* item = static_cast<BodyItem*>(sides.groups[0].items[random() % sides.groups[0].items.size()]);
            sides.groups[0].remove(item);
            removed.push_back(item);
        }
        if (step % 4 == 0) {
            sides.groups[0].add(removed.front());
            removed.erase(removed.begin());
        }
        auto& thrown = static_cast<BodyItem*>(sides.groups[0].items[random() % 200])->placement;
        thrown.moveTo({thrown.position.x > 0 ? -30.0f : 30.0f, 0, 0});
        if (step % 10 == 4)
            std::shuffle(sides.groups[0].items.begin(), sides.groups[0].items.end(), random);
        if (step % 10 == 9)
            for (Item item : sides.groups[0].items)
                static_cast<BodyItem*>(item)->placement.moveTo({0.5f * static_cast<float>(random() % 40) - 10, 0, 0});
        for (Item item : sides.groups[0].items)
            item->updateColliders();
    }
}

TEST(SweptPairsTest, TheSweepAllocatesNothingOnceItsListsHaveRoom) {
    std::mt19937 random(4);
    Sides sides;
    for (int i = 0; i < 200; ++i)
        sides.box(i % 2, {tq::test::uniform(random, -10, 10), 0, 0}, {tq::test::uniform(random, -5, 5), 0, 0});
    tq::ContactList contacts;
    tq::sweepGroups(sides.groups[0], sides.groups[1], kStep, contacts);
    const size_t made = contacts.size();
    contacts.clear();
    const long before = tq::test::allocations();
    tq::sweepGroups(sides.groups[0], sides.groups[1], kStep, contacts);
    EXPECT_EQ(tq::test::allocations() - before, 0);
    EXPECT_EQ(contacts.size(), made);
    EXPECT_GT(made, 0u);
}

} // namespace
