#include "engine/core/random.h"

#include <mutex>

namespace tq {
namespace {

// One lock over the generator and the cached normal value: draws are short, and one shared
// sequence is what every caller expects.
struct SharedGenerator {
    std::mutex mutex;
    Random random{std::random_device{}()};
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
    g.random.seed(seed);
}

uint32_t RandomU32() {
    SharedGenerator& g = shared();
    const std::lock_guard lock(g.mutex);
    return g.random.u32();
}

uint64_t RandomU64() {
    SharedGenerator& g = shared();
    const std::lock_guard lock(g.mutex);
    return g.random.u64();
}

float randomUnit() { return unitFromBits(RandomU32()); }

float randomSigned() { return 2 * randomUnit() - 1; }

float randomGaussian() {
    SharedGenerator& g = shared();
    const std::lock_guard lock(g.mutex);
    return g.random.gaussian();
}

float randomGaussian(float mean, float deviation) {
    return deviation == 0 ? mean : mean + deviation * randomGaussian();
}

} // namespace tq
