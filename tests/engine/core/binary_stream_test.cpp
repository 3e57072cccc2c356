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
        EXPECT_FALSE(tq::readArray(in, values, 2));
        EXPECT_TRUE(values.empty());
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
        // A failed stream holds nothing.
        auto in = streamOf("abcd");
        in.setstate(std::ios::failbit);
        EXPECT_EQ(tq::bytesLeft(in), 0u);
    }
}

} // namespace
