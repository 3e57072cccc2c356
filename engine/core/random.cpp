#include "engine/core/random.h"

#include <mutex>
#include <random>

namespace tq {
namespace {

// One lock over the generator and the cached normal value: draws are short, and one shared
// sequence is what every caller expects.
struct SharedGenerator {
    std::mutex mutex;
    std::mt19937 engine{std::random_device{}()};
    PolarGaussian gaussian;
};

SharedGenerator& shared() {
    static SharedGenerator generator;
    return generator;
}

// Created at static initialisation, before any thread of the program starts.
[[maybe_unused]] const SharedGenerator& kCreatedEarly = shared();

} // namespace

void seedRandom(uint32_t seed) {
    SharedGenerator& g = shared();
    const std::lock_guard lock(g.mutex);
    g.engine.seed(seed);
    g.gaussian.forget();
}

uint32_t RandomU32() {
    SharedGenerator& g = shared();
    const std::lock_guard lock(g.mutex);
    return static_cast<uint32_t>(g.engine());
}

uint64_t RandomU64() {
    SharedGenerator& g = shared();
    const std::lock_guard lock(g.mutex);
    const uint64_t high = g.engine();
    return (high << 32) | static_cast<uint32_t>(g.engine());
}

float randomUnit() { return unitFromBits(RandomU32()); }

float randomSigned() { return 2 * randomUnit() - 1; }

float randomGaussian() {
    SharedGenerator& g = shared();
    const std::lock_guard lock(g.mutex);
    return g.gaussian.next([&g] { return unitFromBits(static_cast<uint32_t>(g.engine())); });
}

float randomGaussian(float mean, float deviation) {
    return deviation == 0 ? mean : mean + deviation * randomGaussian();
}

} // namespace tq
