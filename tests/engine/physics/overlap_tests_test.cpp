/*
 * Pins down what the overlap, ray and plane-side functions answer, above all where shapes touch,
 * have zero size or miss by little. Most tests walk a table of cases, build the shapes of each row
 * and compare integers: 0 or 1 for overlap, -1, 0 or 1 for the side of a plane, and 0, 1 or 2 for
 * a frustum's view of a box. Two tests use random boxes to hold the frustum tests against an
 * independent check or against each other. Later tests go through the static functions of
 * Collider, which choose by kind. Each test builds its own shapes, and the last one reads a shared
 * allocation counter as a difference.
 */
#include "engine/physics/overlap_tests.h"

#include "engine/physics/construct.h"
#include "engine/physics/infinite_collider.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/allocation_count.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

namespace {

using tq::Quaternion;
using tq::Vector3;
using tq::test::alignedBoxAt;
using tq::test::boxAt;
using tq::test::defaultFrustum;
using tq::test::plane;
using tq::test::rayFrom;
using tq::test::sphereAt;
using tq::test::turn;

// As a radius this must still give a plain yes. The other centre lies at 1e30, whose square
// overflows a float, so a test on squared distances ends up comparing infinity with infinity and
// has to count equality as overlap.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// An eighth of a full turn, pi / 4. Twice this is the quarter turn that swaps two extents of a
// box, while a single one points an edge of a unit box along an axis, reaching sqrt(2) instead of
// 1.
constexpr float kEighthTurn = std::numbers::pi_v<float> / 4;
const Vector3 kX{1, 0, 0};
const Vector3 kY{0, 1, 0};
// The default frustum looks along the negative of this axis, so the points in front of it have
// negative z.
const Vector3 kZ{0, 0, 1};
// Doubles as a null vector in the tables: as half-lengths it makes a box of zero size, and as a
// direction it makes a ray that goes nowhere.
const Vector3 kOrigin{0, 0, 0};
// As half-lengths this gives a box from -1 to 1 about its centre, two units wide, so two such
// boxes share a face when their centres are 2 apart.
const Vector3 kUnit{1, 1, 1};

// In the default frustum's cross-section at z = -10 the half-width and half-height.
const float kHalfWidthAt10 = 10 * std::tan(std::numbers::pi_v<float> / 6) * 1.7777778f;

// Touching counts as overlap: radii 1 and 1 with centres 2 apart give 1. The same rule makes two
// spheres of radius 0 overlap when their centres coincide, yet not when they are 0.001 apart.
TEST(OverlapTestsTest, OverlapSpheres) {
    struct Case {
        const char* name;
        Vector3 a;
        float ra;
        Vector3 b;
        float rb;
        int expected;
    } cases[] = {
        {"apart", kOrigin, 1, {3, 0, 0}, 1, 0},
        {"touching", kOrigin, 1, {0, 2, 0}, 1, 1},
        {"overlapping", kOrigin, 1, {1.5f, 0, 0}, 1, 1},
        {"contained", kOrigin, 5, {1, 1, 1}, 1, 1},
        {"coincident centres", {2, 2, 2}, 1, {2, 2, 2}, 1, 1},
        {"two points together", kOrigin, 0, kOrigin, 0, 1},
        {"two points apart", kOrigin, 0, {0, 0, 1e-3f}, 0, 0},
        {"infinite sphere", kOrigin, kInfinity, {1e30f, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::Sphere a = sphereAt(c.a, c.ra);
        tq::Sphere b = sphereAt(c.b, c.rb);
        // Both orders are checked because the answer must not depend on which sphere comes first;
        // a lopsided treatment of the radii would show in the contained case, with radii 5 and 1.
        EXPECT_EQ(tq::overlapSpheres(a, b), c.expected);
        EXPECT_EQ(tq::overlapSpheres(b, a), c.expected);
    }
}

TEST(OverlapTestsTest, OverlapAlignedBoxes) {
    // A quarter about z swaps the x and y extents, so half-lengths {1, 2, 3} reach 2 along x. A
    // unit box at 2.9 starts at 1.9 and overlaps; at 3.1 it starts at 2.1 and does not. The 0.1
    // margins keep the rounding of the turn from deciding the result.
    const Quaternion quarterZ = turn(2 * kEighthTurn, kZ);
    struct Case {
        const char* name;
        Vector3 a;
        Vector3 ha;
        Quaternion turnA;
        Vector3 b;
        Vector3 hb;
        int expected;
    } cases[] = {
        {"sharing a face", kOrigin, kUnit, {}, {2, 0, 0}, kUnit, 1},
        {"sharing an edge", kOrigin, kUnit, {}, {2, 2, 0}, kUnit, 1},
        {"gap on x", kOrigin, kUnit, {}, {2.01f, 0, 0}, kUnit, 0},
        {"gap on z only", kOrigin, kUnit, {}, {0.5f, 0.5f, -2.5f}, kUnit, 0},
        {"contained", kOrigin, {3, 3, 3}, {}, {1, 1, 1}, kUnit, 1},
        {"zero size inside", kOrigin, kUnit, {}, {0.5f, 0, 0}, kOrigin, 1},
        {"zero size on a face", kOrigin, kUnit, {}, {1, 0, 0}, kOrigin, 1},
        {"zero size outside", kOrigin, kUnit, {}, {1.01f, 0, 0}, kOrigin, 0},
        {"coincident zero sizes", {4, 4, 4}, kOrigin, {}, {4, 4, 4}, kOrigin, 1},
        {"turned box reaches", kOrigin, {1, 2, 3}, quarterZ, {2.9f, 0, 0}, kUnit, 1},
        {"turned box falls short", kOrigin, {1, 2, 3}, quarterZ, {3.1f, 0, 0}, kUnit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::AlignedBox a = alignedBoxAt(c.a, c.ha, c.turnA);
        // The second box keeps the default rotation, so the turned rows test the extents of the
        // first box alone.
        tq::AlignedBox b = alignedBoxAt(c.b, c.hb);
        EXPECT_EQ(tq::overlapAlignedBoxes(a, b), c.expected);
        EXPECT_EQ(tq::overlapAlignedBoxes(b, a), c.expected);
    }
}

TEST(OverlapTestsTest, OverlapBoxes) {
    // A unit box turned an eighth reaches sqrt(2), about 1.414, along x. At 2.3 its corner comes
    // to 0.886, inside the other box's face at 1; at 2.5 it stops at 1.086 and falls short.
    const Quaternion eighthZ = turn(kEighthTurn, kZ);
    // Paired with the turn about z, this sets an upright edge of one box against an edge along y
    // of the other. Each reaches 1.414 along x, 2.828 together, so centres 2.7 apart meet and
    // centres 3.0 apart do not.
    const Quaternion eighthY = turn(kEighthTurn, kY);
    struct Case {
        const char* name;
        Vector3 a;
        Vector3 ha;
        Quaternion turnA;
        Vector3 b;
        Vector3 hb;
        Quaternion turnB;
        int expected;
    } cases[] = {
        {"sharing a face", kOrigin, kUnit, {}, {2, 0, 0}, kUnit, {}, 1},
        {"gap", kOrigin, kUnit, {}, {2.01f, 0, 0}, kUnit, {}, 0},
        {"turned corner reaches in", kOrigin, kUnit, {}, {2.3f, 0, 0}, kUnit, eighthZ, 1},
        {"turned corner falls short", kOrigin, kUnit, {}, {2.5f, 0, 0}, kUnit, eighthZ, 0},
        // Only the cross product of the two edges (z and y) separates these.
        {"crossed edges apart", kOrigin, kUnit, eighthZ, {3.0f, 0, 0}, kUnit, eighthY, 0},
        {"crossed edges meeting", kOrigin, kUnit, eighthZ, {2.7f, 0, 0}, kUnit, eighthY, 1},
        {"contained", kOrigin, {4, 4, 4}, eighthY, {1, 0, 0}, kUnit, eighthZ, 1},
        {"zero size inside", kOrigin, kUnit, eighthZ, {0.5f, 0.5f, 0}, kOrigin, {}, 1},
        {"zero size outside", kOrigin, kUnit, eighthZ, {1.2f, 1.2f, 0}, kOrigin, {}, 0},
        {"coincident centres", {1, 1, 1}, kUnit, eighthZ, {1, 1, 1}, kUnit, eighthY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::Box a = boxAt(c.a, c.ha, c.turnA);
        tq::Box b = boxAt(c.b, c.hb, c.turnB);
        // Swapping the boxes also swaps whose face axes are tried first and flips the cross
        // products of the edges, none of which may change the answer.
        EXPECT_EQ(tq::overlapBoxes(a, b), c.expected);
        EXPECT_EQ(tq::overlapBoxes(b, a), c.expected);
    }
}

TEST(OverlapTestsTest, OverlapBoxesReadsAnAlignedBoxAlongTheWorldAxes) {
    // Turned a quarter about z, the aligned box spans x in [-2, 2] whatever its rotation says.
    tq::AlignedBox aligned = alignedBoxAt(kOrigin, {1, 2, 3}, turn(2 * kEighthTurn, kZ));
    // This box starts at x = 1.9, inside the aligned box's reach of 2. Were the quarter turn
    // applied again to extents that already include it, the reach along x would drop to 1 and the
    // overlap would be lost.
    tq::Box near = boxAt({2.9f, 0, 0}, kUnit);
    // Starts at x = 3.1 - 1 = 2.1, just past the aligned box.
    tq::Box far = boxAt({3.1f, 0, 0}, kUnit);
    EXPECT_EQ(tq::overlapBoxes(aligned, near), 1);
    EXPECT_EQ(tq::overlapBoxes(aligned, far), 0);
}

TEST(OverlapTestsTest, OverlapSphereBox) {
    // In the frame of the turned box, a centre at x = 2.0 lies 1.414 out along both x and y. Less
    // the radius 0.5 that is 0.914, within the half-length 1 on each axis, so the answer is 1
    // although the sphere stops at x = 1.5, short of the corner at 1.414. At 2.2 the figures are
    // 1.556 and 1.056, and the answer is 0.
    const Quaternion eighthZ = turn(kEighthTurn, kZ);
    struct Case {
        const char* name;
        Vector3 centre;
        float radius;
        Quaternion boxTurn;
        int expected;
    } cases[] = {
        {"touching a face", {2, 0, 0}, 1, {}, 1},
        {"clear of a face", {2.01f, 0, 0}, 1, {}, 0},
        {"inside", {0.2f, 0.1f, 0}, 0.1f, {}, 1},
        {"holding the box", kOrigin, 10, {}, 1},
        {"coincident centres", kOrigin, 0.5f, eighthZ, 1},
        {"reaching a turned corner", {1.9f, 0, 0}, 0.5f, eighthZ, 1},
        // The slab test reports a sphere that reaches the slabs' crossing beyond the corner.
        {"beyond a turned corner, within the slabs", {2.0f, 0, 0}, 0.5f, eighthZ, 1},
        {"clear of a turned corner", {2.2f, 0, 0}, 0.5f, eighthZ, 0},
        {"point inside", {0.5f, 0.5f, 0.5f}, 0, {}, 1},
        {"point on a face", {1, 0, 0}, 0, {}, 1},
        {"point outside", {1.01f, 0, 0}, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::Sphere sphere = sphereAt(c.centre, c.radius);
        tq::Box box = boxAt(kOrigin, kUnit, c.boxTurn);
        EXPECT_EQ(tq::overlapSphereBox(sphere, box), c.expected);
        tq::AlignedBox aligned = alignedBoxAt(kOrigin, kUnit);
        // The aligned box is built without a turn, so the expected value holds for it just in the
        // rows whose box is not turned either.
        if (c.boxTurn == Quaternion{}) {
            EXPECT_EQ(tq::overlapSphereAlignedBox(sphere, aligned), c.expected);
        }
    }
}

TEST(OverlapTestsTest, OverlapSphereAlignedBoxUsesTheWorldExtents) {
    // The quarter turn makes this box span x from 8 to 12 and y from -1 to 1.
    tq::AlignedBox box = alignedBoxAt({10, 0, 0}, {1, 2, 3}, turn(2 * kEighthTurn, kZ));
    // Touches the face at x = 12 exactly. With the unturned half-length of 1 the box would end at
    // x = 11 and be missed.
    tq::Sphere reaching = sphereAt({12.5f, 0, 0}, 0.5f);
    // The lowest point is y = 1.1, above the turned box's top at 1 but below the unturned 2, so
    // mistaking the extents would report an overlap here.
    tq::Sphere clear = sphereAt({10, 1.6f, 0}, 0.5f);
    tq::Sphere far = sphereAt({30, 0, 0}, 0.5f);
    EXPECT_EQ(tq::overlapSphereAlignedBox(reaching, box), 1);
    EXPECT_EQ(tq::overlapSphereAlignedBox(clear, box), 0);
    EXPECT_EQ(tq::overlapSphereAlignedBox(far, box), 0);
}

// Offsets from the right plane are measured along x, while a sphere is judged by its distance
// square to the plane. The plane leans about 45.7 degrees from the view axis, which scales an
// offset by about 0.70: 0.74 becomes 0.52, within the radius 1, and 1.74 becomes 1.21, clear of
// it. The apex itself counts as outside because the frustum starts at its near plane.
TEST(OverlapTestsTest, OverlapFrustumSphere) {
    struct Case {
        const char* name;
        Vector3 centre;
        float radius;
        int expected;
    } cases[] = {
        {"inside", {0, 0, -50}, 1, 1},
        {"behind the apex", {0, 0, 10}, 1, 0},
        {"touching the far plane", {0, 0, -100.5f}, 0.5f, 1},
        {"beyond the far plane", {0, 0, -101}, 0.5f, 0},
        {"crossing the right plane", {kHalfWidthAt10 + 0.74f, 0, -10}, 1, 1},
        {"clear of the right plane", {kHalfWidthAt10 + 1.74f, 0, -10}, 1, 0},
        {"holding the frustum", kOrigin, 500, 1},
        {"point inside", {0, 0, -1}, 0, 1},
        {"point at the apex", kOrigin, 0, 0},
    };
    tq::Frustum frustum = defaultFrustum();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::Sphere sphere = sphereAt(c.centre, c.radius);
        EXPECT_EQ(tq::overlapFrustumSphere(frustum, sphere), c.expected);
    }
}

TEST(OverlapTestsTest, FrustumAgainstBoxes) {
    struct Case {
        const char* name;
        Vector3 centre;
        Vector3 half;
        int overlap;
        // 0 means outside, 1 crossing and 2 wholly inside. A box that holds the whole frustum is
        // 1, since it reaches beyond the planes, and so is one that touches the far plane from
        // outside.
        int classified;
    } cases[] = {
        {"inside", {0, 0, -50}, kUnit, 1, 2},
        {"behind the apex", {0, 0, 5}, kUnit, 0, 0},
        {"around the apex", {0, 0, 0.5f}, kUnit, 1, 1},
        {"crossing the right plane", {kHalfWidthAt10, 0, -10}, kUnit, 1, 1},
        {"beside the right plane", {kHalfWidthAt10 + 3, 0, -10}, kUnit, 0, 0},
        {"touching the far plane", {0, 0, -101}, kUnit, 1, 1},
        {"beyond the far plane", {0, 0, -101.5f}, kUnit, 0, 0},
        {"holding the frustum", kOrigin, {1000, 1000, 1000}, 1, 1},
        {"zero size inside", {0, 0, -20}, kOrigin, 1, 2},
        {"zero size outside", {0, 0, 20}, kOrigin, 0, 0},
    };
    tq::Frustum frustum = defaultFrustum();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same unturned box is built in both forms, so one expected overlap serves the aligned
        // and the oriented test alike.
        tq::AlignedBox aligned = alignedBoxAt(c.centre, c.half);
        tq::Box box = boxAt(c.centre, c.half);
        EXPECT_EQ(tq::overlapFrustumAlignedBox(frustum, aligned), c.overlap);
        EXPECT_EQ(tq::overlapFrustumBox(frustum, box), c.overlap);
        EXPECT_EQ(frustum.classifyAlignedBox(aligned), c.classified);
    }
}

// Every box that holds a point of the frustum, or whose corner lies in the frustum, overlaps
// it; the separating axes must never reject one.
TEST(OverlapTestsTest, OverlapFrustumBoxMissesNoTouchingBox) {
    tq::Frustum frustum;
    frustum.setPerspective(1.2f, 1.5f, 1, 40);
    // Moved and turned about a tilted axis, so the view direction follows no world axis and a
    // mix-up between world and local frames cannot hide.
    frustum.setTransform(tq::test::placement({3, 1, -2}, turn(0.6f, {0.3f, 1, 0.2f})));
    // The fixed seed repeats the same boxes on each run with a given build. The distributions and
    // the order in which function arguments are evaluated are left to the implementation, so "box
    // 17" may be another box under another compiler.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-45, 45);
    std::uniform_real_distribution<float> size(0.1f, 6);
    std::uniform_real_distribution<float> angle(0, 6.3f);
    // A point is inside when its signed distance to each plane is zero or more, so the normals
    // point into the frustum and a point on a plane counts as inside.
    const auto inside = [&](const Vector3& p) {
        for (const tq::Frustum::WorldPlane& plane : frustum.planes)
            if (dot(plane.normal, p) + plane.distance < 0)
                return false;
        return true;
    };
    int touching = 0;
    for (int i = 0; i < 3000; ++i) {
        tq::Box box = boxAt({spread(random), spread(random), spread(random)}, {size(random), size(random), size(random)},
                            turn(angle(random), {spread(random), spread(random), 1}));
        // A sufficient sign of contact, not a necessary one: boxes that cross the frustum with
        // just their edges or faces leave this false. The test therefore catches missed overlaps
        // but says nothing of false ones.
        bool meets = false;
        for (const Vector3& corner : box.corners)
            meets = meets || inside(corner);
        for (const Vector3& corner : frustum.worldCorners) {
            // The fourth component of 1 makes the matrix apply its translation too. In the box's
            // own frame, holding the corner comes down to comparing each coordinate with a
            // half-length.
            tq::Vector4 p{corner.x, corner.y, corner.z, 1};
            box.worldToBox.transformInPlace(p);
            meets = meets || (std::fabs(p.x) <= box.halfLengths.x && std::fabs(p.y) <= box.halfLengths.y &&
                              std::fabs(p.z) <= box.halfLengths.z);
        }
        if (!meets)
            continue;
        ++touching;
        EXPECT_EQ(tq::overlapFrustumBox(frustum, box), 1) << "box " << i;
    }
    // Without this the loop could pass by finding no box that meets the frustum and so checking
    // nothing.
    EXPECT_GT(touching, 100);
}

// The aligned-box test answers clear cases by the planes and the rest by the separating axes:
// on random boxes around a turned frustum, near its faces and edges most of all, it must say
// what the separating axes say, and the plane classification must never contradict them.
TEST(OverlapTestsTest, FrustumAlignedBoxShortcutsAgreeWithTheSeparatingAxes) {
    tq::Frustum frustum;
    frustum.setPerspective(1.2f, 1.5f, 1, 40);
    frustum.setTransform(tq::test::placement({3, 1, -2}, turn(0.6f, {0.3f, 1, 0.2f})));
    std::mt19937 random(9);
    std::uniform_real_distribution<float> spread(-45, 45);
    // Sizes go down to 0.01, so some boxes are nearly points, for which the planes settle more
    // cases alone than they do for large boxes.
    std::uniform_real_distribution<float> size(0.01f, 8);
    int inside = 0;
    int across = 0;
    int outside = 0;
    for (int i = 0; i < 5000; ++i) {
        tq::AlignedBox box = alignedBoxAt({spread(random), spread(random), spread(random)},
                                          {size(random), size(random), size(random)});
        // The aligned box is passed as a plain box here, which takes it through the separating
        // axes and gives the reference answer for the two checks below.
        const int axes = tq::overlapFrustumBox(frustum, box);
        EXPECT_EQ(tq::overlapFrustumAlignedBox(frustum, box), axes) << "box " << i;
        // Just the two definite classes can be held against the axes. A box classed 1 crosses some
        // plane yet may still miss the frustum near an edge, where it lies outside of two planes'
        // meeting without being wholly behind either, so either answer is allowed.
        const int classified = frustum.classifyAlignedBox(box);
        if (classified == 0)
            EXPECT_EQ(axes, 0) << "box " << i;
        if (classified == 2)
            EXPECT_EQ(axes, 1) << "box " << i;
        (classified == 2 ? inside : classified == 1 ? across : outside)++;
    }
    // The three counts prove that each class came up often enough for the comparisons above to
    // mean something.
    EXPECT_GT(inside, 100);
    EXPECT_GT(across, 100);
    EXPECT_GT(outside, 100);
}

// A length of -1 makes the ray unbounded. From z = 5 a length of 5 ends at the apex, still short
// of the near plane, while 5.1 ends at z = -0.1, inside. A ray of zero length, or without
// direction, is judged by its origin alone.
TEST(OverlapTestsTest, OverlapFrustumRay) {
    struct Case {
        const char* name;
        Vector3 origin;
        Vector3 direction;
        float length;
        int expected;
    } cases[] = {
        {"starting inside", {0, 0, -50}, kX, 0.5f, 1},
        {"zero length inside", {0, 0, -50}, kX, 0, 1},
        {"entering through the near plane", {0, 0, 5}, -kZ, -1, 1},
        {"entering just within its length", {0, 0, 5}, -kZ, 5.1f, 1},
        {"stopping short", {0, 0, 5}, -kZ, 5, 0},
        {"pointing away", {0, 0, 5}, kZ, -1, 0},
        {"passing beside", {kHalfWidthAt10 + 1, -50, -10}, kY, -1, 0},
        {"entering through a side", {50, 0, -50}, -kX, -1, 1},
        {"zero length outside", {0, 0, 5}, -kZ, 0, 0},
        {"no direction outside", {0, 0, 5}, kOrigin, -1, 0},
    };
    tq::Frustum frustum = defaultFrustum();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::Ray ray = rayFrom(c.origin, c.direction, c.length);
        EXPECT_EQ(tq::overlapFrustumRay(frustum, ray), c.expected);
    }
}

// The sphere counts as a surface, not a solid: a ray from its centre with radius 2 misses at
// length 0.5 and hits at length 3, since the exit lies at 2. Without a direction the ray is a
// point, and the answer is whether that point lies inside.
TEST(OverlapTestsTest, IntersectRaySphere) {
    struct Case {
        const char* name;
        Vector3 centre;
        float radius;
        Vector3 origin;
        Vector3 direction;
        float length;
        int expected;
    } cases[] = {
        {"entry within the length", {2.5f, 0, 0}, 1, kOrigin, kX, 2, 1},
        {"entry beyond the length", {3.5f, 0, 0}, 1, kOrigin, kX, 2, 0},
        {"unbounded", {3.5f, 0, 0}, 1, kOrigin, kX, -1, 1},
        {"entry at the end", {3, 0, 0}, 1, kOrigin, kX, 2, 1},
        {"grazing", {3, 1, 0}, 1, kOrigin, kX, -1, 1},
        {"passing by", {3, 1.01f, 0}, 1, kOrigin, kX, -1, 0},
        {"sphere behind", {-3, 0, 0}, 1, kOrigin, kX, -1, 0},
        // From inside, the surface point ahead is the exit.
        {"inside, exit beyond the length", kOrigin, 2, kOrigin, kX, 0.5f, 0},
        {"inside, exit within the length", kOrigin, 2, kOrigin, kX, 3, 1},
        {"inside, unbounded", kOrigin, 2, kOrigin, kX, -1, 1},
        {"zero length on the surface", {1, 0, 0}, 1, kOrigin, kX, 0, 1},
        {"no direction inside", kOrigin, 1, {0.5f, 0, 0}, kOrigin, -1, 1},
        {"no direction outside", kOrigin, 1, {1.5f, 0, 0}, kOrigin, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::Sphere sphere = sphereAt(c.centre, c.radius);
        // For the sphere at x = 2.5 with radius 1 the entry lies at 1.5, within the length 2;
        // moved to 3.5 the entry is 2.5 and too far. An entry exactly at the end, as for 3, still
        // counts.
        tq::Ray ray = rayFrom(c.origin, c.direction, c.length);
        EXPECT_EQ(tq::intersectRaySphere(sphere, ray), c.expected);
    }
}

// Both sides of the plane can be hit. The origin on the plane is the delicate case: a ray that
// leaves it at an angle does not hit, whereas one that runs along it, or has no direction, does,
// because with no movement towards the plane the distance of the origin decides.
TEST(OverlapTestsTest, IntersectRayPlane) {
    struct Case {
        const char* name;
        Vector3 origin;
        Vector3 direction;
        float length;
        int expected;
    } cases[] = {
        {"crossing", {0, 1, 0}, -kY, -1, 1},
        {"reaching it at its end", {0, 1, 0}, -kY, 1, 1},
        {"stopping short", {0, 1, 0}, -kY, 0.5f, 0},
        {"from behind", {0, -1, 0}, kY, 2, 1},
        {"pointing away", {0, 1, 0}, kY, -1, 0},
        {"from the plane across it", kOrigin, kY, -1, 0},
        {"lying in the plane", {3, 0, 0}, kX, -1, 1},
        {"parallel above it", {0, 1, 0}, kX, -1, 0},
        {"parallel below it", {0, -1, 0}, kZ, -1, 0},
        {"no direction on the plane", kOrigin, kOrigin, -1, 1},
        {"no direction off the plane", {0, 1, 0}, kOrigin, -1, 0},
    };
    tq::PlaneCollider ground = plane(kY, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::Ray ray = rayFrom(c.origin, c.direction, c.length);
        EXPECT_EQ(tq::intersectRayPlane(ray, ground), c.expected);
    }
}

// Unlike the sphere, a box counts as a solid here: a ray that starts inside hits even when its
// length of 0.1 ends before any face. From x = -5 the near face lies 4 away, so length 4 hits and
// 3.9 does not.
TEST(OverlapTestsTest, IntersectRayBoxes) {
    struct Case {
        const char* name;
        Vector3 origin;
        Vector3 direction;
        float length;
        int expected;
    } cases[] = {
        {"unbounded", {-5, 0, 0}, kX, -1, 1},
        {"reaching it at its end", {-5, 0, 0}, kX, 4, 1},
        {"stopping short", {-5, 0, 0}, kX, 3.9f, 0},
        {"pointing away", {-5, 0, 0}, -kX, -1, 0},
        {"passing by", {-5, 1.01f, 0}, kX, -1, 0},
        {"running just within a face", {-5, 0.99f, 0}, kX, -1, 1},
        {"starting inside, short", {0.5f, 0, 0}, kX, 0.1f, 1},
        {"zero length inside", {0.5f, 0.5f, 0.5f}, kZ, 0, 1},
        {"zero length outside", {-1.5f, 0, 0}, kX, 0, 0},
        {"no direction inside", {0.5f, 0, 0}, kOrigin, -1, 1},
        {"no direction outside", {1.5f, 0, 0}, kOrigin, -1, 0},
        {"diagonal", {-3, -3, -3}, kUnit, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::Ray ray = rayFrom(c.origin, c.direction, c.length);
        tq::AlignedBox aligned = alignedBoxAt(kOrigin, kUnit);
        // Unturned, so the test in the box's own frame has to give the same answers as the one
        // along the world axes, down to the zero directions.
        tq::Box box = boxAt(kOrigin, kUnit);
        EXPECT_EQ(tq::intersectRayAlignedBox(ray, aligned), c.expected);
        EXPECT_EQ(tq::intersectRayBox(ray, box), c.expected);
    }
}

TEST(OverlapTestsTest, IntersectRayBoxInTheBoxFrame) {
    // Turned an eighth about z, the box's corner reaches x = -sqrt(2).
    tq::Box box = boxAt(kOrigin, kUnit, turn(kEighthTurn, kZ));
    // The corner lies 5 - 1.414 = 3.586 from the origin of the ray, between the two lengths used
    // here. Against the unturned face at x = -1, 4 away, both rays would fall short.
    tq::Ray shortRay = rayFrom({-5, 0, 0}, kX, 3.5f);
    tq::Ray longRay = rayFrom({-5, 0, 0}, kX, 3.6f);
    EXPECT_EQ(tq::intersectRayBox(shortRay, box), 0);
    EXPECT_EQ(tq::intersectRayBox(longRay, box), 1);
    // The value is a distance along the ray, not a position. It is compared with a tolerance
    // because turning the ray into the box's frame rounds.
    EXPECT_NEAR(tq::crossBox(longRay, box).firstSurfacePoint(), 5 - std::sqrt(2.0f), 1e-5f);
}

TEST(OverlapTestsTest, RayStartingInsideABoxFirstMeetsItsSurfaceAtTheExit) {
    tq::AlignedBox aligned = alignedBoxAt(kOrigin, kUnit);
    tq::Box box = boxAt(kOrigin, kUnit, turn(kEighthTurn, kZ));
    tq::Ray inside = rayFrom({0.5f, 0, 0}, kX, -1);
    tq::Ray outside = rayFrom({-5, 0, 0}, kX, -1);
    // The line enters this box 1.5 behind the origin of the ray, which is no point of the ray, so
    // the distance returned is that to the exit: from 0.5 to the face at 1.
    EXPECT_FLOAT_EQ(tq::crossAlignedBox(inside, aligned).firstSurfacePoint(), 0.5f);
    EXPECT_FLOAT_EQ(tq::crossAlignedBox(outside, aligned).firstSurfacePoint(), 4.0f);
    // Turned an eighth, the box ends at its corner x = 1.414, which leaves 0.914 ahead of the ray.
    EXPECT_NEAR(tq::crossBox(inside, box).firstSurfacePoint(), std::sqrt(2.0f) - 0.5f, 1e-5f);
}

// A plain plane answers 1 in front, -1 behind and 0 when reached. A half-space is solid behind its
// plane, so lying behind gives 0 as well. Touching differs too: at height 1 with radius 1 the
// plain plane gives 0 and the half-space 1, yet a sphere of radius 0 on a half-space gives 0.
TEST(OverlapTestsTest, ClassifySpherePlane) {
    struct Case {
        const char* name;
        float height;
        float radius;
        bool halfSpace;
        int expected;
    } cases[] = {
        {"touching in front", 1, 1, false, 0},
        {"in front", 1.5f, 1, false, 1},
        {"behind", -1.5f, 1, false, -1},
        {"straddling", 0.5f, 1, false, 0},
        {"behind a half-space", -1.5f, 1, true, 0},
        {"in front of a half-space", 1.5f, 1, true, 1},
        {"touching a half-space", 1, 1, true, 1},
        {"point on the plane", 0, 0, false, 0},
        {"point in front", 0.1f, 0, false, 1},
        {"point on a half-space", 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Height alone matters, as the normal is y; the x and z offsets are there to show that
        // they do not count.
        tq::Sphere sphere = sphereAt({3, c.height, -2}, c.radius);
        tq::PlaneCollider ground = plane(kY, 0, c.halfSpace);
        EXPECT_EQ(tq::classifySpherePlane(sphere, ground), c.expected);
    }
}

TEST(OverlapTestsTest, ClassifyBoxPlanes) {
    struct Case {
        const char* name;
        float height;
        Vector3 half;
        Quaternion turn;
        bool halfSpace;
        int aligned;
        int oriented;
    } cases[] = {
        // The aligned box takes touching by its side, the oriented box as straddling.
        {"touching from the front", 1, kUnit, {}, false, 1, 0},
        {"touching from behind", -1, kUnit, {}, false, -1, 0},
        {"touching a half-space from behind", -1, kUnit, {}, true, 0, 0},
        {"straddling", 0.5f, kUnit, {}, false, 0, 0},
        {"in front", 5, kUnit, {}, false, 1, 1},
        {"behind", -5, kUnit, {}, false, -1, -1},
        {"behind a half-space", -5, kUnit, {}, true, 0, 0},
        {"in front of a half-space", 5, kUnit, {}, true, 1, 1},
        {"turned, clear", 1.5f, kUnit, turn(kEighthTurn, kZ), false, 1, 1},
        {"turned, straddling", 1.3f, kUnit, turn(kEighthTurn, kZ), false, 0, 0},
        {"zero size in front", 0.5f, kOrigin, {}, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tq::PlaneCollider ground = plane(kY, 0, c.halfSpace);
        // Given the same turn as the oriented box, the aligned one reaches 1.414 along y in world
        // space. Both are therefore clear of the plane at height 1.5 and straddle it at 1.3.
        tq::AlignedBox aligned = alignedBoxAt({2, c.height, 2}, c.half, c.turn);
        tq::Box box = boxAt({2, c.height, 2}, c.half, c.turn);
        EXPECT_EQ(tq::classifyAlignedBoxPlane(aligned, ground), c.aligned);
        EXPECT_EQ(tq::classifyBoxPlane(box, ground), c.oriented);
    }
}

// At the far plane the frustum is about 102.6 wide to each side. Planes at x = 110 or -110 miss it
// by some 7 units, too close for a rough bound to settle, while those at 200 are far off. For a
// half-space, 0 also covers a frustum wholly within the solid.
TEST(OverlapTestsTest, ClassifyFrustumPlane) {
    struct Case {
        const char* name;
        Vector3 normal;
        float distance;
        bool halfSpace;
        int expected;
    } cases[] = {
        {"behind the apex's plane", kZ, -10, false, -1},
        {"cut by the plane", kZ, 50, false, 0},
        {"past the far side, beyond the sphere", kX, -200, false, -1},
        {"past the far side, within the sphere", kX, -110, false, -1},
        {"ahead of the side, within the sphere", kX, 110, false, 1},
        {"cut lengthwise", kX, 0, false, 0},
        {"half-space holding it", kX, -110, true, 0},
        {"half-space behind it, within the sphere", kX, 110, true, 1},
        {"half-space behind it, beyond the sphere", kX, 200, true, 1},
        {"half-space cutting it", kZ, 50, true, 0},
    };
    tq::Frustum frustum = defaultFrustum();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A point p is on the plane when dot(normal, p) + distance is 0, so the distance has the
        // opposite sign of the position: kX with -110 is the plane x = 110, and the frustum lies
        // behind it.
        tq::PlaneCollider p = plane(c.normal, c.distance, c.halfSpace);
        EXPECT_EQ(tq::classifyFrustumPlane(frustum, p), c.expected);
    }
}

// A collider of a kind that no test knows.
class MeshLike : public tq::Collider {
public:
    MeshLike() : tq::Collider(tq::kMeshKind) {}
    uint32_t kind() const override { return tq::kMeshKind; }
    // An infinite bound cannot be rejected for being too far away, so the 0 expected for this kind
    // has to come from the choice by kind and not from an early test on bounding spheres.
    tq::Sphere& boundingSphere() override { return tq::infiniteBoundingSphere(); }
};

TEST(OverlapTestsTest, OverlapsAlignedBoxDispatchesOnTheKind) {
    // Spans y from 4 to 6; the shapes below are placed against these two heights.
    tq::AlignedBox query = alignedBoxAt({0, 5, 0}, kUnit);
    tq::InfiniteCollider infinite;
    MeshLike mesh;
    tq::AlignedBox alignedNear = alignedBoxAt({0, 6.5f, 0}, kUnit);
    tq::Box boxFar = boxAt({0, 8, 0}, kUnit);
    // Its top is at y = 4, just touching the query.
    tq::Sphere sphereNear = sphereAt({0, 3, 0}, 1);
    // Starts at y = 10 and ends at y = 6, exactly on the query's top, which still counts.
    tq::Ray rayDown = rayFrom({0, 10, 0}, -kY, 4);
    tq::Frustum frustum = defaultFrustum();
    tq::PlaneCollider straddling = plane(kY, -5);
    tq::PlaneCollider touching = plane(kY, -4);
    tq::PlaneCollider below = plane(kY, 0);
    tq::PlaneCollider above = plane(kY, -10);
    tq::PlaneCollider belowHalfSpace = plane(kY, 0, true);
    tq::PlaneCollider aboveHalfSpace = plane(kY, -10, true);
    tq::Construct construct;
    construct.addMember(std::make_unique<tq::Sphere>(1));
    // Moving the construct has to carry its member along: a sphere left around the origin would
    // stop at y = 1, well below the query.
    construct.setTransform(tq::test::placement({0, 5, 0}));
    struct Case {
        const char* name;
        tq::Collider* collider;
        int expected;
    } cases[] = {
        {"infinite", &infinite, 1},
        {"aligned box", &alignedNear, 1},
        {"box", &boxFar, 0},
        {"sphere", &sphereNear, 1},
        {"ray", &rayDown, 1},
        {"frustum", &frustum, 0},
        {"construct", &construct, 1},
        // A plane reaches the boxes it cuts or touches; a half-space also those in its solid.
        {"plane straddled", &straddling, 1},
        {"plane touched", &touching, 1},
        {"plane below", &below, 0},
        {"plane above", &above, 0},
        {"half-space below", &belowHalfSpace, 0},
        {"half-space above", &aboveHalfSpace, 1},
        {"other kinds", &mesh, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tq::Collider::overlapsAlignedBox(*c.collider, query), c.expected);
    }
}

TEST(OverlapTestsTest, EveryCullingShapeDispatchesOnTheElementKind) {
    // Four shapes around (0, 5, 0): a sphere and a box reaching y 4 to 6, a frustum looking
    // down -z from (0, 5, 10), and a ray along that axis through the whole scene.
    tq::Sphere sphere = sphereAt({0, 5, 0}, 1);
    // Has the same reach as the sphere along the axes, which is why their two columns agree
    // throughout the table.
    tq::Box box = boxAt({0, 5, 0}, kUnit);
    tq::Frustum frustum = defaultFrustum();
    frustum.setTransform(tq::test::placement({0, 5, 10}));
    // Runs along y = 5 from z = 10 to z = -10, so it passes through the centres of the sphere and
    // the box.
    tq::Ray ray = rayFrom({0, 5, 10}, -kZ, 20);

    tq::InfiniteCollider infinite;
    MeshLike mesh;
    // Spans y from 5.9 to 6.9: it dips 0.1 into the sphere and the box, but stays above the ray at
    // y = 5.
    tq::AlignedBox alignedAbove = alignedBoxAt({0, 6.4f, 0}, {0.5f, 0.5f, 0.5f});
    tq::Box boxAside = boxAt({50, 5, 0}, {0.5f, 0.5f, 0.5f});
    tq::Sphere sphereBelow = sphereAt({0, 3.5f, 0}, 1);
    // Ends at y = 5.5, within the sphere and the box, whose tops are at 6.
    tq::Ray rayDown = rayFrom({0, 10, 0}, -kY, 4.5f);
    // The ray gets into this one near its end: the frustum's half-height is tan(30 degrees) times
    // the depth and reaches 5 at z = -8.66, before the ray stops at -10. The sphere and the box
    // sit beside the apex, where the frustum is still narrow, and are missed.
    tq::Frustum frustumAtOrigin = defaultFrustum();
    tq::Construct construct;
    construct.addMember(std::make_unique<tq::Sphere>(1));
    construct.setTransform(tq::test::placement({0, 5, 0}));
    tq::PlaneCollider through = plane(kY, -5);
    tq::PlaneCollider below = plane(kY, 0);
    tq::PlaneCollider above = plane(kY, -10);
    tq::PlaneCollider aboveHalfSpace = plane(kY, -10, true);
    struct Case {
        const char* name;
        tq::Collider* collider;
        // One expected answer per culling shape, in the order of the four checks below.
        int sphere, box, frustum, ray;
    } cases[] = {
        {"infinite", &infinite, 1, 1, 1, 1},
        {"aligned box", &alignedAbove, 1, 1, 1, 0},
        {"box", &boxAside, 0, 0, 0, 0},
        {"sphere", &sphereBelow, 1, 1, 1, 0},
        // A ray never reaches a ray.
        {"ray", &rayDown, 1, 1, 1, 0},
        // The larger of two frustums is tested against the smaller's bounding sphere.
        {"frustum", &frustumAtOrigin, 0, 0, 1, 1},
        {"construct", &construct, 1, 1, 1, 1},
        // A plane reaches what it cuts: the frustum crosses all three, the ray lies in the
        // first and runs parallel to the others. Under a half-space everything is in its solid.
        {"plane through", &through, 1, 1, 1, 1},
        {"plane below", &below, 0, 0, 1, 0},
        {"plane above", &above, 0, 0, 1, 0},
        {"half-space above", &aboveHalfSpace, 1, 1, 1, 1},
        {"other kinds", &mesh, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The collider from the table is the element whose kind is dispatched on; the second
        // argument is the culling shape, whose type is fixed by the function called.
        EXPECT_EQ(tq::Collider::overlapsSphere(*c.collider, sphere), c.sphere);
        EXPECT_EQ(tq::Collider::overlapsBox(*c.collider, box), c.box);
        EXPECT_EQ(tq::Collider::overlapsFrustum(*c.collider, frustum), c.frustum);
        EXPECT_EQ(tq::Collider::overlapsRay(*c.collider, ray), c.ray);
    }
}

// The result 0 has several meanings here: a shape across the plane, a ray that does not reach it,
// another plane, or a kind with no test of its own. Callers cannot read it as "straddles" without
// knowing the kind.
TEST(OverlapTestsTest, ClassifyPlaneDispatchesOnTheKind) {
    tq::PlaneCollider ground = plane(kY, 0);
    tq::InfiniteCollider infinite;
    MeshLike mesh;
    tq::PlaneCollider otherPlane = plane(kY, -3);
    tq::AlignedBox alignedBelow = alignedBoxAt({0, -3, 0}, kUnit);
    tq::Box boxAbove = boxAt({0, 3, 0}, kUnit);
    tq::Sphere sphereAcross = sphereAt(kOrigin, 1);
    tq::Ray rayDown = rayFrom({0, 3, 0}, -kY, -1);
    // Starts at the same point in front of the plane as the ray above, yet gets 0 where that one
    // gets 1: for a ray the answer tells whether it hits, not which side it is on.
    tq::Ray rayUp = rayFrom({0, 3, 0}, kY, -1);
    tq::Frustum frustum;
    // Moved 200 down so that the whole frustum, which widens with depth, stays behind the plane y
    // = 0.
    frustum.setTransform(tq::test::placement({0, -200, 0}));
    tq::Construct construct;
    construct.addMember(std::make_unique<tq::Sphere>(1));
    construct.setTransform(tq::test::placement({0, 4, 0}));
    struct Case {
        const char* name;
        tq::Collider* collider;
        int expected;
    } cases[] = {
        {"infinite", &infinite, 1},
        {"aligned box", &alignedBelow, -1},
        {"box", &boxAbove, 1},
        {"sphere", &sphereAcross, 0},
        {"ray reaching it", &rayDown, 1},
        {"ray leaving it", &rayUp, 0},
        {"frustum", &frustum, -1},
        {"construct", &construct, 1},
        {"plane", &otherPlane, 0},
        {"other kinds", &mesh, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tq::Collider::classifyPlane(*c.collider, ground), c.expected);
    }
}

TEST(OverlapTestsTest, TestsAllocateNothing) {
    tq::Sphere sphere = sphereAt({0.5f, 0, -5}, 1);
    tq::Box box = boxAt({0, 0.5f, -5}, kUnit, turn(kEighthTurn, kZ));
    tq::AlignedBox aligned = alignedBoxAt({0, 0, -5.5f}, kUnit);
    tq::Frustum frustum = defaultFrustum();
    tq::Ray ray = rayFrom({0, 0, 5}, -kZ, 20);
    tq::PlaneCollider ground = plane(kY, 0);
    tq::Construct construct;
    construct.addMember(std::make_unique<tq::Sphere>(1));
    construct.addMember(std::make_unique<tq::AlignedBox>());
    tq::InfiniteCollider infinite;
    // Everything that allocates, such as the members of the construct, is built before the counter
    // is first read; the array holds plain pointers and adds nothing.
    tq::Collider* colliders[] = {&sphere, &box, &aligned, &frustum, &ray, &ground, &construct, &infinite};

    const long before = tq::test::allocations();
    // Summing the results puts each answer to use and lets the final check show that the shapes
    // really met. Classifications can add -1 or 2, so the sum is not a count of hits.
    int hits = tq::overlapSpheres(sphere, aligned.boundingSphere()) + tq::overlapAlignedBoxes(aligned, aligned) +
               tq::overlapBoxes(box, aligned) + tq::overlapSphereBox(sphere, box) +
               tq::overlapSphereAlignedBox(sphere, aligned) + tq::overlapFrustumSphere(frustum, sphere) +
               tq::overlapFrustumBox(frustum, box) + tq::overlapFrustumAlignedBox(frustum, aligned) +
               tq::overlapFrustumRay(frustum, ray) + frustum.classifyAlignedBox(aligned) +
               tq::intersectRaySphere(sphere, ray) + tq::intersectRayPlane(ray, ground) +
               tq::intersectRayBox(ray, box) + tq::intersectRayAlignedBox(ray, aligned) +
               tq::classifySpherePlane(sphere, ground) + tq::classifyAlignedBoxPlane(aligned, ground) +
               tq::classifyBoxPlane(box, ground) + tq::classifyFrustumPlane(frustum, ground);
    // Repeats the check through the dispatch by kind, including the construct, whose members have
    // to be walked without building any temporary list.
    for (tq::Collider* collider : colliders)
        hits += tq::Collider::overlapsAlignedBox(*collider, aligned) + tq::Collider::classifyPlane(*collider, ground);
    // Read before the expectations run, so nothing they might do can be charged to the tests being
    // measured.
    const long made = tq::test::allocations() - before;

    EXPECT_EQ(made, 0);
    EXPECT_GT(hits, 10);
    // The counter sees allocations at all.
    delete new int(1);
    // Guards against a counter that is not hooked up, with which the check for 0 would pass
    // whatever happened. The count goes up by one for the new and does not come down for the
    // delete.
    EXPECT_EQ(tq::test::allocations(), before + 1);
}

} // namespace
