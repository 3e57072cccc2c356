/*
 * Applies tag keys with their values to a style and compares the fields afterwards. The prefix of
 * a colour key selects the corners it sets, while a number key sets one field or, for scale, two.
 * The result of `apply` tells whether the key is known, not whether its value could be read.
 */
#include "engine/render/text_style.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tq::TextStyle;
using tq::Vector4;

constexpr Vector4 kWhite{1, 1, 1, 1};
constexpr Vector4 kSet{0.5f, 0.25f, 0, 1};

TEST(TextStyleTest, ColourKeysSetTheirCorners) {
    struct Case {
        const char* key;
        bool tl, bl, tr, br;
    };
    // The flags follow the index order of the style's corner arrays: top left, bottom left, top
    // right, bottom right.
    const Case cases[] = {{"color", 1, 1, 1, 1}, {"tcolor", 1, 0, 1, 0},  {"bcolor", 0, 1, 0, 1},
                          {"lcolor", 1, 1, 0, 0}, {"rcolor", 0, 0, 1, 1}, {"tlcolor", 1, 0, 0, 0},
                          {"blcolor", 0, 1, 0, 0}, {"trcolor", 0, 0, 1, 0}, {"brcolor", 0, 0, 0, 1}};
    for (const Case& c : cases) {
        for (const std::string kind : {"color", "border"}) {
            std::string key = c.key;
            // Swaps the last five letters, the "color" ending, so that "tlcolor" also gives
            // "tlborder" and one table covers both arrays.
            key.replace(key.size() - 5, 5, kind);
            TextStyle style;
            // Commas and spaces both separate components, so the mixed value still gives all four.
            EXPECT_TRUE(style.apply(key, "0.5,0.25 0,1")) << key;
            const auto& corners = kind == "color" ? style.colour : style.border;
            const auto& others = kind == "color" ? style.border : style.colour;
            const bool expected[4] = {c.tl, c.bl, c.tr, c.br};
            for (int corner = 0; corner < 4; ++corner) {
                EXPECT_EQ(corners[corner], expected[corner] ? kSet : kWhite) << key << " corner " << corner;
                EXPECT_EQ(others[corner], kWhite) << key;
            }
        }
    }
}

// Reading stops at the x, so the 0 after it is not used. Green, blue and alpha come from the top
// left corner, the first one tcolor sets, and the finished colour goes to both corners; the top
// right one loses its 0.9 values.
TEST(TextStyleTest, ColourComponentsNotReadKeepTheFirstCornersValues) {
    TextStyle style;
    style.colour[TextStyle::kTopLeft] = {0.1f, 0.2f, 0.3f, 0.4f};
    style.colour[TextStyle::kTopRight] = {0.9f, 0.9f, 0.9f, 0.9f};
    ASSERT_TRUE(style.apply("tcolor", "0.7,x,0"));
    EXPECT_EQ(style.colour[TextStyle::kTopLeft], (Vector4{0.7f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(style.colour[TextStyle::kTopRight], (Vector4{0.7f, 0.2f, 0.3f, 0.4f}));
}

TEST(TextStyleTest, NumberKeysSetTheirField) {
    struct Case {
        const char* key;
        float TextStyle::*field;
    };
    const Case cases[] = {{"upshear", &TextStyle::upshear},       {"downshear", &TextStyle::downshear},
                          {"leftshear", &TextStyle::leftshear},   {"rightshear", &TextStyle::rightshear},
                          {"xoffset", &TextStyle::xoffset},       {"yoffset", &TextStyle::yoffset},
                          {"kerning", &TextStyle::kerning},       {"xscale", &TextStyle::xscale},
                          {"yscale", &TextStyle::yscale}};
    for (const Case& c : cases) {
        TextStyle style;
        EXPECT_TRUE(style.apply(c.key, "2.5")) << c.key;
        EXPECT_FLOAT_EQ(style.*c.field, 2.5f) << c.key;
    }
    // The scale key has no field of its own and sets both axes.
    TextStyle style;
    EXPECT_TRUE(style.apply("scale", "3"));
    EXPECT_FLOAT_EQ(style.xscale, 3.0f);
    EXPECT_FLOAT_EQ(style.yscale, 3.0f);
}

// A known key returns true even when its value is unreadable, so true does not mean that something
// changed. The keys font and material are no style fields and return false here.
TEST(TextStyleTest, UnknownKeysAndUnreadableValuesChangeNothing) {
    const TextStyle before;
    { // keys of no field, compared exactly
        TextStyle style;
        for (const char* key : {"colour", "Color", "xcolor", "scales", "font", "material", ""})
            EXPECT_FALSE(style.apply(key, "0")) << key;
        EXPECT_EQ(style.colour, before.colour);
        EXPECT_FLOAT_EQ(style.xscale, 1.0f);
    }
    { // values that do not convert
        TextStyle style;
        EXPECT_TRUE(style.apply("scale", "big"));
        EXPECT_TRUE(style.apply("color", ""));
        EXPECT_FLOAT_EQ(style.xscale, 1.0f);
        EXPECT_EQ(style.colour, before.colour);
    }
}

} // namespace
