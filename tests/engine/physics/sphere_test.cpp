/*
 * Pins down how two spheres merge into one, what the shared infinite bounding spheres hold, and
 * what inertia and cloning give. The merge cases are table rows run through one loop, each with
 * fresh spheres, so no row depends on an earlier one. Centres are read back through the world
 * transform.
 */
#include "engine/physics/sphere.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using tq::Sphere;
using tq::Vector3;
using tq::test::isNear;
using tq::test::sphereAt;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct EncloseCase {
    const char* name;
    Vector3 centreA;
    float radiusA;
    Vector3 centreB;
    float radiusB;
    Vector3 centre;
    float radius;
};

TEST(SphereTest, EncloseGivesTheSmallestSphereAroundBoth) {
    // For separate spheres the radius is (distance + radiusA + radiusB) / 2. In "apart" that is (4
    // + 1 + 1) / 2 = 3, and the centre lies 3 - 1 = 2 from A's towards B's. When one contains the
    // other, the larger is the answer.
    const EncloseCase cases[] = {
        {"apart", {0, 0, 0}, 1, {4, 0, 0}, 1, {2, 0, 0}, 3},
        {"touching", {0, 0, 0}, 1, {0, 3, 0}, 2, {0, 2, 0}, 3},
        {"b inside a", {1, 0, 0}, 5, {2, 0, 0}, 1, {1, 0, 0}, 5},
        {"a inside b", {2, 0, 0}, 1, {1, 0, 0}, 5, {1, 0, 0}, 5},
        {"coincident centres", {3, 3, 3}, 2, {3, 3, 3}, 2, {3, 3, 3}, 2},
        {"zero radii", {0, 0, 0}, 0, {0, 0, 2}, 0, {0, 0, 1}, 1},
    };
    for (const EncloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sphere a = sphereAt(c.centreA, c.radiusA);
        Sphere b = sphereAt(c.centreB, c.radiusB);
        Sphere out;
        Sphere::enclose(out, a, b);
        EXPECT_TRUE(isNear(out.worldTransform().position, c.centre));
        EXPECT_NEAR(out.radius, c.radius, 1e-5f);
    }
}

TEST(SphereTest, EncloseMayWriteIntoEitherInput) {
    Sphere a = sphereAt({0, 0, 0}, 1);
    Sphere b = sphereAt({4, 0, 0}, 1);
    // The output is also an input, so b's old centre and radius must be used before they are
    // overwritten.
    Sphere::enclose(b, a, b);
    EXPECT_TRUE(isNear(b.worldTransform().position, Vector3{2, 0, 0}));
    EXPECT_EQ(b.radius, 3.0f);
}

TEST(SphereTest, EncloseOfInfiniteSpheresStaysFinitelyPlaced) {
    Sphere a = sphereAt({1, 0, 0}, kInfinity);
    Sphere b = sphereAt({5, 0, 0}, kInfinity);
    Sphere out;
    Sphere::enclose(out, a, b);
    EXPECT_EQ(out.radius, kInfinity);
    // Infinity minus infinity is NaN, so a centre worked out from these radii would be lost; the
    // second sphere's centre is expected instead.
    EXPECT_TRUE(isNear(out.worldTransform().position, Vector3{5, 0, 0}));
}

TEST(SphereTest, UnboundedShapesShareInfiniteSpheresOfTheirOwn) {
    EXPECT_EQ(tq::rayBoundingSphere().radius, kInfinity);
    EXPECT_EQ(tq::planeBoundingSphere().radius, kInfinity);
    EXPECT_EQ(tq::infiniteBoundingSphere().radius, kInfinity);
    EXPECT_NE(&tq::rayBoundingSphere(), &tq::planeBoundingSphere());
    EXPECT_NE(&tq::planeBoundingSphere(), &tq::infiniteBoundingSphere());
    EXPECT_EQ(tq::rayBoundingSphere().worldTransform().position, (Vector3{0, 0, 0}));
}

TEST(SphereTest, InertiaAndClone) {
    Sphere s = sphereAt({1, 2, 3}, 2);
    s.setMass(5);
    tq::Matrix3x3 inertia;
    s.inertiaTensor(inertia);
    // A solid sphere has 2/5 * m * r^2 on the diagonal: 0.4 * 5 * 4 = 8.
    EXPECT_EQ(inertia, (tq::Matrix3x3{{8, 0, 0, 0, 8, 0, 0, 0, 8}}));
    EXPECT_EQ(&s.boundingSphere(), &s);

    const std::unique_ptr<tq::Collider> clone = s.clone();
    // Fatal on a mismatch, because the static_cast below is valid only for a sphere.
    ASSERT_EQ(clone->kind(), tq::kSphereKind);
    auto& copy = static_cast<Sphere&>(*clone);
    EXPECT_EQ(copy.radius, 2.0f);
    EXPECT_EQ(copy.inverseMass(), 0.2f);
    EXPECT_EQ(copy.worldTransform().position, (Vector3{1, 2, 3}));
}

} // namespace
