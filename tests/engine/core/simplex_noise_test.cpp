/*
 * Samples the 2D simplex noise function and checks its zeros at grid corners, its range, its
 * period and its continuity. Corners and period are whole numbers only on the skewed grid, so
 * those two tests first convert grid indices to ordinary coordinates.
 */
#include "engine/core/simplex_noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kUnskew = 0.21132486540518713;

// The corner (i, j) of the skewed grid in ordinary coordinates.
void corner(int i, int j, double& x, double& y) {
    // Corner (1, 0) gives t = 0.2113 and so the point (0.7887, -0.2113).
    const double t = (i + j) * kUnskew;
    x = i - t;
    y = j - t;
}

TEST(SimplexNoiseTest, ZeroAtGridCorners) {
    const int corners[][2] = {{0, 0}, {1, 0}, {3, 7}, {-5, 2}, {-300, -41}, {1000, -1000}};
    for (const auto& c : corners) {
        double x, y;
        corner(c[0], c[1], x, y);
        EXPECT_NEAR(tq::simplexNoise2D(x, y), 0, 1e-12) << c[0] << ", " << c[1];
    }
}

TEST(SimplexNoiseTest, BoundedAndVaried) {
    double low = 0, high = 0;
    for (double x = -300; x < 300; x += 1.37)
        for (double y = -300; y < 300; y += 2.91) {
            const double n = tq::simplexNoise2D(x, y);
            // A NaN fails this form of the test too; fmin and fmax below would skip it unnoticed.
            ASSERT_TRUE(n >= -1 && n <= 1) << x << ", " << y << ": " << n;
            low = std::fmin(low, n);
            high = std::fmax(high, n);
        }
    EXPECT_LT(low, -0.6);
    EXPECT_GT(high, 0.6);
}

TEST(SimplexNoiseTest, RepeatsEvery256GridCells) {
    // Only the low 8 bits of a cell index reach the permutation, negative cells included.
    double dx, dy;
    // 256 cells along i come to a shift of about (201.9, -54.1).
    corner(256, 0, dx, dy);
    const double points[][2] = {{0.3, 0.7}, {-12.25, 40.5}, {-700.1, -3.9}, {99.99, -250.5}};
    for (const auto& p : points) {
        const double n = tq::simplexNoise2D(p[0], p[1]);
        EXPECT_NEAR(tq::simplexNoise2D(p[0] + dx, p[1] + dy), n, 1e-9);
        EXPECT_NEAR(tq::simplexNoise2D(p[0] - dx, p[1] - dy), n, 1e-9);
    }
}

TEST(SimplexNoiseTest, Continuous) {
    for (double x = -5; x < 5; x += 0.173) {
        const double a = tq::simplexNoise2D(x, 0.5 * x);
        // Over a step of 1e-6, the 1e-4 tolerance allows slopes up to about 100 but no jump.
        const double b = tq::simplexNoise2D(x + 1e-6, 0.5 * x);
        EXPECT_NEAR(a, b, 1e-4) << x;
    }
}

} // namespace
