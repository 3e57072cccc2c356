#include "engine/core/name_id.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameIdTest, KnownValuesOfAbc) {
    EXPECT_EQ(tq::hashString("abc"), 0xFA799073B9C67CA4ULL);
    EXPECT_EQ(tq::hashTypeName("abc"), 0x3E8885E8u);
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
