#pragma once

namespace tq {

// Classic 2-D simplex noise over the improved-Perlin permutation, roughly in -1..1; 0 at every
// lattice corner of the skewed grid and periodic over 256 cells of it.
double simplexNoise2D(double x, double y);

} // namespace tq
