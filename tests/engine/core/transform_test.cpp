#include "engine/core/transform.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

namespace {

using tq::Matrix4x4;
using tq::Quaternion;
using tq::Transform;
using tq::Vector3;
using tq::test::isNear;
using tq::test::isSameRotation;
using tq::test::turn;

constexpr float kPi = std::numbers::pi_v<float>;

Transform placed(const Vector3& position, const Vector3& scale, const Quaternion& rotation) {
    Transform t;
    t.position = position;
    t.scale = scale;
    t.rotation = rotation;
    ++t.version;
    return t;
}

bool matrixCurrent(const Transform& t) { return t.matrixVersion == t.version; }

TEST(TransformTest, DefaultMatrixIsBuiltOnFirstUse) {
    Transform t;
    EXPECT_EQ(t.version, 1u);
    EXPECT_FALSE(matrixCurrent(t));
    EXPECT_EQ(t.currentMatrix(), tq::kIdentity4x4);
    EXPECT_TRUE(matrixCurrent(t));
    EXPECT_EQ(t.rotationMatrix, tq::kIdentity3x3);
}

TEST(TransformTest, MatrixScalesThenRotatesThenTranslates) {
    Transform plain;
    plain.position = {1, 2, 3};
    plain.scale = {2, 2, 2};
    ++plain.version;
    const Matrix4x4 expected{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}};
    EXPECT_EQ(plain.currentMatrix(), expected);
    EXPECT_EQ(plain.transformPoint({1, 0, 0}), (Vector3{3, 2, 3}));

    Transform turned = placed({10, 0, 0}, {2, 1, 1}, turn(kPi / 2, {0, 0, 1}));
    EXPECT_TRUE(isNear(turned.transformPoint({1, 0, 0}), Vector3{10, 2, 0}));
    // The rotation matrix holds the rotation without the scale.
    EXPECT_TRUE(isNear(turned.rotationMatrix.row(0), Vector3{0, 1, 0}));
}

TEST(TransformTest, UpdateNormalisesTheStoredRotation) {
    Transform t = placed({}, {1, 1, 1}, Quaternion{2, 0, 0, 0});
    t.updateMatrix();
    EXPECT_EQ(t.rotation, Quaternion{});
    EXPECT_EQ(t.matrix, tq::kIdentity4x4);
}

// A transform that only moved rebuilds its matrix from the position alone; every matrix equals a
// fresh copy's, bit for bit, over moves, a rotation written unnormalised (one that a second
// normalisation still changes) or with a negative zero, a rescale and a matrix set from outside.
TEST(TransformTest, RebuiltMatricesEqualAFreshBuildBitForBit) {
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    Transform t = placed({1, 2, 3}, {1.5f, 0.5f, 2}, Quaternion::fromEuler(0.3f, 1.1f, -0.7f));
    for (int step = 0; step < 24; ++step) {
        if (step == 5)
            t.rotation = Quaternion{-1.4129765f, -1.05564404f, -1.63064563f, -0.413677096f};
        if (step == 9)
            t.rotation = Quaternion{1, -0.0f, 0, -0.0f};
        if (step == 13)
            t.scale = {-1, 2, 0.5f};
        if (step == 17) {
            Matrix4x4 m = t.currentMatrix();
            m(0, 0) *= 3;
            t.setMatrix(m);
        }
        t.moveTo(t.position + Vector3{-0.75f, 0.125f * static_cast<float>(step), -1});
        Transform fresh(t);
        const Matrix4x4 expected = fresh.currentMatrix();
        EXPECT_TRUE(same(t.currentMatrix(), expected)) << step;
        EXPECT_TRUE(same(t.rotation, fresh.rotation)) << step;
        EXPECT_TRUE(same(t.rotationMatrix, fresh.rotationMatrix)) << step;
    }
}

TEST(TransformTest, SetMatrixDecomposesAndKeepsTheMatrixExactly) {
    const Quaternion rotation = turn(0.8f, {1, 2, 3});
    Transform source = placed({4, -5, 6}, {2, 3, 4}, rotation);
    const Matrix4x4 m = source.currentMatrix();

    Transform t;
    t.setMatrix(m);
    EXPECT_TRUE(isNear(t.scale, Vector3{2, 3, 4}));
    EXPECT_TRUE(isSameRotation(t.rotation, rotation));
    EXPECT_EQ(t.position, (Vector3{4, -5, 6}));
    EXPECT_EQ(t.version, 2u);
    EXPECT_TRUE(matrixCurrent(t));
    EXPECT_EQ(std::memcmp(t.matrix.m, m.m, sizeof m.m), 0);
    // The rotation matrix is current with the matrix, not left from an earlier build.
    EXPECT_TRUE(isNear(t.rotationMatrix, source.rotationMatrix));

    const Transform built(m);
    EXPECT_EQ(built.version, 2u);
    EXPECT_TRUE(matrixCurrent(built));
    EXPECT_EQ(built.matrix, m);
}

TEST(TransformTest, CopiesTakeThePlacementOnly) {
    Transform source = placed({1, 2, 3}, {2, 2, 2}, turn(1, {0, 1, 0}));
    source.inverseMatrix();
    source.version += 10;
    source.updateMatrix();

    const Transform copy(source);
    EXPECT_EQ(copy.position, source.position);
    EXPECT_EQ(copy.rotation, source.rotation);
    EXPECT_EQ(copy.version, 2u);
    EXPECT_EQ(copy.matrixVersion, 0u);
    EXPECT_EQ(copy.inverseVersion, 0u);

    // Assignment moves the target's own version on, so its watchers see the change.
    Transform target;
    target.version = 40;
    target = source;
    EXPECT_EQ(target.scale, source.scale);
    EXPECT_EQ(target.version, 41u);
    EXPECT_TRUE(isNear(target.currentMatrix(), source.matrix));
}

TEST(TransformTest, InverseIsRebuiltOnlyWhenStale) {
    Transform t = placed({1, 2, 3}, {2, 1, 0.5f}, turn(0.5f, {1, 1, 0}));
    EXPECT_TRUE(isNear(t.currentMatrix() * t.inverseMatrix(), tq::kIdentity4x4));
    EXPECT_EQ(t.inverseVersion, t.matrixVersion);

    // A stale matrix brings both up to date.
    t.moveTo({0, 0, 0});
    const Matrix4x4 inverse = t.inverseMatrix();
    EXPECT_TRUE(matrixCurrent(t));
    EXPECT_TRUE(isNear(inverse.row(3), tq::Vector4{0, 0, 0, 1}));

    // A singular matrix keeps the previous inverse, which is then counted as current.
    t.scale = {0, 1, 1};
    ++t.version;
    EXPECT_EQ(t.inverseMatrix(), inverse);
    EXPECT_EQ(t.inverseVersion, t.version);
}

TEST(TransformTest, MultiplyAppliesTheOtherFirst) {
    Transform self = placed({}, {2, 2, 2}, Quaternion{});
    Transform other = placed({1, 0, 0}, {1, 1, 1}, Quaternion{});
    Matrix4x4 out;
    self.multiply(out, other);
    EXPECT_EQ(out.row(3), (tq::Vector4{2, 0, 0, 1}));
}

TEST(TransformTest, TurnTowards) {
    {
        // Already facing that way: only the version moves.
        Transform t = placed({}, {1, 1, 1}, turn(0.3f, {0, 1, 0}));
        t.updateMatrix();
        const Quaternion before = t.rotation;
        const uint64_t version = t.version;
        t.turnTowards(t.rotationMatrix.row(2));
        EXPECT_EQ(t.rotation, before);
        EXPECT_EQ(t.version, version + 1);
    }
    {
        // The opposite way: half a turn about the transform's own y axis, which stays put.
        Transform t = placed({}, {1, 1, 1}, turn(kPi / 2, {0, 0, 1}));
        t.turnTowards({0, 0, -1});
        t.updateMatrix();
        EXPECT_TRUE(isNear(t.rotationMatrix.row(2), Vector3{0, 0, -1}, 1e-3f));
        EXPECT_TRUE(isNear(t.rotationMatrix.row(1), Vector3{-1, 0, 0}, 1e-3f));
    }
    {
        // Any other way: the shortest turn.
        Transform t;
        t.turnTowards({1, 0, 0});
        t.updateMatrix();
        EXPECT_TRUE(isNear(t.rotationMatrix.row(2), Vector3{1, 0, 0}));
        EXPECT_TRUE(isNear(t.rotationMatrix.row(1), Vector3{0, 1, 0}));
    }
}

TEST(TransformTest, InterpolateAndBlend) {
    const Transform a = placed({0, 0, 0}, {1, 1, 1}, Quaternion{});
    const Transform b = placed({10, 0, 0}, {3, 3, 3}, turn(kPi / 2, {0, 0, 1}));

    Transform t;
    t.interpolate(a, b, 0.5f);
    EXPECT_EQ(t.version, 2u);
    EXPECT_EQ(t.position, (Vector3{5, 0, 0}));
    EXPECT_EQ(t.scale, (Vector3{2, 2, 2}));
    EXPECT_TRUE(isNear(t.rotation, turn(kPi / 4, {0, 0, 1})));
    // t is not clamped.
    t.interpolate(a, b, 2);
    EXPECT_EQ(t.position, (Vector3{20, 0, 0}));

    const Transform c = placed({0, 4, 0}, {1, 1, 1}, Quaternion{});
    t.blend3(a, b, c, 0.5f, 0.25f, 0.25f);
    EXPECT_EQ(t.position, (Vector3{2.5f, 1, 0}));
    EXPECT_EQ(t.scale, (Vector3{1.5f, 1.5f, 1.5f}));
    EXPECT_EQ(t.rotation, Quaternion::blend3(a.rotation, b.rotation, c.rotation, 0.5f, 0.25f, 0.25f));
}

TEST(TransformTest, AddCombinesByParts) {
    const Transform a = placed({1, 2, 3}, {2, 3, 4}, turn(0.4f, {0, 0, 1}));
    const Transform b = placed({1, 1, 1}, {0.5f, 2, 1}, turn(0.2f, {0, 0, 1}));
    const Transform sum = Transform::add(a, b);
    EXPECT_EQ(sum.version, 1u);
    EXPECT_EQ(sum.position, (Vector3{2, 3, 4}));
    EXPECT_EQ(sum.scale, (Vector3{1, 6, 4}));
    // Two turns about one axis sum to the turn halfway between them.
    EXPECT_TRUE(isNear(sum.rotation, turn(0.3f, {0, 0, 1})));
}

} // namespace
