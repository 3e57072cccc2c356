/*
 * Computes smooth two-dimensional noise from a point alone, with no state that changes between
 * calls. The point is skewed onto a square grid to find its cell, and the cell is split into two
 * triangles. Each corner of the point's triangle picks a gradient through the permutation table,
 * and the three faded contributions are summed and scaled.
 */
#include "engine/core/simplex_noise.h"

#include <cmath>
#include <cstdint>

namespace tq {
namespace {

constexpr double kSkew = 0.3660254037844386;    // (sqrt(3) - 1) / 2
constexpr double kUnskew = 0.21132486540518713; // (3 - sqrt(3)) / 6

constexpr uint8_t kPermutation[256] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
};

// The x and y of the twelve cube-edge gradients.
constexpr double kGradients[12][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0},
                                      {1, 0}, {-1, 0}, {0, 1},  {0, -1}, {0, 1},  {0, -1}};

// The table repeated: indices up to 511 wrap onto it.
int permutation(int index) { return kPermutation[index & 255]; }

// A corner's influence falls with the fourth power of t and ends at squared distance 0.5, which is
// the triangle's height squared. It has therefore faded to zero at the opposite edge, so no jump
// appears when a neighbouring triangle swaps the corner. With dx 0.5, dy 0 and gradient (1, 1), t
// is 0.25 and the result 0.00390625 * 0.5.
double cornerContribution(int gradient, double dx, double dy) {
    double t = 0.5 - dx * dx - dy * dy;
    if (t < 0)
        return 0;
    t *= t;
    const double* g = kGradients[gradient % 12];
    return t * t * (g[0] * dx + g[1] * dy);
}

} // namespace

double simplexNoise2D(double x, double y) {
    const double s = (x + y) * kSkew;
    // Floor, not truncation, keeps cells even below zero: (-0.5, 0) skews to about (-0.68, -0.18),
    // which is cell (-1, -1).
    const int64_t i = static_cast<int64_t>(std::floor(x + s));
    const int64_t j = static_cast<int64_t>(std::floor(y + s));
    const double t = static_cast<double>(i + j) * kUnskew;
    const double x0 = x - (static_cast<double>(i) - t);
    const double y0 = y - (static_cast<double>(j) - t);
    // The middle corner is the one of the triangle (lower or upper) the point lies in.
    const int i1 = x0 > y0 ? 1 : 0;
    // For x0 0.5 and y0 0.2 the middle corner is (1, 0). A tie takes (0, 1).
    const int j1 = 1 - i1;
    // The mask also maps negative cells into 0 to 255 (-1 becomes 255), so gradients repeat every
    // 256 cells.
    const int ii = static_cast<int>(i & 255);
    const int jj = static_cast<int>(j & 255);
    const double n0 = cornerContribution(permutation(ii + permutation(jj)), x0, y0);
    // One grid step along either axis moves both unskewed coordinates by -kUnskew, hence the added
    // term here and twice that for the far corner.
    const double n1 = cornerContribution(permutation(ii + i1 + permutation(jj + j1)), x0 - i1 + kUnskew,
                                         y0 - j1 + kUnskew);
    const double n2 = cornerContribution(permutation(ii + 1 + permutation(jj + 1)), x0 - 1 + 2 * kUnskew,
                                         y0 - 1 + 2 * kUnskew);
    // The factor brings the small sum to roughly -1 to 1.
    return 70 * (n0 + n1 + n2);
}

} // namespace tq
