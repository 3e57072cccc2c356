#include "engine/core/matrix.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tq::Matrix3x3;
using tq::Matrix4x4;
using tq::Vector3;
using tq::Vector4;
using tq::test::isNear;

Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m;
    m.setRow(3, {x, y, z, 1});
    return m;
}

Matrix4x4 scaling(float s) {
    Matrix4x4 m;
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}

Vector4 apply(const Matrix4x4& m, Vector4 v) {
    m.transformInPlace(v);
    return v;
}

// A point after the projection's divide by w.
Vector3 project(const Matrix4x4& m, const Vector3& p) {
    const Vector4 v = apply(m, {p.x, p.y, p.z, 1});
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

const Matrix4x4 kGeneral{{2, 1, 0, 0.5f, -1, 3, 1, 0, 0.5f, 0, 1.5f, 2, 4, -2, 1, 1}};

TEST(MatrixTest, RowVectorsApplyLeftFactorFirst) {
    // Translate, then scale: the translation is scaled too.
    Matrix4x4 product;
    scaling(2).multiply(product, translation(1, 0, 0));
    EXPECT_EQ(apply(product, {0, 0, 0, 1}), (Vector4{2, 0, 0, 1}));
    EXPECT_EQ(product, translation(1, 0, 0) * scaling(2));

    Matrix4x4 m = scaling(2);
    m.preMultiply(translation(1, 0, 0));
    EXPECT_EQ(m, product);

    // The destination may be the matrix itself.
    Matrix4x4 self = scaling(2);
    self.multiply(self, translation(1, 0, 0));
    EXPECT_EQ(self, product);
}

TEST(MatrixTest, TransformIsRowVectorTimesMatrix) {
    Vector4 out;
    kGeneral.transform({1, 2, 3, 4}, out);
    const Vector4 expected = kGeneral.row(0) + kGeneral.row(1) * 2 + kGeneral.row(2) * 3 + kGeneral.row(3) * 4;
    EXPECT_EQ(out, expected);
}

TEST(MatrixTest, TransposeScaleAndBlocks) {
    Matrix4x4 t;
    t.assignTransposed(kGeneral);
    EXPECT_EQ(t(0, 3), kGeneral(3, 0));
    EXPECT_EQ(t(2, 1), kGeneral(1, 2));
    t.transpose();
    EXPECT_EQ(t, kGeneral);

    EXPECT_EQ(kGeneral.scaled(2)(3, 0), 8);
    const Matrix3x3 block = kGeneral.toMatrix3x3();
    EXPECT_EQ(block.row(1), (Vector3{-1, 3, 1}));
}

TEST(MatrixTest, InverseUndoesTheMatrix) {
    Matrix4x4 inv;
    ASSERT_TRUE(kGeneral.inverse(inv));
    EXPECT_TRUE(isNear(kGeneral * inv, tq::kIdentity4x4, 1e-5f));
    EXPECT_TRUE(isNear(inv * kGeneral, tq::kIdentity4x4, 1e-5f));

    Matrix4x4 m = kGeneral;
    ASSERT_TRUE(m.invert());
    EXPECT_EQ(m, inv);

    const Matrix3x3 block = kGeneral.toMatrix3x3();
    Matrix3x3 blockInverse;
    ASSERT_TRUE(block.inverse(blockInverse));
    EXPECT_TRUE(isNear(block * blockInverse, tq::kIdentity3x3, 1e-5f));
}

TEST(MatrixTest, RigidInverseMatchesGeneralInverse) {
    // 90 degrees about z, then moved by (1, 2, 3).
    Matrix4x4 rigid{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
    Matrix4x4 general, fast;
    ASSERT_TRUE(rigid.inverse(general));
    rigid.rigidInverse(fast);
    EXPECT_TRUE(isNear(fast, general));
}

TEST(MatrixTest, InversesRefuseSingularMatrices) {
    const Matrix4x4 sentinel = scaling(7);
    {
        // A zero scale axis: inverse refuses and leaves out alone.
        Matrix4x4 singular = kGeneral;
        singular.setRow(2, {0, 0, 0, 0});
        Matrix4x4 out = sentinel;
        EXPECT_FALSE(singular.inverse(out));
        EXPECT_EQ(out, sentinel);
        // invert refuses and leaves the matrix unchanged.
        const Matrix4x4 before = singular;
        EXPECT_FALSE(singular.invert());
        EXPECT_EQ(singular, before);
    }
    {
        // Two equal rows.
        Matrix4x4 singular = kGeneral;
        singular.setRow(1, singular.row(0));
        Matrix4x4 out = sentinel;
        EXPECT_FALSE(singular.inverse(out));
        EXPECT_EQ(out, sentinel);
    }
    {
        // A NaN determinant is no magnitude above 0.
        Matrix4x4 broken;
        broken(0, 0) = std::numeric_limits<float>::quiet_NaN();
        Matrix4x4 out = sentinel;
        EXPECT_FALSE(broken.inverse(out));
        EXPECT_EQ(out, sentinel);
    }
    {
        // The 3x3 refuses an exactly zero or NaN determinant, out untouched.
        Matrix3x3 singular;
        singular(1, 1) = 0;
        Matrix3x3 broken;
        broken(2, 2) = std::numeric_limits<float>::quiet_NaN();
        Matrix3x3 out = kGeneral.toMatrix3x3();
        EXPECT_FALSE(singular.inverse(out));
        EXPECT_FALSE(broken.inverse(out));
        EXPECT_EQ(out, kGeneral.toMatrix3x3());
    }
}

TEST(MatrixTest, NormalizeRowsReturnsTheScale) {
    Matrix3x3 m{{0, 2, 0, -3, 0, 0, 0, 0, 0}};
    EXPECT_EQ(m.normalizeRows(), (Vector3{2, 3, 0}));
    EXPECT_EQ(m.row(0), (Vector3{0, 1, 0}));
    EXPECT_EQ(m.row(1), (Vector3{-1, 0, 0}));
    // A row of length 0 stays zero rather than turning into NaNs.
    EXPECT_EQ(m.row(2), (Vector3{0, 0, 0}));
}

struct DepthCase {
    Vector3 point;
    Vector3 expected;
};

TEST(MatrixTest, PerspectiveDepthRunsFromZeroToOne) {
    const Matrix4x4 p = Matrix4x4::perspective(90, 1, 1, 100);
    const DepthCase cases[] = {
        {{0, 0, -1}, {0, 0, 0}},
        {{0, 0, -100}, {0, 0, 1}},
        {{1, 1, -1}, {1, 1, 0}},       // 90 degrees: the corner of the near plane
        {{-50, 0, -100}, {-0.5f, 0, 1}},
    };
    for (const DepthCase& c : cases)
        EXPECT_TRUE(isNear(project(p, c.point), c.expected)) << ::testing::PrintToString(c.point);
    // The aspect narrows x only.
    EXPECT_TRUE(isNear(project(Matrix4x4::perspective(90, 2, 1, 100), {2, 1, -1}), Vector3{1, 1, 0}));
}

TEST(MatrixTest, OrthographicDepthRunsFromMinusOneToOne) {
    const Matrix4x4 o = Matrix4x4::orthographic(-2, 2, -1, 3, 1, 10);
    const DepthCase cases[] = {
        {{0, 1, -1}, {0, 0, -1}},
        {{2, 3, -10}, {1, 1, 1}},
        {{-2, -1, -5.5f}, {-1, -1, 0}},
    };
    for (const DepthCase& c : cases)
        EXPECT_TRUE(isNear(project(o, c.point), c.expected)) << ::testing::PrintToString(c.point);
}

TEST(MatrixTest, ReflectionMirrorsThroughThePlane) {
    // The plane z = 2, written n.p + d = 0.
    const Matrix4x4 r = Matrix4x4::reflection({0, 0, 1, -2});
    EXPECT_TRUE(isNear(apply(r, {1, 2, 5, 1}), Vector4{1, 2, -1, 1}));
    EXPECT_TRUE(isNear(apply(r, {4, 4, 2, 1}), Vector4{4, 4, 2, 1}));
    // Directions mirror without the offset.
    EXPECT_TRUE(isNear(apply(r, {0, 1, 1, 0}), Vector4{0, 1, -1, 0}));
    EXPECT_TRUE(isNear(r * r, tq::kIdentity4x4));

    const float h = std::sqrt(0.5f);
    const Matrix4x4 diagonal = Matrix4x4::reflection({h, h, 0, 0});
    EXPECT_TRUE(isNear(apply(diagonal, {1, 0, 0, 1}), Vector4{0, -1, 0, 1}));
}

TEST(MatrixTest, LookAlongPutsTheDirectionAhead) {
    // Along -z is the identity view.
    Matrix4x4 m;
    m.lookAlong({0, 0, -3});
    EXPECT_TRUE(isNear(m, tq::kIdentity4x4));

    // Along +x: a point ahead lands on the view's -z axis, +y stays up.
    Matrix4x4 v;
    v.lookAlong({2, 0, 0});
    EXPECT_TRUE(isNear(apply(v, {5, 0, 0, 1}), Vector4{0, 0, -5, 1}));
    EXPECT_TRUE(isNear(apply(v, {0, 1, 0, 1}), Vector4{0, 1, 0, 1}));

    // Pre-multiplying keeps the translation row.
    Matrix4x4 moved = translation(1, 2, 3);
    moved.lookAlong({1, -1, 0.5f});
    EXPECT_EQ(moved.row(3), (Vector4{1, 2, 3, 1}));
}

} // namespace
