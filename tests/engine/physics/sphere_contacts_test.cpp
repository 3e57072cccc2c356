/*
 * Checks the contacts of a sphere with another sphere, a plane, both kinds of box and a ray. A
 * table row binds a routine to two placed shapes through pair, which hides the shape types behind
 * one signature, and check runs the row and compares the outcome. An expected contact holds the
 * normal, the point and the depth, in that order. The last test calls the routines directly, to
 * see whose material comes first in the mix.
 */
#include "engine/physics/sphere_contacts.h"

#include "engine/physics/physics_material.h"
#include "tests/engine/physics/contact_expect.h"
#include "tests/engine/physics/shape_builders.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using tq::ContactList;
using tq::Vector3;
using tq::test::ExpectedContact;
using tq::test::alignedBoxAt;
using tq::test::boxAt;
using tq::test::isSingleContact;
using tq::test::rayFrom;
using tq::test::sphereAt;

const Vector3 kY{0, 1, 0};

struct Case {
    const char* name;
    // Runs the routine with the items into the list.
    std::function<int(ContactList&, tq::CollisionableInterface*, tq::CollisionableInterface*)> routine;
    // Empty where the routine must make no contact.
    std::optional<ExpectedContact> expected;
};

// Runs one row with a fresh list and two distinct items, so that contacts of earlier rows can't
// count. Without an expected contact both the returned count and the list are checked, which
// catches a routine that adds a contact but returns 0.
void check(const Case& c) {
    tq::test::NamedItem a, b;
    ContactList list;
    const int made = c.routine(list, &a, &b);
    EXPECT_EQ(made, c.expected ? 1 : 0) << c.name;
    if (c.expected)
        EXPECT_TRUE(isSingleContact(list, &a, &b, *c.expected)) << c.name;
    else
        EXPECT_TRUE(list.empty()) << c.name;
}

// Binds a sphere-and-shape routine to two shapes.
template <class A, class B>
auto pair(int (*routine)(A&, B&, ContactList&, tq::CollisionableInterface*, tq::CollisionableInterface*), A a, B b) {
    // The shapes are captured by value because the rows pass temporaries, which are gone by the
    // time check runs the lambda. It must be mutable: the routine takes non-const references, and
    // the captured copies would otherwise be const.
    return [routine, a, b](ContactList& list, tq::CollisionableInterface* ia, tq::CollisionableInterface* ib) mutable {
        return routine(a, b, list, ia, ib);
    };
}

// Spheres that just touch, with centres 2 apart and radii 1 + 1, make no contact. At 1.5 apart the
// depth is 2 - 1.5 = 0.5, and the normal points from the second sphere to the first. Coincident
// centres give no direction, so y is expected as the normal, with a depth of 2 rather than the
// radii's sum of 3.
TEST(SphereContactsTest, Spheres) {
    const Case cases[] = {
        {"apart by their radii", pair(tq::contactSpheres, sphereAt({2, 0, 0}, 1), sphereAt({0, 0, 0}, 1)), {}},
        {"overlapping", pair(tq::contactSpheres, sphereAt({1.5f, 0, 0}, 1), sphereAt({0, 0, 0}, 1)),
         ExpectedContact{{1, 0, 0}, {0.75f, 0, 0}, 0.5f}},
        {"coincident", pair(tq::contactSpheres, sphereAt({0, 3, 0}, 1), sphereAt({0, 3, 0}, 2)),
         ExpectedContact{kY, {0, 2.5f, 0}, 2}},
    };
    for (const Case& c : cases)
        check(c);
}

// With the centre 0.5 behind the plane and a radius of 1, a two-sided plane turns its normal to
// the sphere's side, for a depth of 1 - 0.5 = 0.5. A half-space keeps its normal and pushes the
// sphere all the way out: 1 + 0.5 = 1.5. Touching makes no contact from either side, and the point
// is the centre projected onto the plane.
TEST(SphereContactsTest, Planes) {
    const Case cases[] = {
        {"behind a two-sided plane", pair(tq::contactSpherePlane, sphereAt({0, -0.5f, 0}, 1), tq::test::plane(kY, 0)),
         ExpectedContact{{0, -1, 0}, {}, 0.5f}},
        {"behind a half-space", pair(tq::contactSpherePlane, sphereAt({0, -0.5f, 0}, 1), tq::test::plane(kY, 0, true)),
         ExpectedContact{kY, {}, 1.5f}},
        {"in front of a half-space", pair(tq::contactSpherePlane, sphereAt({3, 0.25f, 0}, 1), tq::test::plane(kY, 0, true)),
         ExpectedContact{kY, {3, 0, 0}, 0.75f}},
        {"touching a half-space", pair(tq::contactSpherePlane, sphereAt({0, 1, 0}, 1), tq::test::plane(kY, 0, true)), {}},
        {"touching a two-sided plane from behind",
         pair(tq::contactSpherePlane, sphereAt({0, -1, 0}, 1), tq::test::plane(kY, 0)), {}},
        {"far behind a two-sided plane", pair(tq::contactSpherePlane, sphereAt({0, -5, 0}, 1), tq::test::plane(kY, 0)),
         {}},
        // The plane y = 2.
        {"offset plane", pair(tq::contactSpherePlane, sphereAt({0, 2.5f, 0}, 1), tq::test::plane(kY, -2)),
         ExpectedContact{kY, {0, 2, 0}, 0.5f}},
    };
    for (const Case& c : cases)
        check(c);
}

// Off the edge the nearest box point is (1, 1, 0), 0.3 and 0.4 from the centre, so the distance is
// 0.5, the depth 1 - 0.5 = 0.5 and the direction 0.6, 0.8. With the centre inside there is no such
// direction: the normal is y, the point is the centre and the depth is the radius. At (1.8, 1.8,
// 0) the bounding spheres still overlap, and it is the nearest point, about 1.13 away, that rules
// out a contact.
TEST(SphereContactsTest, Boxes) {
    const Vector3 unit{1, 1, 1};
    // Shows that the turn is used: the turned box reaches just x = 2, so a sphere of radius 0.4 at
    // x = 2.5 is apart, while unturned it would reach x = 3 and hold the centre.
    const tq::Quaternion quarterZ = tq::test::turn(1.5707964f, {0, 0, 1});
    const Case cases[] = {
        // Right of the box: the aligned box's normal points towards the box, the oriented box's away.
        {"aligned, right", pair(tq::contactSphereAlignedBox, sphereAt({1.5f, 0, 0}, 1), alignedBoxAt({}, unit)),
         ExpectedContact{{-1, 0, 0}, {1, 0, 0}, 0.5f}},
        {"oriented, right", pair(tq::contactSphereBox, sphereAt({1.5f, 0, 0}, 1), boxAt({}, unit)),
         ExpectedContact{{1, 0, 0}, {1, 0, 0}, 0.5f}},
        {"aligned, centre inside", pair(tq::contactSphereAlignedBox, sphereAt({0.5f, 0.25f, 0}, 0.75f), alignedBoxAt({}, unit)),
         ExpectedContact{kY, {0.5f, 0.25f, 0}, 0.75f}},
        {"oriented, centre inside", pair(tq::contactSphereBox, sphereAt({0.5f, 0.25f, 0}, 0.75f), boxAt({}, unit)),
         ExpectedContact{kY, {0.5f, 0.25f, 0}, 0.75f}},
        {"aligned, off an edge", pair(tq::contactSphereAlignedBox, sphereAt({1.3f, 1.4f, 0}, 1), alignedBoxAt({}, unit)),
         ExpectedContact{{-0.6f, -0.8f, 0}, {1, 1, 0}, 0.5f}},
        {"aligned, apart", pair(tq::contactSphereAlignedBox, sphereAt({1.8f, 1.8f, 0}, 1), alignedBoxAt({}, unit)), {}},
        {"oriented, apart beside its long side",
         pair(tq::contactSphereBox, sphereAt({2.5f, 0, 0}, 0.4f), boxAt({}, {3, 2, 1}, quarterZ)), {}},
        // Turned a quarter about z, the box's long x side lies along y.
        {"oriented, turned", pair(tq::contactSphereBox, sphereAt({0, 3.5f, 0}, 1), boxAt({}, {3, 2, 1}, quarterZ)),
         ExpectedContact{kY, {0, 3, 0}, 0.5f}},
        {"oriented, moved", pair(tq::contactSphereBox, sphereAt({5, 10, 2.25f}, 0.5f), boxAt({5, 10, 0}, {1, 1, 2})),
         ExpectedContact{{0, 0, 1}, {5, 10, 2}, 0.25f}},
        {"bounding spheres apart", pair(tq::contactSphereAlignedBox, sphereAt({10, 0, 0}, 1), alignedBoxAt({}, unit)), {}},
    };
    for (const Case& c : cases)
        check(c);
}

// As the normal is the ray's direction and the depth 0, the point tells the cases apart: the entry
// from outside, 5 - 1 = 4, and the exit from inside, at 2. A hit exactly at the length counts. A
// zero direction makes no contact even from the sphere's centre.
TEST(SphereContactsTest, Rays) {
    const Case cases[] = {
        {"from outside", pair(tq::contactSphereRay, sphereAt({5, 0, 0}, 1), rayFrom({}, {1, 0, 0}, -1)),
         ExpectedContact{{1, 0, 0}, {4, 0, 0}, 0}},
        {"from inside: its exit", pair(tq::contactSphereRay, sphereAt({}, 2), rayFrom({0.5f, 0, 0}, {1, 0, 0}, -1)),
         ExpectedContact{{1, 0, 0}, {2, 0, 0}, 0}},
        {"pointing away from a sphere behind", pair(tq::contactSphereRay, sphereAt({-5, 0, 0}, 1), rayFrom({}, {1, 0, 0}, -1)),
         {}},
        {"missing", pair(tq::contactSphereRay, sphereAt({5, 3, 0}, 1), rayFrom({}, {1, 0, 0}, -1)), {}},
        // Length 2 in units of a direction of length 1: the hit at t = 3 is beyond it.
        {"hit beyond the length", pair(tq::contactSphereRay, sphereAt({4, 0, 0}, 1), rayFrom({}, {1, 0, 0}, 2)), {}},
        {"hit within the length", pair(tq::contactSphereRay, sphereAt({4, 0, 0}, 1), rayFrom({}, {1, 0, 0}, 3)),
         ExpectedContact{{1, 0, 0}, {3, 0, 0}, 0}},
        {"no direction", pair(tq::contactSphereRay, sphereAt({}, 1), rayFrom({}, {0, 0, 0}, -1)), {}},
    };
    for (const Case& c : cases)
        check(c);
}

// Both materials use kThis, so the mixed restitution is that of whichever shape the routine puts
// first. Swapping the two spheres swaps the result, and against the box the sphere's 0.1 wins.
TEST(SphereContactsTest, MaterialsMixInTheRoutinesOrder) {
    tq::PhysicsMaterial first, second;
    first.restitution = 0.1f;
    first.restitutionFunction = tq::PhysicsMaterial::kThis;
    second.restitution = 0.9f;
    second.restitutionFunction = tq::PhysicsMaterial::kThis;
    tq::Sphere a = sphereAt({0.5f, 0, 0}, 1);
    tq::Sphere b = sphereAt({}, 1);
    tq::AlignedBox box = alignedBoxAt({}, {1, 1, 1});
    a.setMaterial(&first);
    b.setMaterial(&second);
    box.setMaterial(&second);
    // One list takes the contacts of three calls, which shows that the routines append in call
    // order instead of clearing what is there.
    ContactList list;
    tq::contactSpheres(a, b, list, nullptr, nullptr);
    tq::contactSpheres(b, a, list, nullptr, nullptr);
    tq::contactSphereAlignedBox(a, box, list, nullptr, nullptr);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FLOAT_EQ(list[0].restitution, 0.1f);
    EXPECT_FLOAT_EQ(list[1].restitution, 0.9f);
    EXPECT_FLOAT_EQ(list[2].restitution, 0.1f);
}

} // namespace
