/*
 * Checks the text helpers that split, trim and parse number lists, mostly by comparing whole
 * result lists. The split and parse functions append to the caller's list, so the tests start from
 * an empty one unless appending is the point.
 */
#include "engine/core/text_utils.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

Strings split(std::string_view text, std::string_view delimiters, bool skipEmpty) {
    Strings out;
    tq::splitString(text, out, delimiters, skipEmpty);
    return out;
}

TEST(TextUtilsTest, SplitString) {
    // Pieces are trimmed of blanks: " b " comes out as "b".
    EXPECT_EQ(split("a, b ,c", ",", true), (Strings{"a", "b", "c"}));
    EXPECT_EQ(split("a;;b", ";", false), (Strings{"a", "", "b"}));
    EXPECT_EQ(split("a;;b", ";", true), (Strings{"a", "b"}));
    // A delimiter at the end opens one more, empty piece.
    EXPECT_EQ(split("a;", ";", false), (Strings{"a", ""}));
    EXPECT_EQ(split("", ",", false), (Strings{""}));
    // Empty text counts as a single empty piece, which skipping removes.
    EXPECT_EQ(split("", ",", true), (Strings{}));
    // Emptiness is judged before trimming: a piece of blanks stays, as an empty text.
    EXPECT_EQ(split("a,  ,b", ",", true), (Strings{"a", "", "b"}));
    // Every delimiter character separates on its own.
    EXPECT_EQ(split("a;b\nc", ";\n", true), (Strings{"a", "b", "c"}));
}

TEST(TextUtilsTest, SplitAppendsToTheList) {
    Strings out{"kept"};
    tq::splitString("x,y", out, ",", true);
    EXPECT_EQ(out, (Strings{"kept", "x", "y"}));
}

TEST(TextUtilsTest, Trim) {
    EXPECT_EQ(tq::trim("  ab c ", " "), "ab c");
    EXPECT_EQ(tq::trim("   ", " "), "");
    EXPECT_EQ(tq::trim("", " "), "");
    // With no characters to trim, even blanks stay.
    EXPECT_EQ(tq::trim(" a ", ""), " a ");
    EXPECT_EQ(tq::trim("\t x\t", " \t"), "x");
}

TEST(TextUtilsTest, ParseNumberLists) {
    std::vector<int> ints;
    tq::parseIntVector("1,2, 3", ints);
    EXPECT_EQ(ints, (std::vector<int>{1, 2, 3}));
    ints.clear();
    // Parsing stops at the first piece that is no number: 4 is kept and 5 is never reached.
    tq::parseIntVector("4,x,5", ints);
    EXPECT_EQ(ints, (std::vector<int>{4}));
    ints.clear();
    tq::parseIntVector("", ints);
    EXPECT_TRUE(ints.empty());

    // The 7 already in the list must survive in front of the parsed values.
    std::vector<float> floats{7.0f};
    tq::parseFloatVector("0.5,1e2", floats);
    EXPECT_EQ(floats, (std::vector<float>{7.0f, 0.5f, 100.0f}));
}

} // namespace
