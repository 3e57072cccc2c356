#include "game/presentation/scenery_seed.h"

#include <atomic>
#include <random>

namespace {

// The seed in the low half, whether it is fixed in bit 32.
std::atomic<uint64_t> fixedSeed{0};
constexpr uint64_t kFixed = uint64_t{1} << 32;

} // namespace

void fixScenerySeed(std::optional<uint32_t> seed) { fixedSeed = seed ? kFixed | *seed : 0; }

uint32_t scenerySeed() {
    const uint64_t fixed = fixedSeed;
    if (fixed & kFixed)
        return static_cast<uint32_t>(fixed);
    std::random_device device;
    return device();
}
