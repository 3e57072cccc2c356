#include "engine/core/quaternion.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using tq::Matrix3x3;
using tq::Matrix4x4;
using tq::Quaternion;
using tq::Vector3;
using tq::test::isNear;
using tq::test::isSameRotation;
using tq::test::turn;

constexpr float kPi = std::numbers::pi_v<float>;

Matrix3x3 rotationOf(const Quaternion& q) {
    Matrix4x4 m;
    q.toRotationMatrix(m);
    return m.toMatrix3x3();
}

TEST(QuaternionTest, IdentitiesAndNormalize) {
    EXPECT_EQ(Quaternion::fromEuler(0, 0, 0), Quaternion{});
    Quaternion zero{0, 0, 0, 0};
    zero.normalize();
    EXPECT_EQ(zero, (Quaternion{1, 0, 0, 0}));
    Quaternion q{0, 3, 0, 4};
    q.normalize();
    EXPECT_TRUE(isNear(q, Quaternion{0, 0.6f, 0, 0.8f}));
}

TEST(QuaternionTest, FromAxisAngleNormalisesTheAxisOnlyWhenAsked) {
    EXPECT_TRUE(isNear(Quaternion::fromAxisAngle(kPi, {0, 0, 2}, true), Quaternion{0, 0, 0, 1}));
    EXPECT_TRUE(isNear(Quaternion::fromAxisAngle(kPi, {0, 0, 2}, false), Quaternion{0, 0, 0, 2}));
}

TEST(QuaternionTest, RotateTurnsVectorsCounterClockwise) {
    EXPECT_TRUE(isNear(turn(kPi / 2, {0, 0, 1}).rotate({1, 0, 0}), Vector3{0, 1, 0}));
    EXPECT_TRUE(isNear(turn(kPi / 2, {1, 0, 0}).rotate({0, 1, 0}), Vector3{0, 0, 1}));
    EXPECT_TRUE(isNear(turn(2 * kPi / 3, {1, 1, 1}).rotate({1, 0, 0}), Vector3{0, 1, 0}));
}

TEST(QuaternionTest, ProductsApplyTheRightFactorFirst) {
    // this = this * q: q turns first.
    Quaternion q = turn(kPi / 2, {1, 0, 0});
    q.multiply(turn(kPi / 2, {0, 0, 1}));
    EXPECT_TRUE(isNear(q.rotate({1, 0, 0}), Vector3{0, 0, 1}));

    // rotateAbout turns after the current rotation, about a world axis (normalised here).
    Quaternion r = turn(kPi / 2, {0, 0, 1});
    r.rotateAbout(kPi / 2, {3, 0, 0});
    EXPECT_TRUE(isNear(r.rotate({1, 0, 0}), Vector3{0, 0, 1}));

    // fromEuler is qx * qy * qz: z turns first.
    const Quaternion e = Quaternion::fromEuler(kPi / 2, 0, kPi / 2);
    EXPECT_TRUE(isNear(e.rotate({1, 0, 0}), Vector3{0, 0, 1}));
}

TEST(QuaternionTest, RotationMatrixRowsAreTheRotatedAxes) {
    const Quaternion q = turn(0.7f, {1, -2, 0.5f});
    const Matrix3x3 m = rotationOf(q);
    EXPECT_TRUE(isNear(m.row(0), q.rotate({1, 0, 0})));
    EXPECT_TRUE(isNear(m.row(1), q.rotate({0, 1, 0})));
    EXPECT_TRUE(isNear(m.row(2), q.rotate({0, 0, 1})));

    // Only the upper 3x3 is written.
    Matrix4x4 target;
    target.setRow(3, {1, 2, 3, 1});
    q.toRotationMatrix(target);
    EXPECT_EQ(target.row(3), (tq::Vector4{1, 2, 3, 1}));
}

TEST(QuaternionTest, FromMatrix3x3CoversEveryBranch) {
    const Quaternion cases[] = {
        turn(0.3f, {0, 1, 0}),       // positive trace
        turn(kPi, {1, 0, 0}),        // x dominates
        turn(kPi, {0, 1, 0}),        // y dominates
        turn(kPi, {0, 0, 1}),        // z dominates
        turn(kPi, {1, 1, 0}),        // x and y tie: the later one is taken
        turn(kPi - 1e-4f, {1, 2, 3}),
        turn(3.0f, {-2, 1, 0.5f}),
    };
    for (const Quaternion& q : cases)
        EXPECT_TRUE(isSameRotation(Quaternion::fromMatrix3x3(rotationOf(q)), q, 1e-4f))
            << ::testing::PrintToString(q);
}

TEST(QuaternionTest, NlerpTakesTheShorterWay) {
    const Quaternion a = turn(0.2f, {0, 0, 1});
    const Quaternion b = turn(1.0f, {0, 0, 1});
    const Quaternion mid = Quaternion::nlerp(a, b, 0.5f);
    EXPECT_TRUE(isNear(mid, Quaternion::nlerp(a, b * -1.0f, 0.5f)));
    EXPECT_TRUE(isSameRotation(mid, turn(0.6f, {0, 0, 1})));
}

struct SlerpCase {
    float angle;  // between the two rotations
    float t;
};

TEST(QuaternionTest, SlerpFollowsTheArcAtConstantSpeed) {
    // Closed form: from a to a * turn(angle), slerp at t is a * turn(t * angle).
    const Vector3 axis{1, 2, -1};
    const Quaternion starts[] = {Quaternion{}, turn(0.9f, {0, 1, 1})};
    const SlerpCase cases[] = {
        {2 * kPi / 3, 0.5f},  // a.b = 0.5
        {2 * kPi / 3, 0.25f},
        {kPi / 2, 0.3f},
        {1.0f, 0.0f},
        {1.0f, 1.0f},
        {3.0f, 0.8f},
    };
    for (const Quaternion& a : starts)
        for (const SlerpCase& c : cases) {
            const Quaternion b = a * turn(c.angle, axis);
            const Quaternion expected = a * turn(c.t * c.angle, axis);
            const Quaternion q = Quaternion::slerp(a, b, c.t);
            EXPECT_TRUE(isNear(q, expected, 2e-5f)) << "angle " << c.angle << " t " << c.t;
            EXPECT_NEAR(std::sqrt(tq::dot(q, q)), 1, 1e-5f);
            // The other sign of b is the same rotation and gives the same path.
            EXPECT_TRUE(isNear(Quaternion::slerp(a, b * -1.0f, c.t), expected, 2e-5f));
        }
}

// Slerp's weights worked out in double precision, each sine on its own: what the float code must
// match within 1e-6.
Quaternion slerpInDouble(const Quaternion& a, const Quaternion& b, float t) {
    const double d = static_cast<double>(tq::dot(a, b));
    const double angle = std::acos(std::fabs(d));
    const double wa = std::sin((1 - t) * angle) / std::sin(angle);
    const double wb = (d >= 0 ? 1 : -1) * std::sin(t * angle) / std::sin(angle);
    auto mix = [&](float p, float q) { return static_cast<float>(wa * p + wb * q); };
    return {mix(a.w, b.w), mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z)};
}

TEST(QuaternionTest, SlerpMatchesTheExactWeightsOnRandomPairs) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_real_distribution<float> fraction(0, 1);
    auto randomRotation = [&] {
        Quaternion q{unit(random), unit(random), unit(random), unit(random)};
        q.normalize();
        return q;
    };
    // Far apart, on both sides, and close together down to the nlerp limit.
    const float spreads[] = {3.1f, 1.0f, 0.01f, 0.003f};
    for (const float spread : spreads)
        for (int i = 0; i < 500; ++i) {
            const Quaternion a = randomRotation();
            const Quaternion b = a * turn(spread * fraction(random), {unit(random), unit(random), 1});
            const float ad = std::fabs(tq::dot(a, b));
            if (ad < 1e-5f || ad > 0.999999f)
                continue;
            const float t = fraction(random);
            EXPECT_TRUE(isNear(Quaternion::slerp(a, b, t), slerpInDouble(a, b, t), 1e-6f))
                << "spread " << spread << " t " << t << " a.b " << ad;
        }
}

TEST(QuaternionTest, SlerpFallsBackToNlerp) {
    // With itself (|a.b| near 1): the quaternion back.
    const Quaternion q = turn(0.4f, {1, 0, 0});
    EXPECT_TRUE(isNear(Quaternion::slerp(q, q, 0.3f), q));
    // A half turn apart in rotation (a.b = 0): nlerp's answer.
    const Quaternion half = turn(kPi, {0, 0, 1});
    EXPECT_EQ(Quaternion::slerp(Quaternion{}, half, 0.5f), Quaternion::nlerp(Quaternion{}, half, 0.5f));
}

TEST(QuaternionTest, Blend3WeighsSignCorrectedRotations) {
    const Quaternion a = turn(0.2f, {0, 1, 0});
    const Quaternion b = turn(0.6f, {0, 1, 0});
    EXPECT_TRUE(isNear(Quaternion::blend3(a, b, b, 1, 0, 0), a));
    // Opposite signs of one rotation do not cancel.
    EXPECT_TRUE(isSameRotation(Quaternion::blend3(a, a * -1.0f, a, 1, 1, 1), a));
    EXPECT_TRUE(isSameRotation(Quaternion::blend3(a, b * -1.0f, b, 0.5f, 0.25f, 0.25f), turn(0.4f, {0, 1, 0}), 1e-3f));
}

} // namespace
