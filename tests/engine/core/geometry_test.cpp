#include "engine/core/geometry.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tq::Matrix4x4;
using tq::Vector2;
using tq::Vector3;
using tq::test::isNear;

struct RootCase {
    float a, b, c, limit;
    bool found;
    float root;
};

TEST(GeometryTest, SmallestPositiveRoot) {
    const RootCase cases[] = {
        {1, -3, 2, 10, true, 1},     // roots 1 and 2
        {1, -3, 2, 1, false, 0},     // neither lies below the limit
        {1, -3, 2, 1.5f, true, 1},
        {1, -1, -2, 10, true, 2},    // -1 is not positive
        {1, -1, -2, 2, false, 0},    // 2 is not below the limit
        {-1, 3, -2, 10, true, 1},    // a negative: the roots come out swapped
        {1, 2, 1, 10, false, 0},     // a double root at -1
        {1, 0, 1, 10, false, 0},     // no real root
        {0, 1, -1, 10, false, 0},    // not a quadratic
    };
    for (const RootCase& c : cases) {
        float root = -99;
        EXPECT_EQ(tq::smallestPositiveRoot(c.a, c.b, c.c, c.limit, root), c.found)
            << c.a << " " << c.b << " " << c.c << " limit " << c.limit;
        EXPECT_FLOAT_EQ(root, c.found ? c.root : -99);
    }
}

TEST(GeometryTest, CircumcenterIsEquidistant) {
    EXPECT_TRUE(isNear(tq::circumcenter2D({0, 0}, {2, 0}, {0, 2}), Vector2{1, 1}));
    const Vector2 a{-1, 3}, b{4, 0.5f}, c{2, -2};
    const Vector2 centre = tq::circumcenter2D(a, b, c);
    EXPECT_NEAR(tq::length(centre - a), tq::length(centre - b), 1e-4f);
    EXPECT_NEAR(tq::length(centre - a), tq::length(centre - c), 1e-4f);
    // Collinear points have no circle: the first point.
    EXPECT_EQ(tq::circumcenter2D({1, 1}, {2, 2}, {5, 5}), (Vector2{1, 1}));
}

struct InsideCase {
    Vector3 p;
    bool inside;
    const char* what;
};

TEST(GeometryTest, PointInTriangle) {
    // A triangle off the coordinate planes.
    const Vector3 a{1, 0, 0}, b{0, 2, 1}, c{0, 0, 3};
    const InsideCase cases[] = {
        {a, true, "the vertex a"},
        {(a + b + c) * (1.0f / 3), true, "the centroid"},
        {(a + b) * 0.5f, true, "the middle of edge a-b"},
        {(a + c) * 0.5f, true, "the middle of edge a-c"},
        {(b + c) * 0.5f, false, "the middle of edge b-c"},
        {b, false, "the vertex b"},
        {a * 2 - (b + c) * 0.5f, false, "beyond a"},
        {(b + c) * 0.6f - a * 0.2f, false, "beyond edge b-c"},
    };
    for (const InsideCase& k : cases)
        EXPECT_EQ(tq::pointInTriangle(k.p, a, b, c), k.inside) << k.what;
}

TEST(GeometryTest, TriangleNormal) {
    EXPECT_TRUE(isNear(tq::triangleNormal({1, 0, 0}, {0, 0, 0}, {0, 1, 0}), Vector3{0, 0, -1}));
    EXPECT_TRUE(isNear(tq::triangleNormal({0, 5, 0}, {0, 0, 0}, {3, 0, 0}), Vector3{0, 0, 1}));
    EXPECT_EQ(tq::triangleNormal({1, 1, 1}, {2, 2, 2}, {3, 3, 3}), tq::kZeroVector3);
}

// A camera at height 10 with a 90-degree perspective; its rows are where its axes point.
struct GroundCamera {
    Matrix4x4 inverseProjection;
    Matrix4x4 inverseView;

    GroundCamera(const Vector3& right, const Vector3& up, const Vector3& back) {
        EXPECT_TRUE(Matrix4x4::perspective(90, 1, 1, 100).inverse(inverseProjection));
        inverseView.setRow(0, {right.x, right.y, right.z, 0});
        inverseView.setRow(1, {up.x, up.y, up.z, 0});
        inverseView.setRow(2, {back.x, back.y, back.z, 0});
        inverseView.setRow(3, {0, 0, 10, 1});
    }

    Vector3 ground(float x, float y) const { return tq::unprojectToGround(inverseProjection, inverseView, x, y); }
};

TEST(GeometryTest, UnprojectToGround) {
    const GroundCamera down{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_TRUE(isNear(down.ground(0, 0), Vector3{0, 0, 0}, 1e-4f));
    EXPECT_TRUE(isNear(down.ground(0.5f, -1), Vector3{5, -10, 0}, 1e-3f));

    // Looking along +y: the centre ray never meets the ground, the lower half of the screen does.
    const GroundCamera ahead{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    const Vector3 never = ahead.ground(0, 0);
    EXPECT_FALSE(std::isfinite(never.x) && std::isfinite(never.y));
    EXPECT_TRUE(isNear(ahead.ground(0, -0.5f), Vector3{0, 20, 0}, 1e-3f));
}

} // namespace
