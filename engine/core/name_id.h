#pragma once

#include <cstdint>
#include <string_view>

namespace tq {

// 64-bit id of a name (messages, tokens, components, groups, joints, tracks, properties, actions).
using NameId = uint64_t;
// 32-bit id of a resource class: a hash of its class name, or a literal four-character tag.
using TypeId = uint32_t;

inline constexpr uint32_t kNameHashSeed = 13579;

namespace detail {

constexpr uint64_t rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
constexpr uint32_t rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

constexpr uint64_t fmix64(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

constexpr uint32_t fmix32(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6bU;
    h ^= h >> 13;
    h *= 0xc2b2ae35U;
    h ^= h >> 16;
    return h;
}

constexpr uint64_t byteAt(const char* p, int i) { return static_cast<uint8_t>(p[i]); }

constexpr uint64_t load64(const char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | byteAt(p, i);
    return v;
}

constexpr uint32_t load32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint32_t>(byteAt(p, i));
    return v;
}

struct Hash128 {
    uint64_t h1;
    uint64_t h2;
};

// MurmurHash3_x64_128, the published algorithm; blocks read little-endian, tail bytes unsigned.
constexpr Hash128 murmur3_x64_128(const char* data, int len, uint32_t seed) {
    const int nblocks = len / 16;
    uint64_t h1 = seed, h2 = seed;
    constexpr uint64_t c1 = 0x87c37b91114253d5ULL;
    constexpr uint64_t c2 = 0x4cf5ad432745937fULL;
    for (int i = 0; i < nblocks; ++i) {
        uint64_t k1 = load64(data + i * 16);
        uint64_t k2 = load64(data + i * 16 + 8);
        k1 *= c1; k1 = rotl64(k1, 31); k1 *= c2; h1 ^= k1;
        h1 = rotl64(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;
        k2 *= c2; k2 = rotl64(k2, 33); k2 *= c1; h2 ^= k2;
        h2 = rotl64(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
    }
    const char* tail = data + nblocks * 16;
    const int rest = len & 15;
    uint64_t k1 = 0, k2 = 0;
    for (int i = rest - 1; i >= 8; --i)
        k2 ^= byteAt(tail, i) << ((i - 8) * 8);
    if (rest > 8) {
        k2 *= c2; k2 = rotl64(k2, 33); k2 *= c1; h2 ^= k2;
    }
    for (int i = (rest > 8 ? 8 : rest) - 1; i >= 0; --i)
        k1 ^= byteAt(tail, i) << (i * 8);
    if (rest > 0) {
        k1 *= c1; k1 = rotl64(k1, 31); k1 *= c2; h1 ^= k1;
    }
    h1 ^= static_cast<uint64_t>(len);
    h2 ^= static_cast<uint64_t>(len);
    h1 += h2;
    h2 += h1;
    h1 = fmix64(h1);
    h2 = fmix64(h2);
    h1 += h2;
    h2 += h1;
    return {h1, h2};
}

// MurmurHash3_x86_32, the published algorithm.
constexpr uint32_t murmur3_x86_32(const char* data, int len, uint32_t seed) {
    const int nblocks = len / 4;
    uint32_t h1 = seed;
    constexpr uint32_t c1 = 0xcc9e2d51U;
    constexpr uint32_t c2 = 0x1b873593U;
    for (int i = 0; i < nblocks; ++i) {
        uint32_t k1 = load32(data + i * 4);
        k1 *= c1; k1 = rotl32(k1, 15); k1 *= c2;
        h1 ^= k1; h1 = rotl32(h1, 13); h1 = h1 * 5 + 0xe6546b64U;
    }
    const char* tail = data + nblocks * 4;
    uint32_t k1 = 0;
    switch (len & 3) {
    case 3: k1 ^= static_cast<uint32_t>(byteAt(tail, 2)) << 16; [[fallthrough]];
    case 2: k1 ^= static_cast<uint32_t>(byteAt(tail, 1)) << 8; [[fallthrough]];
    case 1:
        k1 ^= static_cast<uint32_t>(byteAt(tail, 0));
        k1 *= c1; k1 = rotl32(k1, 15); k1 *= c2; h1 ^= k1;
    }
    h1 ^= static_cast<uint32_t>(len);
    return fmix32(h1);
}

} // namespace detail

// MurmurHash3 x64-128 of the bytes with seed 13579 in both lanes; writes both lanes (first,
// then second). The first lane is the name id.
void hashName(const void* bytes, int32_t length, uint64_t out[2]);

// Name id of a text: its bytes exactly as stored, no terminator.
constexpr NameId hashString(std::string_view text) {
    return detail::murmur3_x64_128(text.data(), static_cast<int>(text.size()), kNameHashSeed).h1;
}

// MurmurHash3 x86-32 of the bytes with seed 13579: the hashed type id of a class name.
void hashTypeName(const void* bytes, int32_t length, uint32_t* out);

constexpr TypeId hashTypeName(std::string_view name) {
    return detail::murmur3_x86_32(name.data(), static_cast<int>(name.size()), kNameHashSeed);
}

// A literal four-character tag as a little-endian 32-bit id ("ANIM" -> 0x4D494E41).
constexpr TypeId makeTag(std::string_view tag) {
    TypeId id = 0;
    for (size_t i = 0; i < 4; ++i)
        id |= static_cast<TypeId>(static_cast<uint8_t>(i < tag.size() ? tag[i] : ' ')) << (8 * i);
    return id;
}

} // namespace tq
