/*
 * Checks the contacts of a ray with a plane, an oriented box and an aligned box. Tables pair each
 * placed ray and shape with the contact expected, or with none; a loop then runs the routine into
 * a fresh list and compares both the returned count and the contact itself. An expected contact
 * holds the normal, the point and the depth, in that order. For a ray the normal is the ray's own
 * direction and the depth is 0. Single tests after the tables cover the mixing of materials and a
 * turned box.
 */
#include "engine/physics/ray_contacts.h"

#include "engine/physics/physics_material.h"
#include "tests/engine/physics/contact_expect.h"
#include "tests/engine/physics/shape_builders.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using tq::ContactList;
using tq::Vector3;
using tq::test::ExpectedContact;
using tq::test::alignedBoxAt;
using tq::test::boxAt;
using tq::test::isSingleContact;
using tq::test::rayFrom;

const Vector3 kX{1, 0, 0};
const Vector3 kY{0, 1, 0};

TEST(RayContactsTest, Planes) {
    // A length of -1 means an unbounded ray. From y = 3 straight down the plane is met at t = 3,
    // so a length of 2 misses and a length of 3 still hits: the limit is inclusive. A ray that
    // starts on the plane and crosses it makes no contact, while one lying in the plane makes a
    // contact at its origin.
    const struct {
        const char* name;
        tq::Ray ray;
        tq::PlaneCollider plane;
        std::optional<ExpectedContact> expected;
    } cases[] = {
        {"crossing ahead", rayFrom({0, 3, 0}, {0, -1, 0}, -1), tq::test::plane(kY, 0), ExpectedContact{{0, -1, 0}, {}, 0}},
        {"from behind", rayFrom({1, -3, 0}, {0, 1, 0}, -1), tq::test::plane(kY, 0), ExpectedContact{kY, {1, 0, 0}, 0}},
        {"pointing away", rayFrom({0, 3, 0}, {0, 1, 0}, -1), tq::test::plane(kY, 0), {}},
        {"hit beyond the length", rayFrom({0, 3, 0}, {0, -1, 0}, 2), tq::test::plane(kY, 0), {}},
        {"hit at the length", rayFrom({0, 3, 0}, {0, -1, 0}, 3), tq::test::plane(kY, 0), ExpectedContact{{0, -1, 0}, {}, 0}},
        {"parallel above", rayFrom({0, 3, 0}, kX, -1), tq::test::plane(kY, 0), {}},
        {"from the plane, crossing it", rayFrom({2, 0, 0}, {0, -1, 0}, -1), tq::test::plane(kY, 0), {}},
        {"lying in the plane", rayFrom({2, 0, 0}, kX, -1), tq::test::plane(kY, 0), ExpectedContact{kX, {2, 0, 0}, 0}},
    };
    for (auto& c : cases) {
        tq::test::NamedItem rayItem, planeItem;
        ContactList list;
        // The table is const, so the routine works on mutable copies of the shapes.
        tq::Ray ray = c.ray;
        tq::PlaneCollider plane = c.plane;
        EXPECT_EQ(tq::contactRayPlane(ray, plane, list, &rayItem, &planeItem), c.expected ? 1 : 0) << c.name;
        if (c.expected) {
            EXPECT_TRUE(isSingleContact(list, &rayItem, &planeItem, *c.expected)) << c.name;
        }
    }
}

// Both materials use kThis, which keeps the first value of the mix. The ray is the first argument,
// yet the plane's 0.9 is expected rather than the ray's 0.1, so swapping the order inside the
// routine would fail here.
TEST(RayContactsTest, RayPlaneMixesThePlanesMaterialFirst) {
    tq::PhysicsMaterial rayMaterial, planeMaterial;
    rayMaterial.restitution = 0.1f;
    rayMaterial.restitutionFunction = tq::PhysicsMaterial::kThis;
    planeMaterial.restitution = 0.9f;
    planeMaterial.restitutionFunction = tq::PhysicsMaterial::kThis;
    tq::Ray ray = rayFrom({0, 3, 0}, {0, -1, 0}, -1);
    tq::PlaneCollider plane = tq::test::plane(kY, 0);
    ray.setMaterial(&rayMaterial);
    plane.setMaterial(&planeMaterial);
    ContactList list;
    ASSERT_EQ(tq::contactRayPlane(ray, plane, list, nullptr, nullptr), 1);
    EXPECT_FLOAT_EQ(list[0].restitution, 0.9f);
}

TEST(RayContactsTest, Boxes) {
    const Vector3 unit{1, 1, 1};
    // An eighth of a full turn, pi / 4 in radians.
    const tq::Quaternion eighthZ = tq::test::turn(0.78539819f, {0, 0, 1});
    // The oriented and the aligned box are the same cube here, so one expected contact serves both
    // routines. Length counts in units of the direction: from x = 0.5 with a direction of 0.1 the
    // exit at x = 1 is at t = 0.5 / 0.1 = 5, beyond a length of 2, though the distance is just
    // 0.5.
    const struct {
        const char* name;
        tq::Ray ray;
        tq::Box box;
        tq::AlignedBox aligned;
        std::optional<ExpectedContact> expected;
    } cases[] = {
        {"entering ahead", rayFrom({-5, 0.5f, 0}, kX, -1), boxAt({}, unit), alignedBoxAt({}, unit),
         ExpectedContact{kX, {-1, 0.5f, 0}, 0}},
        // From inside: the exit ahead, never the entry behind the origin.
        {"from inside", rayFrom({0.5f, 0, 0}, kX, -1), boxAt({}, unit), alignedBoxAt({}, unit),
         ExpectedContact{kX, {1, 0, 0}, 0}},
        {"from inside, exit beyond the length", rayFrom({0.5f, 0, 0}, kX * 0.1f, 2), boxAt({}, unit),
         alignedBoxAt({}, unit), {}},
        // The hit at t = 3 lies beyond a length of 2.
        {"hit beyond the length", rayFrom({-4, 0, 0}, kX, 2), boxAt({}, unit), alignedBoxAt({}, unit), {}},
        {"hit within the length", rayFrom({-4, 0, 0}, kX, 3), boxAt({}, unit), alignedBoxAt({}, unit),
         ExpectedContact{kX, {-1, 0, 0}, 0}},
        {"unbounded", rayFrom({0, 0, -50}, {0, 0, 1}, -1), boxAt({}, unit), alignedBoxAt({}, unit),
         ExpectedContact{{0, 0, 1}, {0, 0, -1}, 0}},
        {"behind the origin", rayFrom({5, 0, 0}, kX, -1), boxAt({}, unit), alignedBoxAt({}, unit), {}},
        {"passing beside", rayFrom({-5, 1.5f, 0}, kX, -1), boxAt({}, unit), alignedBoxAt({}, unit), {}},
    };
    for (const auto& c : cases) {
        tq::test::NamedItem boxItem, rayItem;
        ContactList boxList, alignedList;
        tq::Ray ray = c.ray;
        tq::Box box = c.box;
        tq::AlignedBox aligned = c.aligned;
        // The box comes first in these routines, unlike the plane's, where the ray does; the items
        // follow the same order.
        EXPECT_EQ(tq::contactBoxRay(box, ray, boxList, &boxItem, &rayItem), c.expected ? 1 : 0) << c.name;
        EXPECT_EQ(tq::contactAlignedBoxRay(aligned, ray, alignedList, &boxItem, &rayItem), c.expected ? 1 : 0) << c.name;
        // Without an expected contact there is nothing to compare, and the counts were checked
        // above.
        if (!c.expected)
            continue;
        EXPECT_TRUE(isSingleContact(boxList, &boxItem, &rayItem, *c.expected)) << c.name;
        EXPECT_TRUE(isSingleContact(alignedList, &boxItem, &rayItem, *c.expected)) << c.name;
    }
    // Turned an eighth about z, the box's corner meets a ray along x at x = -sqrt(2).
    tq::Box turned = boxAt({}, unit, eighthZ);
    tq::Ray ray = rayFrom({-5, 0, 0}, kX, -1);
    ContactList list;
    // Stops the test before list[0] is read from an empty list.
    ASSERT_EQ(tq::contactBoxRay(turned, ray, list, nullptr, nullptr), 1);
    // The corner lies sqrt(1 + 1) = 1.4142135 from the centre; an unturned box would be met at x =
    // -1. The tolerance allows for rounding in the turn.
    EXPECT_TRUE(tq::test::isNear(list[0].point(0), Vector3{-1.4142135f, 0, 0}, 1e-4f));
}

} // namespace
