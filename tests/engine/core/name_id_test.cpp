#include "engine/core/name_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(NameIdTest, KnownValuesOfAbc) {
    EXPECT_EQ(tq::hashString("abc"), 0xFA799073B9C67CA4ULL);
    EXPECT_EQ(tq::hashTypeName("abc"), 0x3E8885E8u);
}

// The check value that the hashes' published test suite computes: each length 0 to 255 of the
// bytes 0, 1, 2, ... hashed with seed 256 - length, the results concatenated and hashed with seed
// 0, and the first four bytes of that read little-endian. It covers every block count and tail
// length that names of up to 255 bytes reach.
TEST(NameIdTest, PublishedVerificationValues) {
    char key[256];
    std::vector<uint8_t> narrow;
    std::vector<uint8_t> wide;
    const auto append = [](std::vector<uint8_t>& out, uint64_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            out.push_back(static_cast<uint8_t>(value >> (8 * b)));
    };
    for (int length = 0; length < 256; ++length) {
        key[length] = static_cast<char>(length);
        const auto seed = static_cast<uint32_t>(256 - length);
        append(narrow, tq::detail::murmur3_x86_32(key, length, seed), 4);
        const tq::detail::Hash128 hash = tq::detail::murmur3_x64_128(key, length, seed);
        append(wide, hash.h1, 8);
        append(wide, hash.h2, 8);
    }
    const auto* narrowBytes = reinterpret_cast<const char*>(narrow.data());
    const auto* wideBytes = reinterpret_cast<const char*>(wide.data());
    EXPECT_EQ(tq::detail::murmur3_x86_32(narrowBytes, static_cast<int>(narrow.size()), 0), 0xB0F57EE3u);
    EXPECT_EQ(static_cast<uint32_t>(tq::detail::murmur3_x64_128(wideBytes, static_cast<int>(wide.size()), 0).h1),
              0x6384BA69u);
}

TEST(NameIdTest, PointerFormsAgreeWithTextForms) {
    // Lengths across the 16-byte block and every tail length of both hashes.
    const std::string text = "The quick brown fox jumps over the lazy dog, twice over.";
    for (size_t len = 0; len <= text.size(); ++len) {
        uint64_t out[2] = {};
        tq::hashName(text.data(), static_cast<int32_t>(len), out);
        EXPECT_EQ(out[0], tq::hashString(std::string_view(text).substr(0, len))) << len;
        uint32_t type = 0;
        tq::hashTypeName(text.data(), static_cast<int32_t>(len), &type);
        EXPECT_EQ(type, tq::hashTypeName(std::string_view(text).substr(0, len))) << len;
    }
}

TEST(NameIdTest, EmptyNameIsTheFinalisedSeed) {
    EXPECT_NE(tq::hashString(""), 0u);
    EXPECT_NE(tq::hashTypeName(""), 0u);
    // MurmurHash3 x86-32 of nothing is fmix32(seed).
    EXPECT_EQ(tq::hashTypeName(""), tq::detail::fmix32(tq::kNameHashSeed));
}

TEST(NameIdTest, CaseAndBytesMatter) {
    EXPECT_NE(tq::hashString("Sun"), tq::hashString("sun"));
    EXPECT_NE(tq::hashString("a"), tq::hashString(std::string_view("a\0", 2)));
}

TEST(NameIdTest, IdsAreComputableAtCompileTime) {
    constexpr tq::NameId id = tq::hashString("abc");
    static_assert(id == 0xFA799073B9C67CA4ULL);
    static_assert(tq::hashTypeName("abc") == 0x3E8885E8u);
}

TEST(NameIdTest, LiteralTagsAreLittleEndianBytes) {
    EXPECT_EQ(tq::makeTag("ANIM"), 0x4D494E41u);
    EXPECT_EQ(tq::makeTag("DDS "), 0x20534444u);
}

} // namespace
