/*
 * Pins down the contact record, the combining of two materials, and the memory use of the contact
 * routines. The record tests build contacts by hand and check which point slots a store, a copy or
 * an assignment touches; pointCount decides which slots mean anything. The material tests put
 * materials on two spheres and read back the values combineMaterials leaves in a contact. The last
 * test runs ten routines into one shared list twice, since only the second pass, with the room
 * already made, can show that appending needs no allocation.
 */
#include "engine/physics/contact.h"

#include "engine/physics/infinite_contacts.h"
#include "engine/physics/physics_material.h"
#include "engine/physics/ray_contacts.h"
#include "engine/physics/sphere_contacts.h"
#include "tests/engine/physics/contact_expect.h"
#include "tests/engine/physics/shape_builders.h"
#include "tests/support/allocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using tq::Contact;
using tq::PhysicsMaterial;
using tq::Vector3;
using tq::Vector4;

// Both times start at 1, the value isSingleContact demands of a contact made without a sweep.
TEST(ContactTest, DefaultContact) {
    const Contact c;
    EXPECT_EQ(c.itemA, nullptr);
    EXPECT_EQ(c.itemB, nullptr);
    for (const Vector4& point : c.points)
        EXPECT_EQ(point, Vector4{});
    EXPECT_EQ(c.pointCount, 0u);
    EXPECT_EQ(c.normal, Vector3{});
    EXPECT_EQ(c.restitution, 0);
    EXPECT_EQ(c.staticFriction, 0);
    EXPECT_EQ(c.dynamicFriction, 0);
    EXPECT_EQ(c.firstTime, 1.0f);
    EXPECT_EQ(c.lastTime, 1.0f);
    EXPECT_FALSE(c.flag);
}

// Storing at index i raises pointCount to i + 1 if it was lower, and otherwise leaves it alone.
// Storing twice at 0 therefore replaces the point and keeps the count at 1.
TEST(ContactTest, StoringAPointRaisesTheCountOnlyWhenLower) {
    Contact c;
    c.setPoint(0, {1, 2, 3}, 0.5f);
    c.setPoint(0, {4, 5, 6}, 0.25f);
    EXPECT_EQ(c.pointCount, 1u);
    EXPECT_EQ(c.point(0), (Vector3{4, 5, 6}));
    EXPECT_EQ(c.depth(0), 0.25f);
    // Going straight to index 3 makes the count 4, so slots 1 and 2 now count as in use though
    // nothing has been stored in them.
    c.setPoint(3, {1, 1, 1}, 1);
    EXPECT_EQ(c.pointCount, 4u);
    c.setPoint(1, {2, 2, 2}, 2);
    EXPECT_EQ(c.pointCount, 4u);
    // Index 7 is the last slot, which gives the full count of 8.
    c.setPoint(7, {7, 7, 7}, 7);
    EXPECT_EQ(c.pointCount, 8u);
#ifndef NDEBUG
    // A ninth point is a routine's mistake.
    EXPECT_DEATH(c.setPoint(8, {}, 0), "i < kMaxPoints");
#endif
}

TEST(ContactTest, CopiesCarryOnlyThePointsInUse) {
    Contact source;
    source.flag = true;
    source.normal = {0, 1, 0};
    source.firstTime = 0.25f;
    // Storing at index 1 makes the count 2, so a copy takes slots 0 and 1 and no others.
    source.setPoint(1, {1, 2, 3}, 4);
    // A point beyond the count, left by an earlier use of the record.
    source.points[5] = {9, 9, 9, 9};

    const Contact copy(source);
    EXPECT_EQ(copy.pointCount, 2u);
    EXPECT_EQ(copy.points[1], (Vector4{1, 2, 3, 4}));
    // The source holds nines here, but slot 5 lies past the count of 2, so the new record keeps
    // its default zeros.
    EXPECT_EQ(copy.points[5], Vector4{});
    EXPECT_TRUE(copy.flag);
    EXPECT_EQ(copy.normal, (Vector3{0, 1, 0}));
    EXPECT_EQ(copy.firstTime, 0.25f);

    Contact target;
    // Both slots get marks of their own, to show which ones the assignment overwrites.
    target.points[5] = {5, 5, 5, 5};
    target.points[1] = {8, 8, 8, 8};
    target = source;
    EXPECT_EQ(target.points[1], (Vector4{1, 2, 3, 4}));
    // Assignment leaves slots past the count as they were, so stale points can remain there and
    // readers must stop at pointCount.
    EXPECT_EQ(target.points[5], (Vector4{5, 5, 5, 5}));
}

// The items serve only as identities: after the sort, itemA tells which original record ended up
// in each place.
TEST(ContactTest, StableSortKeepsEqualContactsInOrder) {
    tq::test::NamedItem items[6];
    std::vector<Contact> list;
    const float depths[6] = {2, 1, 2, 1, 3, 1};
    for (int i = 0; i < 6; ++i) {
        // The reference points into the vector, and the next append may move its storage, so it is
        // used only within this round.
        Contact& c = tq::appendContact(list, &items[i], nullptr);
        c.setPoint(0, {}, depths[i]);
    }
    std::stable_sort(list.begin(), list.end(), [](const Contact& a, const Contact& b) { return a.depth(0) < b.depth(0); });
    // Depth 1 belongs to items 1, 3 and 5, depth 2 to items 0 and 2, depth 3 to item 4; within
    // each depth the order of appending remains.
    const int order[6] = {1, 3, 5, 0, 2, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list[i].itemA, &items[order[i]]) << i;
}

// A material whose three values are base, base + 0.01 and base + 0.02.
PhysicsMaterial material(float base, uint32_t function, int32_t priority) {
    PhysicsMaterial m;
    m.restitution = base;
    m.staticFriction = base + 0.01f;
    m.dynamicFriction = base + 0.02f;
    // Restitution and friction share one function and one priority here; a test that needs them to
    // differ changes a field afterwards.
    m.restitutionFunction = m.frictionFunction = function;
    m.restitutionPriority = m.frictionPriority = priority;
    return m;
}

// The collider whose material has the higher priority picks the function, and A picks on a tie.
// For lowMax against highMin, B's priority 5 beats 2, so its minimum of 0.8 and 0.3 gives 0.3. A
// lone material supplies its own values.
TEST(ContactTest, CombineMaterials) {
    PhysicsMaterial thisFirst = material(0.2f, PhysicsMaterial::kThis, 1);
    PhysicsMaterial thatSecond = material(0.6f, PhysicsMaterial::kThat, 1);
    PhysicsMaterial lowMax = material(0.8f, PhysicsMaterial::kMax, 2);
    PhysicsMaterial highMin = material(0.3f, PhysicsMaterial::kMin, 5);
    PhysicsMaterial highThis = material(0.4f, PhysicsMaterial::kThis, 5);
    const struct {
        const char* name;
        PhysicsMaterial* a;
        PhysicsMaterial* b;
        float restitution;
    } cases[] = {
        // Equal priorities: A decides, with its own value first.
        {"equal, A this", &thisFirst, &thatSecond, 0.2f},
        {"equal, A that", &thatSecond, &thisFirst, 0.2f},
        {"A max under B min", &lowMax, &highMin, 0.3f},
        // B decides and its value comes first: "this" gives B's.
        {"B this over A", &lowMax, &highThis, 0.4f},
        {"A alone", &lowMax, nullptr, 0.8f},
        {"B alone", nullptr, &highMin, 0.3f},
        {"neither", nullptr, nullptr, 0.5f},
    };
    for (const auto& c : cases) {
        tq::Sphere a, b;
        a.setMaterial(c.a);
        b.setMaterial(c.b);
        Contact contact;
        tq::combineMaterials(contact, a, b);
        // Materials built by material() keep their friction values 0.01 and 0.02 above
        // restitution, and the chosen function keeps those gaps. With no material on either side
        // all three values are 0.5, so the step is zero.
        const float step = c.a || c.b ? 0.01f : 0;
        EXPECT_FLOAT_EQ(contact.restitution, c.restitution) << c.name;
        EXPECT_FLOAT_EQ(contact.staticFriction, c.restitution + step) << c.name;
        EXPECT_FLOAT_EQ(contact.dynamicFriction, c.restitution + 2 * step) << c.name;
    }
}

// Restitution is decided by A, 9 against 5, and friction by B, 5 against 1. Each side's function
// is kThis, so the contact mixes A's 0.2 with B's 0.61 and 0.62.
TEST(ContactTest, FrictionAndRestitutionFollowTheirOwnPriorities) {
    PhysicsMaterial a = material(0.2f, PhysicsMaterial::kThis, 1);
    a.restitutionPriority = 9;
    PhysicsMaterial b = material(0.6f, PhysicsMaterial::kThis, 5);
    tq::Sphere sa, sb;
    sa.setMaterial(&a);
    sb.setMaterial(&b);
    Contact contact;
    tq::combineMaterials(contact, sa, sb);
    EXPECT_FLOAT_EQ(contact.restitution, 0.2f);
    EXPECT_FLOAT_EQ(contact.staticFriction, 0.61f);
    EXPECT_FLOAT_EQ(contact.dynamicFriction, 0.62f);
}

TEST(ContactTest, RoutinesAppendWithoutAllocatingOnceTheListHasRoom) {
    using namespace tq::test;
    tq::Sphere sphere = sphereAt({0.5f, 0, 0}, 1);
    tq::Sphere other = sphereAt({}, 1);
    tq::Box box = boxAt({}, {1, 1, 1});
    tq::AlignedBox aligned = alignedBoxAt({}, {1, 1, 1});
    // The ray runs along x, parallel to the ground plane, so that pair adds no contact and the ten
    // calls make nine.
    tq::Ray ray = rayFrom({-5, 0, 0}, {1, 0, 0}, -1);
    tq::PlaneCollider ground = plane({0, 1, 0}, 0.5f);
    tq::InfiniteCollider infinite;
    tq::PhysicsMaterial bouncy;
    sphere.setMaterial(&bouncy);
    tq::ContactList list;
    const auto appendAll = [&] {
        return tq::contactSpheres(sphere, other, list, nullptr, nullptr) +
               tq::contactSpherePlane(sphere, ground, list, nullptr, nullptr) +
               tq::contactSphereBox(sphere, box, list, nullptr, nullptr) +
               tq::contactSphereAlignedBox(sphere, aligned, list, nullptr, nullptr) +
               tq::contactSphereRay(sphere, ray, list, nullptr, nullptr) +
               tq::contactRayPlane(ray, ground, list, nullptr, nullptr) +
               tq::contactBoxRay(box, ray, list, nullptr, nullptr) +
               tq::contactAlignedBoxRay(aligned, ray, list, nullptr, nullptr) +
               tq::contactInfiniteBox(infinite, box, list, nullptr, nullptr) +
               tq::contactInfiniteRay(infinite, ray, list, nullptr, nullptr);
    };
    const int made = appendAll();
    // Clearing a vector keeps its capacity, so the second pass finds the room the first one made.
    list.clear();
    const long before = allocations();
    EXPECT_EQ(appendAll(), made);
    EXPECT_EQ(allocations() - before, 0);
    EXPECT_EQ(made, 9);
}

} // namespace
