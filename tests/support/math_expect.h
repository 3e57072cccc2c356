#pragma once

// Approximate comparisons of the math types for tests, printing both values on failure:
//   EXPECT_TRUE(tq::test::isNear(actual, expected));
// and a short way to write a rotation.

#include "engine/core/matrix.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <ostream>
#include <vector>

namespace tq {

inline std::vector<float> components(const Vector2& v) { return {v.x, v.y}; }
inline std::vector<float> components(const Vector3& v) { return {v.x, v.y, v.z}; }
inline std::vector<float> components(const Vector4& v) { return {v.x, v.y, v.z, v.w}; }
inline std::vector<float> components(const Quaternion& q) { return {q.w, q.x, q.y, q.z}; }
inline std::vector<float> components(const Matrix3x3& m) { return {std::begin(m.m), std::end(m.m)}; }
inline std::vector<float> components(const Matrix4x4& m) { return {std::begin(m.m), std::end(m.m)}; }

// Lets gtest print the math types in its messages.
template <typename T>
    requires requires(const T& value) { components(value); }
void PrintTo(const T& value, std::ostream* out) {
    *out << "(";
    const char* separator = "";
    for (const float c : components(value)) {
        *out << separator << c;
        separator = ", ";
    }
    *out << ")";
}

namespace test {

template <typename T>
::testing::AssertionResult isNear(const T& actual, const T& expected, float tolerance = 1e-5f) {
    const std::vector<float> a = components(actual);
    const std::vector<float> e = components(expected);
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - e[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << ::testing::PrintToString(actual) << " differs from " << ::testing::PrintToString(expected)
                   << " at component " << i << " by more than " << tolerance;
    return ::testing::AssertionSuccess();
}

// A turn by the angle (radians) about the axis, normalised.
inline Quaternion turn(float angle, const Vector3& axis) { return Quaternion::fromAxisAngle(angle, axis, true); }

// The same rotation: q and -q turn alike.
inline ::testing::AssertionResult isSameRotation(const Quaternion& actual, const Quaternion& expected,
                                                 float tolerance = 1e-5f) {
    return isNear(dot(actual, expected) < 0 ? actual * -1.0f : actual, expected, tolerance);
}

} // namespace test
} // namespace tq
