/*
 * Checks the contacts of a collider that touches whatever it is paired with, wherever the two
 * stand. Its position still matters against a box, where it sets the normal and depth, but not
 * against a ray.
 */
#include "engine/physics/infinite_contacts.h"

#include "tests/engine/physics/contact_expect.h"
#include "tests/engine/physics/shape_builders.h"

#include <gtest/gtest.h>

namespace {

using tq::ContactList;
using tq::Vector3;
using tq::test::ExpectedContact;
using tq::test::isSingleContact;

tq::InfiniteCollider infiniteAt(const Vector3& position) {
    tq::InfiniteCollider infinite;
    infinite.setTransform(tq::test::placement(position));
    return infinite;
}

// The normal is the direction from the box's centre to the member, the depth their distance, and
// the point the box's centre. For (0, 30, 40) against the origin that is (0, 0.6, 0.8) and 50.
// With equal centres there is no direction, so the normal falls back to +y with depth 0.
TEST(InfiniteContactsTest, AlwaysTouchesABox) {
    const struct {
        const char* name;
        Vector3 member;
        Vector3 box;
        ExpectedContact expected;
    } cases[] = {
        {"far away", {0, 30, 40}, {0, 0, 0}, {{0, 0.6f, 0.8f}, {0, 0, 0}, 50}},
        {"inside", {1, 0, 0}, {1.5f, 0, 0}, {{-1, 0, 0}, {1.5f, 0, 0}, 0.5f}},
        {"at the box's centre", {2, 2, 2}, {2, 2, 2}, {{0, 1, 0}, {2, 2, 2}, 0}},
    };
    for (const auto& c : cases) {
        tq::InfiniteCollider member = infiniteAt(c.member);
        tq::Box box = tq::test::boxAt(c.box, {1, 1, 1});
        tq::AlignedBox aligned = tq::test::alignedBoxAt(c.box, {1, 1, 1});
        tq::test::NamedItem a, b;
        ContactList boxList, alignedList;
        EXPECT_EQ(tq::contactInfiniteBox(member, box, boxList, &a, &b), 1) << c.name;
        EXPECT_EQ(tq::contactInfiniteAlignedBox(member, aligned, alignedList, &a, &b), 1) << c.name;
        EXPECT_TRUE(isSingleContact(boxList, &a, &b, c.expected)) << c.name;
        EXPECT_TRUE(isSingleContact(alignedList, &a, &b, c.expected)) << c.name;
    }
}

// The contact takes the ray's direction as its normal and the ray's origin as its point, with
// depth 0; the member's place at (9, 9, 9) leaves no trace.
TEST(InfiniteContactsTest, TouchesARayAtItsOrigin) {
    tq::InfiniteCollider member = infiniteAt({9, 9, 9});
    tq::Ray ray = tq::test::rayFrom({1, 2, 3}, {0, 0, -1}, 0.5f);
    tq::test::NamedItem a, b;
    ContactList list;
    EXPECT_EQ(tq::contactInfiniteRay(member, ray, list, &a, &b), 1);
    EXPECT_TRUE(isSingleContact(list, &a, &b, {{0, 0, -1}, {1, 2, 3}, 0}));
}

} // namespace
