/*
 * Checks the contacts made for pairs of boxes, for aligned boxes and for a box on a plane: which
 * item is named first, the normal, the point and the depth. Tables of hand-worked cases cover face
 * axes, edge axes and separation, and random pairs are then compared with the overlap test. The
 * routines append to a ContactList without clearing it, so a test that reuses a list reads its
 * contacts by position. Most cases use cubes with half length 1, which reach sqrt(2) along an axis
 * when turned by an eighth.
 */
#include "engine/physics/box_contacts.h"

#include "engine/physics/overlap_tests.h"
#include "engine/physics/physics_material.h"
#include "tests/engine/physics/contact_expect.h"
#include "tests/engine/physics/shape_builders.h"
#include "tests/support/allocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace {

using tq::ContactList;
using tq::Quaternion;
using tq::Vector3;
using tq::test::ExpectedContact;
using tq::test::alignedBoxAt;
using tq::test::boxAt;
using tq::test::isSingleContact;
using tq::test::turn;

const Vector3 kX{1, 0, 0};
const Vector3 kY{0, 1, 0};
const Vector3 kZ{0, 0, 1};
const Vector3 kUnit{1, 1, 1};
// Half the diagonal of a face of the unit cube, which is how far the cube reaches once it stands
// on edge.
const float kRoot2 = std::sqrt(2.0f);
const float kEighth = 0.78539819f;

// The item each side of a box pair names.
struct Expected {
    // False when a face axis of B gives the contact: B's item is then named first.
    bool aFirst;
    ExpectedContact contact;
};

struct BoxPair {
    const char* name;
    tq::Box a;
    tq::Box b;
    // Empty when the boxes are apart. The routine must then return 0 and leave the list empty.
    std::optional<Expected> expected;
};

void check(BoxPair& c) {
    // Two separate items, so that a contact naming them in the wrong order is noticed.
    tq::test::NamedItem ia, ib;
    ContactList list;
    EXPECT_EQ(tq::contactBoxes(c.a, c.b, list, &ia, &ib), c.expected ? 1 : 0) << c.name;
    if (!c.expected) {
        EXPECT_TRUE(list.empty()) << c.name;
        return;
    }
    const bool aFirst = c.expected->aFirst;
    EXPECT_TRUE(isSingleContact(list, aFirst ? &ia : &ib, aFirst ? &ib : &ia, c.expected->contact, 1e-4f)) << c.name;
}

TEST(BoxContactsTest, ProjectionsAndEdgeAxesFollowTheFrame) {
    tq::Box turned = boxAt({}, {1, 2, 3}, turn(kEighth, kZ));
    tq::AlignedBox grown = alignedBoxAt({}, {1, 2, 3}, turn(kEighth, kZ));
    const tq::BoxFrame turnedFrame(turned);
    const tq::BoxFrame grownFrame(grown);
    // Each half length counts by its share along the axis: 1 * 0.7071 + 2 * 0.7071 = 2.1213, and
    // the z side adds nothing.
    EXPECT_NEAR(tq::projectBoxOnAxis(turnedFrame, kX), 3 * kRoot2 / 2, 1e-5f);
    // The axis is not brought to length 1: along z the half extent is 3, and an axis of length 2
    // doubles it to 6.
    EXPECT_NEAR(tq::projectBoxOnAxis(turnedFrame, kZ * 2), 6, 1e-5f);
    // The aligned box is its grown world box: along x its world half extent, unturned.
    EXPECT_NEAR(tq::projectBoxOnAxis(grownFrame, kX), 3 * kRoot2 / 2, 1e-5f);
    // Edge axes follow the six face axes, at 6 + 3 * (axis of the first box) + (axis of the
    // second). Here z of the first crossed with x of the second gives y.
    EXPECT_TRUE(tq::test::isNear(tq::boxEdgeAxis(turnedFrame, grownFrame, 6 + 3 * 2 + 0), Vector3{0, 1, 0}));
    // Parallel edges have no cross product. The result is the zero vector, which names no
    // direction and cannot serve as an axis.
    EXPECT_EQ(tq::boxEdgeAxis(grownFrame, grownFrame, 6 + 3 * 1 + 1), Vector3{});
}

TEST(BoxContactsTest, FaceContacts) {
    // Depth is the sum of the half extents less the distance of the centres. In the first row that
    // is 1 + 1 - 1.5 = 0.5, and the point lies on B's face at 1.5 - 1 = 0.5. In the last row A
    // reaches sqrt(2) and B's face is at 3.6 - 3 = 0.6, so the depth is about 0.814 and the point
    // is on A's edge.
    BoxPair cases[] = {
        // B's X axis ties with A's and loses: B's face that looks at A, normal from B to A.
        {"B right of A", boxAt({}, kUnit), boxAt({1.5f, 0, 0}, kUnit), Expected{true, {{-1, 0, 0}, {0.5f, 0, 0}, 0.5f}}},
        {"B left of A", boxAt({}, kUnit), boxAt({-1.5f, 0, 0}, kUnit), Expected{true, {kX, {-0.5f, 0, 0}, 0.5f}}},
        {"B above A, moved", boxAt({3, 3, 3}, kUnit), boxAt({3, 4.75f, 3}, {2, 1, 2}),
         Expected{true, {{0, -1, 0}, {3, 3.75f, 3}, 0.25f}}},
        // A small cube turned on edge against the face of a large box: B's face axis is best, so
        // the contact names B first and its normal points from A towards B.
        {"B's face", boxAt({}, kUnit, turn(kEighth, kZ)), boxAt({3.6f, 0, 0}, {3, 3, 3}),
         Expected{false, {kX, {kRoot2, 0, 0}, kRoot2 + 3 - 3.6f}}},
    };
    for (BoxPair& c : cases)
        check(c);
}

TEST(BoxContactsTest, SeparatedAlongEachKindOfAxis) {
    // Each row is apart by a small gap on the kind of axis it names. In the edge row both cubes
    // reach sqrt(2) along x, leaving 0.1 between them, while A's own slanted face axis still shows
    // an overlap: 1 + 1.707 against a distance of 2.07. Without the edge axes this pair would
    // count as touching.
    BoxPair cases[] = {
        {"A's face", boxAt({}, kUnit), boxAt({2.1f, 0, 0}, kUnit), {}},
        {"B's face", boxAt({}, kUnit, turn(kEighth, kZ)), boxAt({4.5f, 0, 0}, {3, 3, 3}), {}},
        {"an edge axis", boxAt({}, kUnit, turn(kEighth, kZ)), boxAt({2 * kRoot2 + 0.1f, 0, 0}, kUnit, turn(kEighth, kY)),
         {}},
        {"bounding spheres", boxAt({}, kUnit), boxAt({10, 0, 0}, kUnit), {}},
    };
    for (BoxPair& c : cases)
        check(c);
}

TEST(BoxContactsTest, EdgeContacts) {
    // A's edge along z at x = sqrt(2); B's nearest edge 0.1 deeper along x, along y or turned 30
    // degrees about x, its middle at z = 0.3.
    const Quaternion onEdgeY = turn(kEighth, kY);
    // The right factor applies first: the cube is set on edge about y and then tilted about x.
    const Quaternion tilted = turn(0.52359879f, kX) * onEdgeY;
    // The point lies halfway between the two edges: A's is at sqrt(2) and B's at sqrt(2) - 0.1,
    // which gives sqrt(2) - 0.05.
    BoxPair cases[] = {
        {"perpendicular edges", boxAt({}, kUnit, turn(kEighth, kZ)), boxAt({2 * kRoot2 - 0.1f, 0, 0}, kUnit, onEdgeY),
         Expected{true, {{-1, 0, 0}, {kRoot2 - 0.05f, 0, 0}, 0.1f}}},
        {"edges at 60 degrees", boxAt({}, kUnit, turn(kEighth, kZ)),
         boxAt({2 * kRoot2 - 0.1f, 0, 0.3f}, kUnit, tilted), Expected{true, {{-1, 0, 0}, {kRoot2 - 0.05f, 0, 0.3f}, 0.1f}}},
    };
    for (BoxPair& c : cases)
        check(c);
}

TEST(BoxContactsTest, FaceOfBMixesBsMaterialFirst) {
    tq::PhysicsMaterial ofA, ofB;
    ofA.restitution = 0.1f;
    ofB.restitution = 0.9f;
    // With kThis the contact takes the restitution of the material that comes first, so the value
    // shows the order in which the materials were mixed.
    ofA.restitutionFunction = ofB.restitutionFunction = tq::PhysicsMaterial::kThis;
    tq::Box a = boxAt({}, kUnit, turn(kEighth, kZ));
    tq::Box b = boxAt({3.6f, 0, 0}, {3, 3, 3});
    a.setMaterial(&ofA);
    b.setMaterial(&ofB);
    ContactList list;
    ASSERT_EQ(tq::contactBoxes(a, b, list, nullptr, nullptr), 1);
    // B's face gives this contact, so B's 0.9 is used although A was passed first.
    EXPECT_FLOAT_EQ(list[0].restitution, 0.9f);
    tq::Box c = boxAt({1.5f, 0, 0}, kUnit);
    c.setMaterial(&ofB);
    tq::Box d = boxAt({}, kUnit);
    d.setMaterial(&ofA);
    ASSERT_EQ(tq::contactBoxes(d, c, list, nullptr, nullptr), 1);
    // The list was not cleared, so the second contact is at index 1. Here A's axis wins and A's
    // 0.1 is used.
    EXPECT_FLOAT_EQ(list[1].restitution, 0.1f);
}

TEST(BoxContactsTest, AlignedBoxes) {
    // The point is the middle between the two centres and the depth is 2 less their distance along
    // the chosen axis. For "behind", z overlaps by 2 - 1.7 = 0.3 and y by 1.8, so the smaller, z,
    // is chosen. Boxes that just touch still make a contact, with depth 0.
    const struct {
        const char* name;
        Vector3 b;
        std::optional<ExpectedContact> expected;
    } cases[] = {
        // o1 and o5 are both 0.2: the first wins.
        {"x and z tie", {1.8f, 0, 1.8f}, ExpectedContact{kX, {0.9f, 0, 0.9f}, 0.2f}},
        // The normal is the positive axis on either side.
        {"left", {-1.8f, 0, 0}, ExpectedContact{kX, {-0.9f, 0, 0}, 0.2f}},
        {"above", {0.5f, 1.5f, 0}, ExpectedContact{kY, {0.25f, 0.75f, 0}, 0.5f}},
        {"behind", {0, 0.2f, -1.7f}, ExpectedContact{kZ, {0, 0.1f, -0.85f}, 0.3f}},
        {"touching", {2, 0, 0}, ExpectedContact{kX, {1, 0, 0}, 0}},
        {"apart", {2.01f, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        tq::AlignedBox a = alignedBoxAt({}, kUnit);
        tq::AlignedBox b = alignedBoxAt(c.b, kUnit);
        tq::test::NamedItem ia, ib;
        ContactList list;
        EXPECT_EQ(tq::contactAlignedBoxes(a, b, list, &ia, &ib), c.expected ? 1 : 0) << c.name;
        if (c.expected) {
            EXPECT_TRUE(isSingleContact(list, &ia, &ib, *c.expected)) << c.name;
        }
    }
}

TEST(BoxContactsTest, BoxOnAPlane) {
    const tq::Quaternion onEdgeX = turn(kEighth, kX);
    // A half-space (true as the last argument of plane) reports the corners behind it, up to all
    // 8. A two-sided plane needs corners on both sides and reports the smaller group, or the ones
    // behind when it is four against four.
    const struct {
        const char* name;
        tq::Box box;
        tq::PlaneCollider plane;
        int points;
        // Negative when the reported corners are in front of the plane. On the sunk edge two
        // corners stand sqrt(2) - 0.5 above it, so their depth is -0.914.
        float depth;
        // The point lies halfway between the corner and the plane: a corner 0.1 below the floor
        // gives -0.05.
        float pointY;
    } cases[] = {
        {"four lower corners in the floor", boxAt({0, 0.9f, 0}, kUnit), tq::test::plane(kY, 0, true), 4, 0.1f, -0.05f},
        {"aligned box in the floor", alignedBoxAt({5, 0.9f, 5}, kUnit), tq::test::plane(kY, 0, true), 4, 0.1f, -0.05f},
        // On an edge, half a diagonal below a two-sided plane: 6 corners behind, 2 in front.
        {"sunk on an edge", boxAt({0, -0.5f, 0}, kUnit, onEdgeX), tq::test::plane(kY, 0), 2, -(kRoot2 - 0.5f),
         (kRoot2 - 0.5f) / 2},
        {"four and four", boxAt({0, 0, 0}, kUnit), tq::test::plane(kY, 0), 4, 1, -0.5f},
        {"deep in a half-space", boxAt({0, -5, 0}, kUnit), tq::test::plane(kY, 0, true), 8, 0, 0},
        {"above a half-space", boxAt({0, 2, 0}, kUnit), tq::test::plane(kY, 0, true), 0, 0, 0},
        {"behind a two-sided plane", boxAt({0, -2, 0}, kUnit), tq::test::plane(kY, 0), 0, 0, 0},
        {"above a two-sided plane", boxAt({0, 2, 0}, kUnit), tq::test::plane(kY, 0), 0, 0, 0},
        // The bounding sphere reaches the plane; no corner does.
        {"sphere across, corners above", boxAt({0, 1.2f, 0}, kUnit), tq::test::plane(kY, 0, true), 0, 0, 0},
    };
    for (const auto& c : cases) {
        tq::Box box = c.box;
        tq::PlaneCollider plane = c.plane;
        tq::test::NamedItem ia, ib;
        ContactList list;
        // The return value counts points, not contacts: four corners in the floor give 4 but, as
        // checked below, a single entry in the list.
        EXPECT_EQ(tq::contactBoxPlane(box, plane, list, &ia, &ib), c.points) << c.name;
        if (c.points == 0) {
            EXPECT_TRUE(list.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(list.size(), 1u) << c.name;
        const tq::Contact& contact = list[0];
        EXPECT_EQ(contact.itemA, &ia);
        EXPECT_EQ(contact.itemB, &ib);
        EXPECT_EQ(contact.normal, kY) << c.name;
        EXPECT_EQ(contact.pointCount, static_cast<uint64_t>(c.points)) << c.name;
        // With all corners in, the upper four lie at -4 and the lower four at -6. No single depth
        // fits them, so that row holds zeros that must not be compared.
        if (c.points == 8)
            continue;
        for (uint64_t i = 0; i < contact.pointCount; ++i) {
            EXPECT_NEAR(contact.depth(i), c.depth, 1e-5f) << c.name << " point " << i;
            EXPECT_NEAR(contact.point(i).y, c.pointY, 1e-5f) << c.name << " point " << i;
        }
    }
}

// Box pairs at random, oriented and aligned, turned or not: a contact only where the overlap
// test finds the boxes overlapping, never with a negative depth. An aligned box turned by its
// transform is read as the world box it grew to, not turned once more.
TEST(BoxContactsTest, ContactsOnlyWhereBoxesOverlap) {
    {
        tq::AlignedBox turned = alignedBoxAt({}, kUnit, turn(kEighth, kZ));
        // The turned box reaches sqrt(2) along x and this one starts at sqrt(2) + 0.05, so they
        // miss each other. Turning the grown box a second time would make it reach 2 and give a
        // false contact.
        tq::Box beyond = boxAt({kRoot2 + 0.55f, 0, 0}, {0.5f, 0.5f, 0.5f});
        ContactList list;
        EXPECT_EQ(tq::overlapBoxes(turned, beyond), 0);
        EXPECT_EQ(tq::contactBoxes(turned, beyond, list, nullptr, nullptr), 0);
        EXPECT_EQ(tq::contactBoxes(beyond, turned, list, nullptr, nullptr), 0);
    }
    // The fixed seed makes a run repeatable with one build. The standard leaves the distributions'
    // results and the order of arguments open, so another library or compiler may give different
    // pairs.
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> coordinate(-2.5f, 2.5f);
    std::uniform_real_distribution<float> size(0.2f, 1.5f);
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    const auto point = [&] { return Vector3{coordinate(random), coordinate(random), coordinate(random)}; };
    const auto make = [&](bool aligned) -> std::unique_ptr<tq::Box> {
        std::unique_ptr<tq::Box> box = aligned ? std::make_unique<tq::AlignedBox>() : std::make_unique<tq::Box>();
        box->setHalfLengths({size(random), size(random), size(random)});
        // About a quarter of the boxes stay unturned. Their parallel edges bring in the case of
        // edge axes that vanish.
        const Quaternion rotation = random() % 4 == 0 ? Quaternion{} : turn(angle(random), point());
        box->setTransform(tq::test::placement(point(), rotation));
        return box;
    };
    int contacts = 0;
    for (int i = 0; i < 4000; ++i) {
        // Of six pairs in a row one has both boxes aligned, three have one and two have none, so
        // the mixed pairs are covered in both orders.
        std::unique_ptr<tq::Box> a = make(i % 2 == 0);
        std::unique_ptr<tq::Box> b = make(i % 3 == 0);
        ContactList list;
        // Only one direction is checked: a contact requires an overlap, but a pair without a
        // contact is not looked at further.
        if (tq::contactBoxes(*a, *b, list, nullptr, nullptr) == 0)
            continue;
        ++contacts;
        EXPECT_EQ(tq::overlapBoxes(*a, *b), 1) << "pair " << i;
        EXPECT_GE(list[0].depth(0), 0) << "pair " << i;
    }
    // Makes sure that enough pairs got past the early continue. If the routine found no contacts,
    // the loop would pass without checking anything.
    EXPECT_GT(contacts, 400);
}

TEST(BoxContactsTest, RoutinesAppendWithoutAllocatingOnceTheListHasRoom) {
    tq::Box a = boxAt({}, kUnit, turn(kEighth, kZ));
    tq::Box b = boxAt({2 * kRoot2 - 0.1f, 0, 0}, kUnit, turn(kEighth, kY));
    tq::AlignedBox c = alignedBoxAt({}, kUnit);
    tq::AlignedBox d = alignedBoxAt({1.5f, 0, 0}, kUnit);
    tq::PlaneCollider floor = tq::test::plane(kY, 0.5f, true);
    ContactList list;
    const auto appendAll = [&] {
        return tq::contactBoxes(a, b, list, nullptr, nullptr) + tq::contactBoxes(c, d, list, nullptr, nullptr) +
               tq::contactAlignedBoxes(c, d, list, nullptr, nullptr) + tq::contactBoxPlane(c, floor, list, nullptr, nullptr);
    };
    // The first run may allocate while the list grows. Clearing keeps that room, so the second run
    // needs no more.
    const int made = appendAll();
    list.clear();
    const long before = tq::test::allocations();
    EXPECT_EQ(appendAll(), made);
    EXPECT_EQ(tq::test::allocations() - before, 0);
    // Three box contacts and one plane contact. The returned counts add up to 7, because the plane
    // routine returns its four points.
    EXPECT_EQ(list.size(), 4u);
}

} // namespace
