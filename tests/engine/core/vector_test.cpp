#include "engine/core/vector.h"

#include <gtest/gtest.h>

namespace {

using tq::Vector2T;
using tq::Vector3;
using tq::Vector3T;
using tq::Vector4T;

// The components are all there is: arrays of vectors are handed on as plain numbers.
static_assert(sizeof(Vector2T<float>) == 8 && sizeof(Vector3T<int>) == 12 && sizeof(Vector4T<unsigned>) == 16);

TEST(VectorTest, ArithmeticForEveryComponentType) {
    EXPECT_EQ((Vector3T<int>{1, 2, 3} + Vector3T<int>{4, 5, 6}), (Vector3T<int>{5, 7, 9}));
    EXPECT_EQ((Vector2T<unsigned>{5, 7} - Vector2T<unsigned>{1, 2}) * 2u, (Vector2T<unsigned>{8, 10}));
    EXPECT_EQ(-(Vector4T<float>{1, -2, 3, 0.5f}), (Vector4T<float>{-1, 2, -3, -0.5f}));
    EXPECT_EQ(0.5f * Vector3({2, 4, 6}), (Vector3{1, 2, 3}));
    EXPECT_EQ(tq::dot(Vector4T<int>{1, 2, 3, 4}, Vector4T<int>{5, 6, 7, 8}), 70);
}

TEST(VectorTest, CrossProductIsRightHanded) {
    EXPECT_EQ(tq::cross(Vector3{1, 0, 0}, Vector3{0, 1, 0}), (Vector3{0, 0, 1}));
    EXPECT_EQ(tq::cross(Vector3{0, 1, 0}, Vector3{1, 0, 0}), (Vector3{0, 0, -1}));
    EXPECT_EQ(tq::cross(Vector3T<int>{2, 3, 4}, Vector3T<int>{5, 6, 7}), (Vector3T<int>{-3, 6, -3}));
}

TEST(VectorTest, LengthAndNormalize) {
    EXPECT_FLOAT_EQ(tq::length(Vector3{3, 4, 12}), 13);
    EXPECT_EQ(tq::normalize(Vector2T<float>{0, -5}), (Vector2T<float>{0, -1}));
    // A zero vector has no direction: it stays zero instead of becoming NaNs.
    EXPECT_EQ(tq::normalize(tq::kZeroVector3), tq::kZeroVector3);
}

} // namespace
