#pragma once

#include <cmath>
#include <cstdint>
#include <random>

// Random numbers: the process-wide generator of the engine (free functions below), and generators
// of one's own (`Random`) for what must repeat apart from the rest of the process, as a match does.
namespace tq {

// The process-wide generator: one Mersenne Twister seeded once from the system's random device,
// shared by every subsystem and safe to call from any thread. The game never reseeds it; tests
// reseed it to repeat a run.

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

// A generator of one's own, drawing as the process-wide functions do: for one seed, each draw
// equals the draw of the same kind the shared generator gives after seedRandom of that seed.
// Unlocked: one owner, one thread at a time.
class Random {
public:
    Random() = default;
    explicit Random(uint32_t seed) { this->seed(seed); }

    // Restarts from the seed and forgets the cached normal value.
    void seed(uint32_t seed) {
        engine_.seed(seed);
        gaussian_.forget();
    }
    // As RandomU32, RandomU64, randomUnit, randomSigned and randomGaussian.
    uint32_t u32() { return static_cast<uint32_t>(engine_()); }
    uint64_t u64() {
        const uint64_t high = u32();
        return (high << 32) | u32();
    }
    float unit() { return unitFromBits(u32()); }
    float signedUnit() { return 2 * unit() - 1; }
    float gaussian() {
        return gaussian_.next([this] { return unit(); });
    }
    float gaussian(float mean, float deviation) { return deviation == 0 ? mean : mean + deviation * gaussian(); }

private:
    std::mt19937 engine_;
    PolarGaussian gaussian_;
};

} // namespace tq
