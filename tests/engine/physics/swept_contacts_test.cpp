/*
 * Sweeps pairs of shapes through one time step and checks when and where they touch. A table row
 * places the shapes and gives their velocities; the loop wraps them in moving items, sweeps them
 * into an empty list, and hands the returned count and the list to expectSwept, which leaves the
 * contact itself to isSwept. Contact times are fractions of the step, not seconds. Separate tests
 * cover the kept motion normal, the point sweep and a ray against a plane.
 */
#include "engine/physics/swept_contacts.h"

#include "engine/physics/ray_contacts.h"
#include "tests/engine/physics/contact_expect.h"
#include "tests/engine/physics/shape_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

namespace {

using tq::ContactList;
using tq::Vector3;
using tq::test::MovingItem;
using tq::test::isNear;

const Vector3 kX{1, 0, 0};
const Vector3 kY{0, 1, 0};

// What a swept contact should hold; its depth is always 0.
struct Swept {
    Vector3 normal;
    Vector3 point;
    float first;
    float last;
};

::testing::AssertionResult isSwept(const ContactList& list, const tq::CollisionableInterface* a,
                                   const tq::CollisionableInterface* b, const Swept& expected) {
    if (list.size() != 1)
        return ::testing::AssertionFailure() << list.size() << " contacts";
    const tq::Contact& c = list[0];
    // Items are compared by address, so the contact must name the very objects passed to the
    // sweep, in the same order.
    if (c.itemA != a || c.itemB != b || c.pointCount != 1 || c.depth(0) != 0)
        return ::testing::AssertionFailure() << "items, points or depth";
    if (auto near = isNear(c.normal, expected.normal, 1e-4f); !near)
        return near << " (normal)";
    if (auto near = isNear(c.point(0), expected.point, 1e-4f); !near)
        return near << " (point)";
    if (std::fabs(c.firstTime - expected.first) > 1e-4f || std::fabs(c.lastTime - expected.last) > 1e-4f)
        return ::testing::AssertionFailure() << "times " << c.firstTime << ", " << c.lastTime;
    return ::testing::AssertionSuccess();
}

// The routine's count and contact against the case's expectation.
void expectSwept(const char* name, int made, const ContactList& list, const tq::CollisionableInterface* a,
                 const tq::CollisionableInterface* b, const std::optional<Swept>& expected) {
    EXPECT_EQ(made, expected ? 1 : 0) << name;
    if (expected) {
        EXPECT_TRUE(isSwept(list, a, b, *expected)) << name;
    }
}

// The gap of 1 gives the first time, the gap plus both widths, 3, the last. At speed 4 that is 1/4
// and 3/4; at speed 2 it is 1/2 and 3/2, cut to 1. The normal follows B's motion relative to A, or
// is (0, 1, 0) when that motion has no usable length: 1e-30 squared underflows to 0 in a float.
// The point is midway between the starting centres, (0.5 + 2.5) / 2 = 1.5.
TEST(SweptContactsTest, AlignedBoxes) {
    // Boxes of width 1 along x with a gap of 1: A over [0, 1], B over [2, 3].
    const struct {
        const char* name;
        Vector3 b;
        Vector3 velocityA;
        Vector3 velocityB;
        std::optional<Swept> expected;
    } cases[] = {
        {"B comes 2 towards A", {2.5f, 0.5f, 0.5f}, {}, {-2, 0, 0}, Swept{{-1, 0, 0}, {1.5f, 0.5f, 0.5f}, 0.5f, 1}},
        {"both move, B relative to A", {2.5f, 0.5f, 0.5f}, {1, 0, 0}, {-1, 0, 0}, Swept{{-1, 0, 0}, {1.5f, 0.5f, 0.5f}, 0.5f, 1}},
        {"moving apart", {2.5f, 0.5f, 0.5f}, {}, {2, 0, 0}, {}},
        {"too slow", {2.5f, 0.5f, 0.5f}, {}, {-0.5f, 0, 0}, {}},
        {"apart on y, moving along x", {0.5f, 2.5f, 0.5f}, {}, {-2, 0, 0}, {}},
        // Overlapping and moving alike: touching the whole step, normal (0, 1, 0).
        {"overlapping, moving alike", {1, 0.5f, 0.5f}, {1, 1, 0}, {1, 1, 0}, Swept{kY, {0.75f, 0.5f, 0.5f}, 0, 1}},
        {"at rest, a negative zero", {1, 0.5f, 0.5f}, {}, {-0.0f, 0, 0}, Swept{kY, {0.75f, 0.5f, 0.5f}, 0, 1}},
        {"a speed whose square is lost", {1, 0.5f, 0.5f}, {}, {1e-30f, 0, 0}, Swept{kY, {0.75f, 0.5f, 0.5f}, 0, 1}},
        {"passing through", {2.5f, 0.5f, 0.5f}, {}, {-4, 0, 0}, Swept{{-1, 0, 0}, {1.5f, 0.5f, 0.5f}, 0.25f, 0.75f}},
    };
    for (const auto& c : cases) {
        tq::AlignedBox a = tq::test::alignedBoxAt({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f});
        tq::AlignedBox b = tq::test::alignedBoxAt(c.b, {0.5f, 0.5f, 0.5f});
        MovingItem ia(&a, c.velocityA), ib(&b, c.velocityB);
        ContactList list;
        // The list goes in by reference, so expectSwept sees the contact the sweep adds while the
        // arguments are evaluated, whatever their order.
        expectSwept(c.name, tq::sweepAlignedBoxes(a, b, 1, list, &ia, &ib), list, &ia, &ib, c.expected);
    }
}

// A kept normal is the one computed afresh, bit for bit, whatever motion came before: motions
// equal as numbers but of other bits (a zero's sign) are not the last one.
TEST(SweptContactsTest, KeptMotionNormalIsTheFreshOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 motions[] = {{3, 4, 0},  {3, 4, 0},     {-0.0f, 1, 0}, {0, 1, 0},   {0, 1, 0},    {0, 0, 0},
                               {-0.0f, 0, 0}, {1e-30f, 0, 0}, {0, 0, 2},    {nan, 0, 0}, {nan, 0, 0}, {3, 4, 0}};
    // Lives across the loop, so each motion meets what the one before left behind; a row repeated
    // in succession is where a kept normal can be reused.
    tq::MotionNormal kept;
    for (const Vector3& motion : motions) {
        const Vector3 fromKept = kept.of(motion);
        const Vector3 fresh = tq::MotionNormal().of(motion);
        // Bytes are compared because == would take -0 and 0 as equal and would reject a NaN
        // against itself.
        EXPECT_EQ(std::memcmp(&fromKept, &fresh, sizeof fresh), 0)
            << motion.x << ", " << motion.y << ", " << motion.z << ": " << fromKept.x << " against " << fresh.x;
    }
}

// Unit spheres touch when their centres are 2 apart. In "meeting" they close 4 - 2 = 2 at speed 8,
// which takes 0.25, half of the 0.5 step. Only that one moment is reported, so first and last are
// equal, and spheres at rest give nothing even when they overlap. Coincident centres have no
// direction between them, so (0, 1, 0) stands in.
TEST(SweptContactsTest, Spheres) {
    const struct {
        const char* name;
        Vector3 b;
        Vector3 velocityB;
        float dt;
        std::optional<Swept> expected;
    } cases[] = {
        // Unit spheres 4 apart, B coming 4 in a step of 0.5: they meet halfway through it, A's
        // surface towards B at its (unmoved) centre plus its radius.
        {"meeting", {4, 0, 0}, {-8, 0, 0}, 0.5f, Swept{kX, {1, 0, 0}, 0.5f, 0.5f}},
        {"at rest, overlapping", {1, 0, 0}, {}, 1, {}},
        {"at rest, apart", {4, 0, 0}, {}, 1, {}},
        {"missing", {4, 3, 0}, {-8, 0, 0}, 1, {}},
        // Overlapping at the start: the moment they part.
        {"parting", {1, 0, 0}, {2, 0, 0}, 1, Swept{kX, {1, 0, 0}, 0.5f, 0.5f}},
        {"coincident, parting", {0, 0, 0}, {4, 0, 0}, 1, Swept{kY, {0, 1, 0}, 0.5f, 0.5f}},
        {"meeting after the step", {4, 0, 0}, {-1, 0, 0}, 1, {}},
    };
    for (const auto& c : cases) {
        tq::Sphere a = tq::test::sphereAt({}, 1);
        tq::Sphere b = tq::test::sphereAt(c.b, 1);
        MovingItem ia(&a), ib(&b, c.velocityB);
        ContactList list;
        expectSwept(c.name, tq::sweepSpheres(a, b, c.dt, list, &ia, &ib), list, &ia, &ib, c.expected);
    }
}

// The sphere touches a two-sided plane while its centre is within 1 of it: from 3 at velocity -6
// it reaches 1 after 2/6 of the step and -1 after 4/6. A half-space is solid below its surface, so
// contact lasts to the end of the step, and a sphere at rest at -5 still counts. There the normal
// points down and the point is at -5 + 1 = -4.
TEST(SweptContactsTest, SpherePlanes) {
    const struct {
        const char* name;
        float height;
        float velocity;
        bool halfSpace;
        std::optional<Swept> expected;
    } cases[] = {
        {"falling onto a floor", 3, -4, true, Swept{kY, {}, 0.5f, 1}},
        {"rising from a floor", 3, 4, true, {}},
        {"resting on a floor", 0.5f, 0, true, Swept{kY, {0, -0.5f, 0}, 0, 1}},
        {"at rest inside a half-space", -5, 0, true, Swept{{0, -1, 0}, {0, -4, 0}, 0, 1}},
        {"at rest far above a floor", 3, 0, true, {}},
        {"at rest far behind a two-sided plane", -5, 0, false, {}},
        {"at rest touching a two-sided plane from behind", -0.5f, 0, false, Swept{{0, -1, 0}, {0, 0.5f, 0}, 0, 1}},
        // Through a two-sided plane from above: touching from a third to two thirds of the step.
        {"crossing a two-sided plane", 3, -6, false, Swept{kY, {0, 0, 0}, 1 / 3.0f, 2 / 3.0f}},
        {"crossing it from below", -3, 6, false, Swept{{0, -1, 0}, {0, 0, 0}, 1 / 3.0f, 2 / 3.0f}},
    };
    for (const auto& c : cases) {
        tq::Sphere a = tq::test::sphereAt({0, c.height, 0}, 1);
        tq::PlaneCollider floor = tq::test::plane(kY, 0, c.halfSpace);
        MovingItem ia(&a, {0, c.velocity, 0}), ib(&floor);
        ContactList list;
        expectSwept(c.name, tq::sweepSpherePlane(a, floor, 1, list, &ia, &ib), list, &ia, &ib, c.expected);
    }
}

// Over the ray's length the sphere touches at height 1, after (3 - 1) / 4 = 0.5. Beyond an end,
// the end point decides: 0.6 to the side, contact comes at height 0.8, as 0.6^2 + 0.8^2 = 1, so
// after (3 - 0.8) / 4 = 0.55. At speed 2.1 the sphere only gets down to 0.9, which reaches the
// line but not the end.
TEST(SweptContactsTest, SphereRays) {
    // A ray from (0, 0, 0) along x, 4 long; unit spheres coming down on it from y = 3.
    const struct {
        const char* name;
        Vector3 centre;
        Vector3 velocity;
        float length;
        std::optional<Swept> expected;
    } cases[] = {
        {"onto its middle", {2, 3, 0}, {0, -4, 0}, 4, Swept{{0, -1, 0}, {2, 0, 0}, 0.5f, 1}},
        // Beyond its end, within reach of the end point.
        {"past its end", {4.6f, 3, 0}, {0, -4, 0}, 4, Swept{{0, -1, 0}, {4, 0, 0}, 0.55f, 1}},
        {"past its origin", {-0.6f, 3, 0}, {0, -4, 0}, 4, Swept{{0, -1, 0}, {0, 0, 0}, 0.55f, 1}},
        {"far past its end", {6, 3, 0}, {0, -4, 0}, 4, {}},
        // Within reach of the line during the step, of the end point only after it.
        {"reaching its end after the step", {4.6f, 3, 0}, {0, -2.1f, 0}, 4, {}},
        {"unbounded", {40, 3, 0}, {0, -4, 0}, -1, Swept{{0, -1, 0}, {40, 0, 0}, 0.5f, 1}},
        {"at rest", {2, 0.5f, 0}, {}, 4, {}},
        {"rising away", {2, 3, 0}, {0, 4, 0}, 4, {}},
    };
    for (const auto& c : cases) {
        tq::Sphere a = tq::test::sphereAt(c.centre, 1);
        tq::Ray ray = tq::test::rayFrom({}, kX, c.length);
        MovingItem ia(&a, c.velocity), ib(&ray);
        ContactList list;
        expectSwept(c.name, tq::sweepSphereRay(a, ray, 1, list, &ia, &ib), list, &ia, &ib, c.expected);
    }
}

// The time is the fraction of the way from p0 to p1 at which the point meets a sphere of radius 1
// about the origin. A negative earlier root gives way to the later one: from 3 to 6 the roots are
// -4/3 and -2/3, so -2/3. Results may lie outside 0 to 1, and -1 stands for a miss or no motion.
TEST(SweptContactsTest, PointTimes) {
    const struct {
        const char* name;
        Vector3 p0;
        Vector3 p1;
        float time;
    } cases[] = {
        {"passing wide", {-3, 2, 0}, {3, 2, 0}, -1},
        {"both roots ahead", {-3, 0, 0}, {3, 0, 0}, 1 / 3.0f},
        {"start inside: the exit", {0, 0, 0}, {4, 0, 0}, 0.25f},
        {"behind: the later root", {3, 0, 0}, {6, 0, 0}, -2 / 3.0f},
        {"beyond the segment", {-9, 0, 0}, {-6, 0, 0}, 8 / 3.0f},
        {"not moving", {0, 0, 0}, {0, 0, 0}, -1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(tq::sweepPointTime(c.p0, c.p1, 1), c.time, 1e-5f) << c.name;
}

TEST(SweptContactsTest, RayAgainstAPlaneIsTheContactRoutine) {
    tq::Ray ray = tq::test::rayFrom({1, 3, 0}, {0, -1, 0}, -1);
    tq::PlaneCollider floor = tq::test::plane(kY, 0);
    // The ray's velocity must have no effect: the expected point (1, 0, 0) lies straight below its
    // unmoved origin.
    MovingItem ia(&ray, {5, 5, 5}), ib(&floor);
    ContactList list;
    EXPECT_EQ(tq::contactRayPlane(ray, floor, list, &ia, &ib), 1);
    EXPECT_TRUE(tq::test::isSingleContact(list, &ia, &ib, {{0, -1, 0}, {1, 0, 0}, 0}));
}

} // namespace
