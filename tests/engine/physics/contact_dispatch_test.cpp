/*
 * Checks that two dispatchers, one for shapes as they stand and one for shapes moving over a time
 * step, send a pair of colliders to the right routine with its arguments in the right order. Two
 * nearly coincident sets of shapes are run pair by pair, and the result is compared with a direct
 * call to the routine that a table names. Later tests use small hand-placed scenes for compounds,
 * nesting, items without a collider or an actor, and memory use. Contacts are appended to the list
 * passed in, so tests that reuse one expect running totals.
 */
#include "engine/physics/contact_dispatch.h"

#include "engine/physics/box_contacts.h"
#include "engine/physics/frustum.h"
#include "engine/physics/infinite_collider.h"
#include "engine/physics/infinite_contacts.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/ray_contacts.h"
#include "engine/physics/sphere_contacts.h"
#include "engine/physics/swept_contacts.h"
#include "tests/engine/physics/contact_expect.h"
#include "tests/engine/physics/shape_builders.h"
#include "tests/support/allocations.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace {

using tq::Collider;
using tq::ContactList;
using tq::Vector3;
using tq::test::MovingItem;
using Item = tq::CollisionableInterface*;

// One collider of each of the nine kinds, every pair of which touches where a routine exists;
// a second set lies a little off the first. Items move along x (the first set one way, the
// second the other) for the swept family.
struct Shapes {
    // The order is shared with the names, the collider array in the constructor and the items, all
    // indexed by these values. The last entry is the number of kinds and must stay last.
    enum Kind { kSphere, kBox, kAligned, kPlane, kRay, kConstruct, kFrustum, kInfinite, kMesh, kKinds };
    static constexpr const char* kNames[kKinds] = {"sphere", "box",     "aligned box", "plane", "ray",
                                                   "construct", "frustum", "infinite",   "mesh"};

    tq::Sphere sphere{1};
    tq::Box box;
    tq::AlignedBox aligned;
    // The constructor does not move the plane by the offset, so both sets have it in the same
    // place.
    tq::PlaneCollider plane{{0, 1, 0}, -0.2f, false};
    // From its start at (-3, 0.5, 0) the ray drops 0.1 for each unit of x, so it passes x = 0 at
    // height 0.2, through the shapes gathered there.
    tq::Ray ray{{1, -0.1f, 0}, -1};
    tq::Construct construct;
    tq::Frustum frustum;
    tq::InfiniteCollider infinite;
    tq::MeshCollider mesh;
    // The items point at the colliders above, so a Shapes has to stay where it was built. Being
    // declared last, they are destroyed before the colliders they point at.
    std::array<std::unique_ptr<MovingItem>, kKinds> items;

    Shapes(const Vector3& offset, float speed) {
        box.setHalfLengths({0.5f, 0.5f, 0.5f});
        aligned.setHalfLengths({0.5f, 0.5f, 0.5f});
        // The compound mixes several member kinds, so one pair with the compound exercises several
        // routines at once. Each member is placed before it is added, in the compound's own space.
        auto member = std::make_unique<tq::Sphere>(0.5f);
        member->moveTo({0, 0.5f, 0});
        construct.addMember(std::move(member));
        auto memberBox = std::make_unique<tq::AlignedBox>();
        memberBox->setHalfLengths({0.3f, 0.3f, 0.3f});
        memberBox->moveTo({0, -0.3f, 0});
        construct.addMember(std::move(memberBox));
        auto turned = std::make_unique<tq::Box>();
        turned->setHalfLengths({0.2f, 0.2f, 0.2f});
        turned->moveTo({0.2f, 0, 0});
        construct.addMember(std::move(turned));
        construct.addMember(std::make_unique<tq::InfiniteCollider>());

        sphere.moveTo(offset);
        box.moveTo(offset + Vector3{0.6f, 0, 0});
        // A turn of 30 degrees keeps the box's axes off the world axes, so treating it as an
        // aligned box would give different contacts.
        box.turnTo(tq::test::turn(0.5235988f, {0, 0, 1}));
        aligned.moveTo(offset + Vector3{-0.1f, 0.1f, 0});
        ray.moveTo(offset + Vector3{-3, 0.5f, 0});
        construct.moveTo(offset + Vector3{0.2f, 0, 0});
        frustum.moveTo(offset);
        infinite.moveTo(offset);
        // This array must follow the order of Kind. A swapped entry would run a different pair
        // from the one the tables and the failure text name.
        Collider* colliders[kKinds] = {&sphere, &box, &aligned, &plane, &ray, &construct, &frustum, &infinite, &mesh};
        for (int k = 0; k < kKinds; ++k)
            items[k] = std::make_unique<MovingItem>(colliders[k], Vector3{speed, 0, 0});
    }

    Collider& collider(int k) { return *items[k]->shape; }
    Item item(int k) { return items[k].get(); }
};

// The routine a pair of kinds reaches: it gets the two sets' shapes and items and calls the
// routine in its own order.
using Routine = std::function<int(Shapes& a, Shapes& b, ContactList& out)>;

// One row for an ordered pair: a is taken from the first set and b from the second. The reversed
// pair needs a row of its own, because it uses other shapes and may swap the arguments.
struct Route {
    Shapes::Kind a;
    Shapes::Kind b;
    Routine routine;
};

// The contact family's table, swapped entries calling with B first.
std::vector<Route> contactRoutes() {
    using S = Shapes;
    // These are 34 rows. Plane against plane and ray against ray have none, nor has any pair with
    // a frustum, an infinite collider or a mesh; for those the test expects an empty list. Where a
    // compound takes part it is always the first argument, and for two compounds the order is
    // kept.
    return {
        {S::kSphere, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::contactSpheres(a.sphere, b.sphere, o, a.item(S::kSphere), b.item(S::kSphere)); }},
        {S::kSphere, S::kBox, [](S& a, S& b, ContactList& o) { return tq::contactSphereBox(a.sphere, b.box, o, a.item(S::kSphere), b.item(S::kBox)); }},
        {S::kSphere, S::kAligned, [](S& a, S& b, ContactList& o) { return tq::contactSphereAlignedBox(a.sphere, b.aligned, o, a.item(S::kSphere), b.item(S::kAligned)); }},
        {S::kSphere, S::kPlane, [](S& a, S& b, ContactList& o) { return tq::contactSpherePlane(a.sphere, b.plane, o, a.item(S::kSphere), b.item(S::kPlane)); }},
        {S::kSphere, S::kRay, [](S& a, S& b, ContactList& o) { return tq::contactSphereRay(a.sphere, b.ray, o, a.item(S::kSphere), b.item(S::kRay)); }},
        {S::kSphere, S::kConstruct, [](S& a, S& b, ContactList& o) { return tq::contactCompound(b.construct, a.sphere, o, b.item(S::kConstruct), a.item(S::kSphere)); }},
        {S::kBox, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::contactSphereBox(b.sphere, a.box, o, b.item(S::kSphere), a.item(S::kBox)); }},
        {S::kBox, S::kBox, [](S& a, S& b, ContactList& o) { return tq::contactBoxes(a.box, b.box, o, a.item(S::kBox), b.item(S::kBox)); }},
        {S::kBox, S::kAligned, [](S& a, S& b, ContactList& o) { return tq::contactBoxes(a.box, b.aligned, o, a.item(S::kBox), b.item(S::kAligned)); }},
        {S::kBox, S::kPlane, [](S& a, S& b, ContactList& o) { return tq::contactBoxPlane(a.box, b.plane, o, a.item(S::kBox), b.item(S::kPlane)); }},
        {S::kBox, S::kRay, [](S& a, S& b, ContactList& o) { return tq::contactBoxRay(a.box, b.ray, o, a.item(S::kBox), b.item(S::kRay)); }},
        {S::kBox, S::kConstruct, [](S& a, S& b, ContactList& o) { return tq::contactCompound(b.construct, a.box, o, b.item(S::kConstruct), a.item(S::kBox)); }},
        {S::kAligned, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::contactSphereAlignedBox(b.sphere, a.aligned, o, b.item(S::kSphere), a.item(S::kAligned)); }},
        {S::kAligned, S::kBox, [](S& a, S& b, ContactList& o) { return tq::contactBoxes(b.box, a.aligned, o, b.item(S::kBox), a.item(S::kAligned)); }},
        {S::kAligned, S::kAligned, [](S& a, S& b, ContactList& o) { return tq::contactAlignedBoxes(a.aligned, b.aligned, o, a.item(S::kAligned), b.item(S::kAligned)); }},
        {S::kAligned, S::kPlane, [](S& a, S& b, ContactList& o) { return tq::contactBoxPlane(a.aligned, b.plane, o, a.item(S::kAligned), b.item(S::kPlane)); }},
        {S::kAligned, S::kRay, [](S& a, S& b, ContactList& o) { return tq::contactAlignedBoxRay(a.aligned, b.ray, o, a.item(S::kAligned), b.item(S::kRay)); }},
        {S::kAligned, S::kConstruct, [](S& a, S& b, ContactList& o) { return tq::contactCompound(b.construct, a.aligned, o, b.item(S::kConstruct), a.item(S::kAligned)); }},
        {S::kPlane, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::contactSpherePlane(b.sphere, a.plane, o, b.item(S::kSphere), a.item(S::kPlane)); }},
        {S::kPlane, S::kBox, [](S& a, S& b, ContactList& o) { return tq::contactBoxPlane(b.box, a.plane, o, b.item(S::kBox), a.item(S::kPlane)); }},
        {S::kPlane, S::kAligned, [](S& a, S& b, ContactList& o) { return tq::contactBoxPlane(b.aligned, a.plane, o, b.item(S::kAligned), a.item(S::kPlane)); }},
        {S::kPlane, S::kRay, [](S& a, S& b, ContactList& o) { return tq::contactRayPlane(b.ray, a.plane, o, b.item(S::kRay), a.item(S::kPlane)); }},
        {S::kPlane, S::kConstruct, [](S& a, S& b, ContactList& o) { return tq::contactCompound(b.construct, a.plane, o, b.item(S::kConstruct), a.item(S::kPlane)); }},
        {S::kRay, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::contactSphereRay(b.sphere, a.ray, o, b.item(S::kSphere), a.item(S::kRay)); }},
        {S::kRay, S::kBox, [](S& a, S& b, ContactList& o) { return tq::contactBoxRay(b.box, a.ray, o, b.item(S::kBox), a.item(S::kRay)); }},
        {S::kRay, S::kAligned, [](S& a, S& b, ContactList& o) { return tq::contactAlignedBoxRay(b.aligned, a.ray, o, b.item(S::kAligned), a.item(S::kRay)); }},
        {S::kRay, S::kPlane, [](S& a, S& b, ContactList& o) { return tq::contactRayPlane(a.ray, b.plane, o, a.item(S::kRay), b.item(S::kPlane)); }},
        {S::kRay, S::kConstruct, [](S& a, S& b, ContactList& o) { return tq::contactCompound(b.construct, a.ray, o, b.item(S::kConstruct), a.item(S::kRay)); }},
        {S::kConstruct, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::contactCompound(a.construct, b.sphere, o, a.item(S::kConstruct), b.item(S::kSphere)); }},
        {S::kConstruct, S::kBox, [](S& a, S& b, ContactList& o) { return tq::contactCompound(a.construct, b.box, o, a.item(S::kConstruct), b.item(S::kBox)); }},
        {S::kConstruct, S::kAligned, [](S& a, S& b, ContactList& o) { return tq::contactCompound(a.construct, b.aligned, o, a.item(S::kConstruct), b.item(S::kAligned)); }},
        {S::kConstruct, S::kPlane, [](S& a, S& b, ContactList& o) { return tq::contactCompound(a.construct, b.plane, o, a.item(S::kConstruct), b.item(S::kPlane)); }},
        {S::kConstruct, S::kRay, [](S& a, S& b, ContactList& o) { return tq::contactCompound(a.construct, b.ray, o, a.item(S::kConstruct), b.item(S::kRay)); }},
        {S::kConstruct, S::kConstruct, [](S& a, S& b, ContactList& o) { return tq::contactCompound(a.construct, b.construct, o, a.item(S::kConstruct), b.item(S::kConstruct)); }},
    };
}

// With the two sets moving at 4 and -4 along x, they close by 8 * 0.5 = 4 units in a step, far
// more than the gap between them.
constexpr float kDt = 0.5f;

// The swept family's table.
std::vector<Route> sweptRoutes() {
    using S = Shapes;
    // Just 8 rows: turned boxes and compounds have no swept routine here. Ray against plane goes
    // to the routine for standing shapes, which takes no time step.
    return {
        {S::kSphere, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::sweepSpheres(a.sphere, b.sphere, kDt, o, a.item(S::kSphere), b.item(S::kSphere)); }},
        {S::kSphere, S::kPlane, [](S& a, S& b, ContactList& o) { return tq::sweepSpherePlane(a.sphere, b.plane, kDt, o, a.item(S::kSphere), b.item(S::kPlane)); }},
        {S::kSphere, S::kRay, [](S& a, S& b, ContactList& o) { return tq::sweepSphereRay(a.sphere, b.ray, kDt, o, a.item(S::kSphere), b.item(S::kRay)); }},
        {S::kPlane, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::sweepSpherePlane(b.sphere, a.plane, kDt, o, b.item(S::kSphere), a.item(S::kPlane)); }},
        {S::kPlane, S::kRay, [](S& a, S& b, ContactList& o) { return tq::contactRayPlane(b.ray, a.plane, o, b.item(S::kRay), a.item(S::kPlane)); }},
        {S::kRay, S::kSphere, [](S& a, S& b, ContactList& o) { return tq::sweepSphereRay(b.sphere, a.ray, kDt, o, b.item(S::kSphere), a.item(S::kRay)); }},
        {S::kRay, S::kPlane, [](S& a, S& b, ContactList& o) { return tq::contactRayPlane(a.ray, b.plane, o, a.item(S::kRay), b.item(S::kPlane)); }},
        {S::kAligned, S::kAligned, [](S& a, S& b, ContactList& o) { return tq::sweepAlignedBoxes(a.aligned, b.aligned, kDt, o, a.item(S::kAligned), b.item(S::kAligned)); }},
    };
}

// Returns a pointer into the table, so the table must outlive its use and stay unchanged. Null
// means that the pair has no routine and must make no contacts.
const Routine* find(const std::vector<Route>& routes, int a, int b) {
    for (const Route& route : routes)
        if (route.a == a && route.b == b)
            return &route.routine;
    return nullptr;
}

// Every ordered pair of the nine kinds through both dispatchers, compared with the routine the
// table names (which makes the same contacts, in the same item order) or with nothing.
TEST(ContactDispatchTest, RoutingTables) {
    // The offset on all three axes keeps equal shapes from coinciding. Two spheres with the same
    // centre, for instance, would leave no direction for a contact normal.
    Shapes first({0, 0, 0}, 4);
    Shapes second({0.3f, 0.1f, 0.05f}, -4);
    const std::vector<Route> contact = contactRoutes();
    const std::vector<Route> swept = sweptRoutes();
    int answered = 0;
    // The loops visit all 81 ordered pairs, each in both families, always with the first set on
    // side a.
    for (int a = 0; a < Shapes::kKinds; ++a) {
        for (int b = 0; b < Shapes::kKinds; ++b) {
            const std::string pair = std::string(Shapes::kNames[a]) + " against " + Shapes::kNames[b];
            for (const bool sweeping : {false, true}) {
                const Routine* routine = find(sweeping ? swept : contact, a, b);
                ContactList expected;
                // The direct call uses the very shapes the dispatcher gets next, so the two lists
                // can match only if neither call changes them.
                const int expectedCount = routine ? (*routine)(first, second, expected) : 0;
                // Counts the lists that hold something. Without it, a scene in which nothing
                // touches would pass by comparing empty lists. The tables have 34 + 8 = 42 rows
                // and one of them makes no contact here, hence 41.
                answered += expected.empty() ? 0 : 1;
                // A fresh list for each call, since a shared one would mix in earlier contacts.
                ContactList actual;
                const int count =
                    sweeping ? tq::generateSweptContacts(first.collider(a), second.collider(b), kDt, actual,
                                                         first.item(a), second.item(b))
                             : tq::generateContacts(first.collider(a), second.collider(b), actual, first.item(a),
                                                    second.item(b));
                EXPECT_EQ(count, expectedCount) << pair << (sweeping ? ", swept" : "");
                EXPECT_TRUE(tq::test::sameContacts(actual, expected)) << pair << (sweeping ? ", swept" : "");
                // The item forms agree, and an item never meets itself.
                ContactList viaItems;
                // These forms find the colliders through the items, so this also checks the path
                // from item to shape.
                if (sweeping)
                    tq::generateItemSweptContacts(first.item(a), second.item(b), kDt, viaItems);
                else
                    tq::generateItemContacts(first.item(a), second.item(b), viaItems);
                EXPECT_TRUE(tq::test::sameContacts(viaItems, expected)) << pair << (sweeping ? ", swept" : "");
                ContactList alone;
                // A shape fully overlaps itself, so the 0 has to come from noticing that both
                // sides are the same item.
                EXPECT_EQ(tq::generateItemContacts(first.item(a), first.item(a), alone) +
                              tq::generateItemSweptContacts(first.item(a), first.item(a), kDt, alone),
                          0);
                EXPECT_TRUE(alone.empty());
            }
        }
    }
    // Every routine of the tables but the swept sphere against this ray (which it never reaches
    // within the step) has a contact to show on these shapes.
    EXPECT_EQ(answered, 41);
}

// A compound of members placed relative to it, moved to its place after they were added.
std::unique_ptr<tq::Construct> compound(const Vector3& at, std::vector<std::unique_ptr<Collider>> members) {
    // The vector is taken by value because its pointers are moved out one by one, which leaves it
    // holding nulls.
    auto c = std::make_unique<tq::Construct>();
    for (auto& member : members)
        c->addMember(std::move(member));
    c->moveTo(at);
    return c;
}

// Returned as the base type so that different shapes can go into one member list.
std::unique_ptr<Collider> sphereMember(const Vector3& at, float radius) {
    auto s = std::make_unique<tq::Sphere>(radius);
    s->moveTo(at);
    return s;
}

std::unique_ptr<Collider> alignedMember(const Vector3& at, float half) {
    auto b = std::make_unique<tq::AlignedBox>();
    b->setHalfLengths({half, half, half});
    b->moveTo(at);
    return b;
}

// Builds the list by moving, since a braced list would have to copy its elements and a unique_ptr
// cannot be copied. Leaving out the second argument gives a list of one, not a null entry.
std::vector<std::unique_ptr<Collider>> members(std::unique_ptr<Collider> a, std::unique_ptr<Collider> b = nullptr) {
    std::vector<std::unique_ptr<Collider>> list;
    list.push_back(std::move(a));
    if (b)
        list.push_back(std::move(b));
    return list;
}

TEST(ContactDispatchTest, CompoundAgainstASphereNamesItemsByRoutine) {
    // Both members are in reach of the sphere at (0, 0.8, 0) with radius 1. The sphere member is
    // about 1.28 away against radii adding up to 1.5, and the nearest point of the aligned box is
    // about 0.58 away.
    auto c = compound({}, members(sphereMember({-1, 0, 0}, 0.5f), alignedMember({1, 0, 0}, 0.5f)));
    tq::Sphere other = tq::test::sphereAt({0, 0.8f, 0}, 1);
    MovingItem compoundItem(c.get()), sphereItem(&other);
    ContactList list;
    // The sphere is passed first on purpose: the item order in the contacts must come from the
    // routine each member reaches and not from the order of this call.
    EXPECT_EQ(tq::generateItemContacts(&sphereItem, &compoundItem, list), 2);
    ASSERT_EQ(list.size(), 2u);
    // The sphere member: sphere against sphere, the compound's item first.
    EXPECT_EQ(list[0].itemA, &compoundItem);
    // The normal points from the second item to the first, here from the sphere's centre towards
    // the member at (-1, 0, 0).
    EXPECT_TRUE(tq::test::isNear(list[0].normal, tq::normalize(Vector3{-1, -0.8f, 0})));
    // The aligned-box member: sphere against aligned box, the sphere's item first.
    EXPECT_EQ(list[1].itemA, &sphereItem);
    // The box spans x from 0.5 to 1.5 and y up to 0.5, so its point nearest to the sphere's centre
    // is that edge, at z = 0.
    EXPECT_TRUE(tq::test::isNear(list[1].point(0), Vector3{0.5f, 0.5f, 0}));
}

TEST(ContactDispatchTest, CompoundsAgainstCompoundsAndPlanes) {
    // An aligned-box member adds nothing against another compound; a sphere member does.
    auto boxes = compound({}, members(alignedMember({}, 1)));
    // Its sphere overlaps both other compounds, so a count of 0 below cannot be put down to
    // distance.
    auto spheres = compound({0.5f, 0, 0}, members(sphereMember({}, 1)));
    auto mixed = compound({}, members(alignedMember({}, 1), sphereMember({}, 1)));
    ContactList list;
    EXPECT_EQ(tq::generateContacts(*boxes, *spheres, list, nullptr, nullptr), 0);
    EXPECT_EQ(tq::generateContacts(*mixed, *spheres, list, nullptr, nullptr), 1);
    // The second compound does have a sphere, but it does not make up for the first having only an
    // aligned box.
    EXPECT_EQ(tq::generateContacts(*boxes, *mixed, list, nullptr, nullptr), 0);
    EXPECT_EQ(list.size(), 1u);

    // Against a plane only a compound lying across it takes part, whatever its members.
    const struct {
        const char* name;
        float height;
        // A half-space is solid behind its plane, so a shape wholly behind it still makes
        // contacts. A two-sided plane touches only what lies across it.
        bool halfSpace;
        // The sum is one contact for the sphere plus the box corners below the plane. At height
        // 0.5 the corners lie at -0.5 and 1.5, so 4 are below; at -5 they lie at -6 and -4, so all
        // 8 are.
        int points;
    } planes[] = {
        {"across a half-space", 0.5f, true, 1 + 4},
        {"inside a half-space", -5, true, 1 + 8},
        {"wholly in front of a half-space", 5, true, 0},
        {"across a two-sided plane", 0.5f, false, 1 + 4},
        {"wholly behind a two-sided plane", -5, false, 0},
        {"wholly in front of a two-sided plane", 5, false, 0},
    };
    for (const auto& p : planes) {
        auto box = std::make_unique<tq::Box>();
        box->setHalfLengths({1, 1, 1});
        // The members share the compound's centre and both reach 1 up and down, so one height puts
        // them on the same side of the plane.
        auto c = compound({0, p.height, 0}, members(sphereMember({}, 1), std::move(box)));
        tq::PlaneCollider ground = tq::test::plane({0, 1, 0}, 0, p.halfSpace);
        ContactList contacts;
        EXPECT_EQ(tq::generateContacts(ground, *c, contacts, nullptr, nullptr), p.points) << p.name;
    }
}

TEST(ContactDispatchTest, InfiniteMembersAndNesting) {
    // The infinite collider sits two levels down, next to a sphere, so reaching it needs a walk
    // through the nested compound as well.
    std::vector<std::unique_ptr<Collider>> inner;
    inner.push_back(std::make_unique<tq::InfiniteCollider>());
    inner.push_back(sphereMember({}, 1));
    std::vector<std::unique_ptr<Collider>> outer;
    outer.push_back(compound({}, std::move(inner)));
    outer.push_back(sphereMember({0.5f, 0, 0}, 1));
    auto nested = compound({}, std::move(outer));
    tq::Sphere sphere = tq::test::sphereAt({30, 0, 0}, 1);
    tq::Box farBox = tq::test::boxAt({30, 0, 0}, {1, 1, 1});
    tq::Box nearBox = tq::test::boxAt({1, 0, 0}, {1, 1, 1});
    ContactList list;
    // The infinite member passes by a sphere and always meets a box, once.
    EXPECT_EQ(tq::generateContacts(*nested, sphere, list, nullptr, nullptr), 0);
    // At x = 30 both spheres are far out of reach, which leaves the infinite member as the one
    // contact.
    EXPECT_EQ(tq::generateContacts(*nested, farBox, list, nullptr, nullptr), 1);
    // Near the box every member touches: the count sums over the nesting.
    EXPECT_EQ(tq::generateContacts(nearBox, *nested, list, nullptr, nullptr), 3);
    // The list has kept the contacts of all calls so far: 0 + 1 + 3.
    EXPECT_EQ(list.size(), 4u);
    // A bare infinite collider meets nothing.
    tq::InfiniteCollider bare;
    // An infinite collider takes part only as a member of a compound. By itself it makes nothing
    // on either side, even with a box that the compound did touch.
    EXPECT_EQ(tq::generateContacts(bare, nearBox, list, nullptr, nullptr) +
                  tq::generateContacts(nearBox, bare, list, nullptr, nullptr),
              0);
}

TEST(ContactDispatchTest, ParticlePairsWithoutASweptRoutineMakeNothing) {
    tq::AlignedBox box = tq::test::alignedBoxAt({}, {1, 1, 1});
    // The sphere's centre is inside the box and the two move towards each other, so the missing
    // routine is the only reason for a count of 0.
    tq::Sphere sphere = tq::test::sphereAt({0.5f, 0, 0}, 1);
    MovingItem boxItem(&box, {1, 0, 0}), sphereItem(&sphere, {-1, 0, 0});
    ContactList list;
    EXPECT_EQ(tq::generateItemSweptContacts(&boxItem, &sphereItem, 1, list), 0);
    EXPECT_EQ(tq::generateItemSweptContacts(&sphereItem, &boxItem, 1, list), 0);
    EXPECT_TRUE(list.empty());
}

TEST(ContactDispatchTest, MissingCollidersAndActors) {
    tq::Sphere a = tq::test::sphereAt({}, 1);
    tq::Sphere b = tq::test::sphereAt({0.5f, 0, 0}, 1);
    tq::AlignedBox box = tq::test::alignedBoxAt({3, 0, 0}, {1, 1, 1});
    tq::AlignedBox otherBox = tq::test::alignedBoxAt({5.5f, 0, 0}, {1, 1, 1});
    // Shared by all the blocks below, and the blocks that expect nothing must leave it unchanged.
    ContactList list;
    {
        // No collider: nothing in either family, in either order.
        MovingItem bare, sphereItem(&a);
        EXPECT_EQ(tq::generateItemContacts(&bare, &sphereItem, list), 0);
        EXPECT_EQ(tq::generateItemContacts(&sphereItem, &bare, list), 0);
        EXPECT_EQ(tq::generateItemSweptContacts(&bare, &sphereItem, 1, list), 0);
        EXPECT_EQ(tq::generateItemSweptContacts(&sphereItem, &bare, 1, list), 0);
    }
    {
        // No actor: the item stands still while the other comes.
        MovingItem still(&a), moving(&b, {-4, 0, 0});
        // Without an actor there is no velocity to read, so the item has to count as standing
        // still.
        still.hasActor = false;
        EXPECT_EQ(tq::generateItemSweptContacts(&still, &moving, 1, list), 1);
        // The first box ends at x = 4 and the second begins at 4.5. Closing 0.5 at a speed of 2
        // takes 0.25 of the step of 1, the first time expected below.
        MovingItem stillBox(&box), movingBox(&otherBox, {-2, 0, 0});
        stillBox.hasActor = false;
        EXPECT_EQ(tq::generateItemSweptContacts(&stillBox, &movingBox, 1, list), 1);
        EXPECT_FLOAT_EQ(list.back().firstTime, 0.25f);
        // The ray points straight down at the sphere, but neither item is given a velocity and the
        // sweep makes no contact.
        tq::Ray ray = tq::test::rayFrom({0, 5, 0}, {0, -1, 0}, -1);
        MovingItem rayItem(&ray);
        EXPECT_EQ(tq::generateItemSweptContacts(&still, &rayItem, 1, list), 0);
        // The plane already cuts through the sphere of radius 1 when the step begins, so the
        // contact needs no motion. Here neither the plane item nor the sphere item has an actor.
        tq::PlaneCollider ground = tq::test::plane({0, 1, 0}, 0.5f);
        MovingItem planeItem(&ground);
        planeItem.hasActor = false;
        EXPECT_EQ(tq::generateItemSweptContacts(&planeItem, &still, 1, list), 1);
    }
    // One contact each from the spheres, the boxes and the plane.
    EXPECT_EQ(list.size(), 3u);
}

TEST(ContactDispatchTest, DispatchingAllocatesNothingOnceTheListHasRoom) {
    Shapes first({0, 0, 0}, 4);
    Shapes second({0.3f, 0.1f, 0.05f}, -4);
    ContactList list;
    // Runs every ordered pair through both item forms, so the allocation check covers every
    // routine the dispatchers can reach on these shapes.
    const auto all = [&] {
        for (int a = 0; a < Shapes::kKinds; ++a) {
            for (int b = 0; b < Shapes::kKinds; ++b) {
                tq::generateItemContacts(first.item(a), second.item(b), list);
                tq::generateItemSweptContacts(first.item(a), second.item(b), kDt, list);
            }
        }
    };
    // A first run lets the list grow to the size that all pairs together need. Anything the shapes
    // set up on first use is also done by then.
    all();
    const size_t made = list.size();
    // Clearing drops the contacts but keeps the room they took. A fresh list here would have to
    // allocate again and spoil the count.
    list.clear();
    // The counter is read right before the second run, so building the shapes and growing the list
    // are left out of the difference.
    const long before = tq::test::allocations();
    all();
    EXPECT_EQ(tq::test::allocations() - before, 0);
    // The same number of contacts shows that the second run did the full work and did not stay
    // free of allocations by skipping pairs.
    EXPECT_EQ(list.size(), made);
}

} // namespace
