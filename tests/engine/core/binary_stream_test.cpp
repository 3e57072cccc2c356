/*
 * Checks binary stream helpers by writing values, arrays and strings to memory and reading them
 * back, then by reading from streams that hold too little. Reads report failure through their
 * result, and the tests also look at what a refused read leaves in its output.
 */
#include "engine/core/binary_stream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::istringstream streamOf(const std::string& bytes) { return std::istringstream(bytes); }

TEST(BinaryStreamTest, ReadsWhatWasWritten) {
    std::ostringstream out;
    tq::writeValue(out, uint32_t{7});
    tq::writeArray(out, std::vector<uint16_t>{1, 2, 3});
    out << "tail";
    std::istringstream in(out.str());
    // Four bytes for the uint32_t, three times two for the array and four for the tail; neither
    // the array nor the tail stores a length.
    EXPECT_EQ(tq::bytesLeft(in), 4u + 6u + 4u);
    uint32_t value = 0;
    ASSERT_TRUE(tq::readValue(in, value));
    EXPECT_EQ(value, 7u);
    std::vector<uint16_t> values;
    ASSERT_TRUE(tq::readArray(in, values, 3));
    EXPECT_EQ(values, (std::vector<uint16_t>{1, 2, 3}));
    std::string text;
    ASSERT_TRUE(tq::readString(in, text, 4));
    EXPECT_EQ(text, "tail");
    EXPECT_EQ(tq::bytesLeft(in), 0u);
}

TEST(BinaryStreamTest, SizedStringsCarryTheirLength) {
    std::ostringstream out;
    tq::writeSizedString(out, std::string("a\0b", 3));
    tq::writeSizedString(out, "");
    // The length is four bytes, lowest first: 3, then the three characters with their inner zero,
    // then an empty string that is just a zero length, 11 bytes in all.
    EXPECT_EQ(out.str(), std::string("\x03\0\0\0a\0b\0\0\0\0", 11));
    std::istringstream in(out.str());
    std::string text;
    ASSERT_TRUE(tq::readSizedString(in, text));
    EXPECT_EQ(text, std::string("a\0b", 3));
    ASSERT_TRUE(tq::readSizedString(in, text));
    EXPECT_EQ(text, "");
}

TEST(BinaryStreamTest, RefusesWhatTheStreamDoesNotHold) {
    {
        // A value cut short.
        auto in = streamOf("abc");
        uint32_t value = 0;
        EXPECT_FALSE(tq::readValue(in, value));
    }
    {
        // A count beyond the bytes left allocates nothing.
        auto in = streamOf(std::string(10, 'x'));
        std::vector<uint64_t> values{9};
        // Two values need 16 bytes and 10 are left. The refusal also clears the 9 put in
        // beforehand.
        EXPECT_FALSE(tq::readArray(in, values, 2));
        EXPECT_TRUE(values.empty());
        // Eight bytes times 2^62 is 2^65, which wraps to 0 in 64 bits, so a check on the plain
        // product would let this count through.
        EXPECT_FALSE(tq::readArray(in, values, uint64_t{1} << 62));
        EXPECT_EQ(tq::bytesLeft(in), 10u);
    }
    {
        // A length beyond the bytes left.
        auto in = streamOf("short");
        std::string text = "old";
        EXPECT_FALSE(tq::readString(in, text, 6));
        EXPECT_EQ(text, "");
        EXPECT_FALSE(tq::readString(in, text, ~uint64_t{0}));
    }
    {
        // A sized string whose length runs past the end, or whose length is cut short.
        auto in = streamOf(std::string("\xff\xff\xff\xff" "abc", 7));
        std::string text = "old";
        EXPECT_FALSE(tq::readSizedString(in, text));
        EXPECT_EQ(text, "");
        // Two bytes where the length needs four.
        auto cut = streamOf(std::string("\x01\0", 2));
        text = "old";
        EXPECT_FALSE(tq::readSizedString(cut, text));
        EXPECT_EQ(text, "");
    }
    {
        // A failed stream holds nothing.
        auto in = streamOf("abcd");
        in.setstate(std::ios::failbit);
        EXPECT_EQ(tq::bytesLeft(in), 0u);
    }
}

} // namespace
