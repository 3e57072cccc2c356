#pragma once

#include <cmath>
#include <cstdint>

// The process-wide random generator: one Mersenne Twister seeded once from the system's random
// device, shared by every subsystem and safe to call from any thread. The game never reseeds it;
// tests and match replays reseed it to repeat a run.
namespace tq {

// Restarts the shared generator from the seed and forgets the cached normal value, so the draws
// that follow repeat for the same seed.
void seedRandom(uint32_t seed);

// Uniform over 0 .. 4294967295.
uint32_t RandomU32();
// Uniform over the full 64-bit range: two draws taken together.
uint64_t RandomU64();
// Uniform in [0, 1]: the largest draws round up to exactly 1.
float randomUnit();
// Uniform in [-1, 1].
float randomSigned();
// Normally distributed with mean 0 and deviation 1.
float randomGaussian();
// Normally distributed; a deviation of 0 gives the mean itself.
float randomGaussian(float mean, float deviation);

// One 32-bit draw divided by 2^32 in single precision.
constexpr float unitFromBits(uint32_t bits) { return static_cast<float>(bits) * (1.0f / 4294967296.0f); }

// The polar method for normal draws from a source of unit floats (as randomUnit gives), keeping
// the second value of each pair for the next call.
class PolarGaussian {
public:
    template <typename UnitSource>
    float next(UnitSource&& drawUnit) {
        if (hasCached_) {
            hasCached_ = false;
            return cached_;
        }
        float a, b, s;
        do {
            a = 2 * drawUnit() - 1;
            b = 2 * drawUnit() - 1;
            s = a * a + b * b;
        } while (s >= 1 || s == 0);  // s == 0 would take the log of 0
        const float f = std::sqrt(-2 * std::log(s) / s);
        cached_ = b * f;
        hasCached_ = true;
        return a * f;
    }

    void forget() { hasCached_ = false; }

private:
    bool hasCached_ = false;
    float cached_ = 0;
};

} // namespace tq
