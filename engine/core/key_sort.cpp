#include "engine/core/key_sort.h"

#include "engine/core/assert.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace tq {
namespace {

// Digits of up to 11 bits: a pass's counts (2,048 of them) stay in the first-level cache.
constexpr unsigned kMostDigitBits = 11;
// Only a value's 32 bits are counted: three passes at most.
constexpr unsigned kMostPasses = 3;
// Below this many keys a comparison sort is quicker than counting their digits.
constexpr size_t kCountingFrom = 64;
// A float's bits order as the float does from +0 up to +infinity; above are NaNs and negatives.
constexpr uint32_t kInfinityBits = 0x7f800000u;

// The digits of the bits in which some keys differ, from the lowest: the bits around them are the
// same in every key, and so order nothing.
struct Digits {
    unsigned low = 0;
    unsigned bits = 0;
    unsigned passes = 0;

    explicit Digits(uint64_t varying) {
        if (varying == 0)
            return;
        low = static_cast<unsigned>(std::countr_zero(varying));
        const unsigned span = 64 - static_cast<unsigned>(std::countl_zero(varying)) - low;
        passes = (span + kMostDigitBits - 1) / kMostDigitBits;
        bits = (span + passes - 1) / passes;
    }
    size_t buckets() const { return size_t{1} << bits; }
    uint64_t mask() const { return buckets() - 1; }
};

// Counts the keys of each digit of every pass, the passes' counts one after the other; the passes
// known when compiled, so that a key's digits are taken in one unrolled run.
template <unsigned Passes>
void countDigits(const std::vector<uint64_t>& keys, uint32_t* counts, const Digits& digits) {
    const size_t buckets = digits.buckets();
    const uint64_t mask = digits.mask();
    for (uint64_t key : keys) {
        uint64_t rest = key >> digits.low;
        for (unsigned p = 0; p < Passes; ++p) {
            ++counts[p * buckets + static_cast<size_t>(rest & mask)];
            rest >>= digits.bits;
        }
    }
}

void countDigits(const std::vector<uint64_t>& keys, uint32_t* counts, const Digits& digits) {
    static_assert(kMostPasses == 3, "one case a number of passes");
    switch (digits.passes) {
    case 1:
        return countDigits<1>(keys, counts, digits);
    case 2:
        return countDigits<2>(keys, counts, digits);
    default:
        return countDigits<3>(keys, counts, digits);
    }
}

// Moves the keys from `from` into `to` by the pass's digit, keeping the order of keys with the same
// digit; `count` holds the keys of each digit and becomes their starts.
void scatter(const std::vector<uint64_t>& from, std::vector<uint64_t>& to, uint32_t* count, const Digits& digits,
             unsigned pass) {
    uint32_t start = 0;
    for (size_t v = 0; v < digits.buckets(); ++v) {
        const uint32_t n = count[v];
        count[v] = start;
        start += n;
    }
    const unsigned shift = digits.low + pass * digits.bits;
    const uint64_t mask = digits.mask();
    uint64_t* out = to.data();
    for (uint64_t key : from)
        out[count[static_cast<size_t>((key >> shift) & mask)]++] = key;
}

// Stable counting passes over the digits of the bits set in `varying`, from the lowest: keys that
// differ only outside them keep their order.
void countingSort(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch, uint64_t varying) {
    const Digits digits(varying);
    if (digits.passes == 0)
        return;
    TQ_ASSERT(digits.passes <= kMostPasses);
    thread_local std::vector<uint32_t> counts;
    counts.assign(digits.passes * digits.buckets(), 0);
    countDigits(keys, counts.data(), digits);
    scratch.resize(keys.size());
    for (unsigned p = 0; p < digits.passes; ++p) {
        scatter(keys, scratch, &counts[p * digits.buckets()], digits, p);
        keys.swap(scratch);
    }
}

// The bits in which some of the keys differ, above the lowest `below` bits.
uint64_t varyingBits(const std::vector<uint64_t>& keys, unsigned below) {
    uint64_t any = 0;
    uint64_t all = ~uint64_t{0};
    for (uint64_t key : keys) {
        any |= key;
        all &= key;
    }
    return (any ^ all) >> below << below;
}

} // namespace

// A value and its place as one key, the place in the bits below the value's: the place orders
// equal values as a stable sort does.
const std::vector<uint32_t>& StableValueOrder::sort(const std::vector<float>& values) {
    TQ_ASSERT(values.size() <= UINT32_MAX);
    const auto placeBits = static_cast<unsigned>(std::bit_width(values.size()));
    keys_.resize(values.size());
    places_.resize(values.size());
    bool keyed = true;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
        keyed = keyed && bits <= kInfinityBits;
        keys_[i] = uint64_t{bits} << placeBits | i;
    }
    if (!keyed) {
        std::iota(places_.begin(), places_.end(), 0u);
        std::stable_sort(places_.begin(), places_.end(), [&values](uint32_t p, uint32_t q) { return values[p] < values[q]; });
        return places_;
    }
    // The keys are made in the order of their places, which the stable passes keep among equal
    // values: only the values' bits need counting.
    if (keys_.size() < kCountingFrom)
        std::sort(keys_.begin(), keys_.end());
    else
        countingSort(keys_, scratch_, varyingBits(keys_, placeBits));
    const uint64_t placeMask = (uint64_t{1} << placeBits) - 1;
    for (size_t k = 0; k < keys_.size(); ++k)
        places_[k] = static_cast<uint32_t>(keys_[k] & placeMask);
    return places_;
}

} // namespace tq
