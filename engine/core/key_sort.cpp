#include "engine/core/key_sort.h"

#include "engine/core/assert.h"

#include <algorithm>
#include <array>
#include <bit>

namespace tq {
namespace {

constexpr size_t kBytes = sizeof(uint64_t);
constexpr size_t kBuckets = 256;
// Below this many keys a comparison sort is quicker than counting the eight bytes.
constexpr size_t kCountingFrom = 64;
// A float's bits order as the float does from +0 up to +infinity; above are NaNs and negatives.
constexpr uint32_t kInfinityBits = 0x7f800000u;

using Counts = std::array<std::array<uint32_t, kBuckets>, kBytes>;

unsigned byteOf(uint64_t key, size_t b) { return static_cast<unsigned>(key >> (8 * b)) & 0xffu; }

// Moves the keys from `from` into `to` by byte b, keeping the order of keys with the same byte.
void scatter(const std::vector<uint64_t>& from, std::vector<uint64_t>& to, const std::array<uint32_t, kBuckets>& count,
             size_t b) {
    std::array<uint32_t, kBuckets> next;
    uint32_t start = 0;
    for (size_t v = 0; v < kBuckets; ++v) {
        next[v] = start;
        start += count[v];
    }
    for (uint64_t key : from)
        to[next[byteOf(key, b)]++] = key;
}

} // namespace

// Only the bytes in which some keys differ are counted and passed over.
void sortKeys(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch) {
    TQ_ASSERT(keys.size() <= UINT32_MAX);
    if (keys.size() < kCountingFrom) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    uint64_t any = 0;
    uint64_t all = ~uint64_t{0};
    for (uint64_t key : keys) {
        any |= key;
        all &= key;
    }
    std::array<size_t, kBytes> varying;
    size_t count = 0;
    for (size_t b = 0; b < kBytes; ++b) {
        if (byteOf(any ^ all, b) != 0)
            varying[count++] = b;
    }
    Counts counts{};
    for (uint64_t key : keys) {
        for (size_t k = 0; k < count; ++k)
            ++counts[k][byteOf(key, varying[k])];
    }
    scratch.resize(keys.size());
    for (size_t k = 0; k < count; ++k) {
        scatter(keys, scratch, counts[k], varying[k]);
        keys.swap(scratch);
    }
}

// A value and its place as one key: the place orders equal values as a stable sort does.
const std::vector<uint32_t>& StableValueOrder::sort(const std::vector<float>& values) {
    TQ_ASSERT(values.size() <= UINT32_MAX);
    keys_.clear();
    places_.clear();
    bool keyed = true;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
        keyed = keyed && bits <= kInfinityBits;
        keys_.push_back(uint64_t{bits} << 32 | i);
        places_.push_back(static_cast<uint32_t>(i));
    }
    if (!keyed) {
        std::stable_sort(places_.begin(), places_.end(), [&values](uint32_t p, uint32_t q) { return values[p] < values[q]; });
        return places_;
    }
    sortKeys(keys_, scratch_);
    for (size_t k = 0; k < keys_.size(); ++k)
        places_[k] = static_cast<uint32_t>(keys_[k]);
    return places_;
}

} // namespace tq
