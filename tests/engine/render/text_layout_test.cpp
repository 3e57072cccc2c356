/*
 * Lays short strings out in two small fonts with round metrics and compares corners, indices,
 * colours and runs with values worked out by hand. The fixture writes the fonts and a font library
 * to a temporary folder, loads them and points the global `tq::fontLibrary` at the result, where
 * font tags look up their names. A test then sets a limit, an alignment or a font on the shared
 * layout object, calls the `layout` helper and reads the output back quad by quad. The last test
 * checks which library entry becomes the default font.
 */
#include "engine/render/text_layout.h"

#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "engine/render/font.h"
#include "engine/render/font_library.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tq::Font;
using tq::TextLayout;
using tq::Vector3;
using tq::Vector4;

// Space advances 3; A and V are 7 wide, 10 high, advance 7, with A-V kerned by -2; é is 6 wide.
const char* const kMainFont = R"(<?xml version="1.0"?><font rid="Font">
  <common lineHeight="10" scaleW="100" scaleH="100"/>
  <chars><char id="32" xadvance="3"/>
    <char id="65" x="0" y="0" width="7" height="10" xadvance="7" chnl="15"/>
    <char id="86" x="10" y="0" width="7" height="10" xadvance="7" chnl="15"/>
    <char id="233" x="20" y="10" width="6" height="10" xadvance="6" chnl="15"/></chars>
  <kernings><kerning first="65" second="86" amount="-2"/></kernings></font>)";
// Twice the main font's sizes, so a quad's corner shows which font placed it.
const char* const kOtherFont = R"(<?xml version="1.0"?><font rid="Font"><common lineHeight="20"/>
  <chars><char id="32" xadvance="6"/><char id="65" width="14" height="20" xadvance="14"/></chars></font>)";

constexpr Vector4 kWhite{1, 1, 1, 1};

// A quad is four positions in the order top left, bottom left, top right, bottom right. The first
// line's top is y 0 and y falls going down, so a glyph 10 high there spans 0 to -10.
class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string main = dir_.write("main.fnt", kMainFont);
        const std::string other = dir_.write("other.fnt", kOtherFont);
        const std::string library = dir_.write("fonts.xml", "<fonts rid=\"RLIB\"><main rid=\"file://" + main +
                                                                "\"/><Other rid=\"file://" + other + "\"/></fonts>");
        library_ = tq::resourceCast<tq::ResourceLibrary>(manager_.get(library));
        ASSERT_NE(library_, nullptr);
        tq::fontLibrary = library_;
        main_ = tq::resourceCast<Font>(library_->get("main"));
        other_ = tq::resourceCast<Font>(library_->get("Other"));
        ASSERT_NE(main_, nullptr);
        ASSERT_NE(other_, nullptr);
        text_.font = main_;
    }
    // The global outlives the manager that loaded the library, so it is cleared after each test.
    // The default font test also relies on this, as it starts by expecting no library.
    void TearDown() override { tq::fontLibrary = nullptr; }

    void layout(const std::string& text) { text_.layout(text, text_.font ? text_.font : main_); }
    size_t quads() const { return text_.positions.size() / 4; }
    Vector3 topLeft(size_t quad) const { return text_.positions[quad * 4]; }
    Vector3 bottomRight(size_t quad) const { return text_.positions[quad * 4 + 3]; }

    tq::test::TempDir dir_;
    tq::ResourceManager manager_;
    tq::ResourceLibrary* library_ = nullptr;
    Font* main_ = nullptr;
    Font* other_ = nullptr;
    TextLayout text_;
};

// V starts at 7 - 2 = 5 and ends at 12, the text's width. Texture v runs from the bottom of the
// page, so pixel row 0 of 100 becomes 1.0 and row 10 becomes 0.9. Each quad takes four indices and
// a restart, ten for the two.
TEST_F(TextLayoutTest, QuadsFollowThePenWithKerning) {
    layout("AV");
    ASSERT_EQ(quads(), 2u);
    EXPECT_EQ(topLeft(0), (Vector3{0, 0, 0}));
    EXPECT_EQ(bottomRight(0), (Vector3{7, -10, 0}));
    EXPECT_EQ(topLeft(1), (Vector3{5, 0, 0}));
    EXPECT_EQ(text_.texCoords[4], (Vector3{0.1f, 1.0f, 0.0f}));
    EXPECT_EQ(text_.texCoords[7], (Vector3{0.17f, 0.9f, 0.0f}));
    EXPECT_EQ(text_.channels, std::vector<uint32_t>(8, 15));
    const uint32_t restart = TextLayout::kRestartIndex;
    EXPECT_EQ(text_.indices, (std::vector<uint32_t>{0, 1, 2, 3, restart, 4, 5, 6, 7, restart}));
    EXPECT_FLOAT_EQ(text_.width, 12.0f);
    EXPECT_FLOAT_EQ(text_.height, 10.0f);
    ASSERT_EQ(text_.runs.size(), 1u);
    EXPECT_EQ(text_.runs[0].firstIndex, 0u);
    EXPECT_EQ(text_.runs[0].indexCount, 10u);
    EXPECT_EQ(text_.runs[0].font, nullptr);
    EXPECT_EQ(text_.runs[0].material, nullptr);
}

TEST_F(TextLayoutTest, ColourTagColoursTheFollowingGlyphsInTheSameRun) {
    layout("A[[color=1,0,0,1]]A");
    ASSERT_EQ(quads(), 2u);
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(text_.colours[v], kWhite) << v;
        EXPECT_EQ(text_.colours[4 + v], (Vector4{1, 0, 0, 1})) << v;
        EXPECT_EQ(text_.borderColours[4 + v], kWhite) << v;
    }
    ASSERT_EQ(text_.runs.size(), 1u);
    EXPECT_EQ(text_.runs[0].indexCount, 10u);
}

// The second A starts at 7 and is 14 wide and 20 high in the other font, which gives the corner
// (21, -20). Runs count indices, five for each glyph with its restart, so the second run begins at
// 5.
TEST_F(TextLayoutTest, FontTagStartsARunOfTheLibrarysFont) {
    layout("A[[font=Other]]A");
    ASSERT_EQ(quads(), 2u);
    EXPECT_EQ(bottomRight(1), (Vector3{21, -20, 0}));
    ASSERT_EQ(text_.runs.size(), 2u);
    EXPECT_EQ(text_.runs[0].indexCount, 5u);
    EXPECT_EQ(text_.runs[0].font, nullptr);
    EXPECT_EQ(text_.runs[1].firstIndex, 5u);
    EXPECT_EQ(text_.runs[1].indexCount, 5u);
    EXPECT_EQ(text_.runs[1].font, other_);

    // A name that is no font returns to the text's font; a tag before any glyph opens no run.
    layout("[[font=Other]]A[[font=none]]A");
    ASSERT_EQ(text_.runs.size(), 2u);
    EXPECT_EQ(text_.runs[0].font, other_);
    EXPECT_EQ(text_.runs[1].font, nullptr);
    EXPECT_EQ(bottomRight(1), (Vector3{21, -10, 0}));

    // Without a font of its own the text returns to the font it started with.
    text_.font = nullptr;
    text_.layout("A[[font=none]]A", main_);
    ASSERT_EQ(text_.runs.size(), 2u);
    // A null font in a run stands for the text's own; as there is none here, the run has to name
    // the starting font.
    EXPECT_EQ(text_.runs[1].font, main_);
}

// Spaces make quads too: six letters and three spaces are nine. The space before the wrapped word
// moves down with it and lands at -3, so that the word starts at 0. The lines are 31 and 17 wide,
// the second with its trailing space; within 35 they shift by 2 and 9 when centred, by 4 and 18
// when right-aligned.
TEST_F(TextLayoutTest, WrapsTheWordThatCrossesTheLimitAndAlignsEachLine) {
    // "AA AA" is 31 wide, "AA AA AA" 48: the third word goes to the second line.
    struct Case {
        uint8_t alignment;
        float firstShift, secondShift;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 2, 9}, Case{2, 4, 18}}) {
        text_.maxWidth = 35;
        text_.alignment = c.alignment;
        layout("AA AA AA ");
        ASSERT_EQ(quads(), 9u);
        const float xs[] = {0, 7, 14, 17, 24, -3, 0, 7, 14};
        for (size_t q = 0; q < 9; ++q) {
            const bool second = q >= 5;
            EXPECT_FLOAT_EQ(topLeft(q).x, xs[q] + (second ? c.secondShift : c.firstShift)) << int(c.alignment) << " " << q;
            EXPECT_FLOAT_EQ(topLeft(q).y, second ? -10.0f : 0.0f) << q;
        }
        EXPECT_FLOAT_EQ(text_.width, 35.0f);
        EXPECT_FLOAT_EQ(text_.height, 20.0f);
    }
}

// Six letters take 42 against a limit of 20, but nothing stands before the word to break at, so no
// empty first line appears.
TEST_F(TextLayoutTest, AWordLongerThanTheLimitAtTheStartStaysOnTheFirstLine) {
    text_.maxWidth = 20;
    layout("AAAAAA");
    ASSERT_EQ(quads(), 6u);
    for (size_t q = 0; q < 6; ++q)
        EXPECT_FLOAT_EQ(topLeft(q).y, 0.0f) << q;
    EXPECT_FLOAT_EQ(text_.height, 10.0f);
}

// The last word is 20 wide with no space after it. It has to move down as a whole, é included:
// quad 5 is the space, quads 6 to 8 are the word.
TEST_F(TextLayoutTest, AMultiByteLastCharacterEndsItsWord) {
    text_.maxWidth = 35;
    layout("AA AA AA\xC3\xA9");
    ASSERT_EQ(quads(), 9u);
    EXPECT_FLOAT_EQ(topLeft(6).y, -10.0f);
    EXPECT_FLOAT_EQ(topLeft(7).y, -10.0f);
    EXPECT_EQ(topLeft(8), (Vector3{14, -10, 0}));
    // The two bytes make one glyph, that of U+00E9.
    EXPECT_EQ(text_.texCoords[32], (Vector3{0.2f, 0.9f, 0.0f}));
}

// A newline makes no quad but adds a line height of 10, even when no glyph follows it.
TEST_F(TextLayoutTest, NewlinesBreakLinesAndATrailingOneAddsALine) {
    layout("A\nV");
    ASSERT_EQ(quads(), 2u);
    // The new line starts without the kerning of A-V.
    EXPECT_EQ(topLeft(1), (Vector3{0, -10, 0}));
    EXPECT_FLOAT_EQ(text_.height, 20.0f);
    EXPECT_FLOAT_EQ(text_.width, 7.0f);

    layout("A");
    EXPECT_FLOAT_EQ(text_.height, 10.0f);
    layout("A\n");
    EXPECT_EQ(quads(), 1u);
    EXPECT_FLOAT_EQ(text_.height, 20.0f);
}

// The scale outlasts the newline: both lines are 20 high, which gives 40.
TEST_F(TextLayoutTest, ScaleTwoDoublesAdvancesAndLineHeight) {
    layout("[[scale=2]]AV\nA");
    ASSERT_EQ(quads(), 3u);
    EXPECT_EQ(bottomRight(0), (Vector3{14, -20, 0}));
    EXPECT_FLOAT_EQ(topLeft(1).x, 10.0f);  // 14 and twice the kerning of -2
    EXPECT_EQ(topLeft(2), (Vector3{0, -20, 0}));
    EXPECT_FLOAT_EQ(text_.width, 24.0f);
    EXPECT_FLOAT_EQ(text_.height, 40.0f);
}

// The second line is 7 wide in a text of 14, so it has 7 to spare and moves by half of that or all
// of it.
TEST_F(TextLayoutTest, AlignmentWithoutALimitUsesTheWidestLine) {
    for (const auto& [alignment, shift] : {std::pair<uint8_t, float>{1, 3.5f}, {2, 7.0f}}) {
        text_.alignment = alignment;
        layout("AA\nA");
        ASSERT_EQ(quads(), 3u);
        EXPECT_FLOAT_EQ(text_.width, 14.0f);
        EXPECT_FLOAT_EQ(topLeft(0).x, 0.0f);
        EXPECT_FLOAT_EQ(topLeft(2).x, shift) << int(alignment);
    }
}

// Upshear moves the upper corners along x, leftshear the left corners along y, and the offsets
// move all four. The top left corner becomes (0 + 3 + 1, 0 + 4 + 2) = (4, 6).
TEST_F(TextLayoutTest, ShearOffsetAndKerningTagsMoveCorners) {
    layout("[[upshear=1]][[leftshear=2]][[xoffset=3]][[yoffset=4]]A");
    ASSERT_EQ(quads(), 1u);
    EXPECT_EQ(text_.positions[0], (Vector3{4, 6, 0}));
    EXPECT_EQ(text_.positions[1], (Vector3{3, -4, 0}));
    EXPECT_EQ(text_.positions[2], (Vector3{11, 4, 0}));
    EXPECT_EQ(text_.positions[3], (Vector3{10, -6, 0}));

    layout("[[kerning=1]]AA");
    EXPECT_FLOAT_EQ(topLeft(0).x, 1.0f);
    // The tag's kerning goes in front of each glyph, the first included: 1 + 7 + 1 = 9.
    EXPECT_FLOAT_EQ(topLeft(1).x, 9.0f);
}

TEST_F(TextLayoutTest, MalformedTagsAreIgnoredOrEndTheText) {
    { // no "=": no key
        layout("A[[color]]A");
        EXPECT_EQ(quads(), 2u);
        EXPECT_EQ(text_.colours[4], kWhite);
    }
    { // an unknown key
        layout("A[[bold=1]]A");
        EXPECT_EQ(quads(), 2u);
    }
    { // no closing brackets: the rest of the text is the value
        layout("A[[color=1,0,0,1 AAAA");
        EXPECT_EQ(quads(), 1u);
    }
    { // a sequence cut off by the end of the text decodes from the bytes there are
        layout("A\xC3");
        EXPECT_EQ(quads(), 2u);
    }
}

// Only the first entry counts: a font in second place does not become the default.
TEST(DefaultFontTest, IsTheLibrarysFirstEntryWhenItIsAFont) {
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    const std::string font = "file://" + dir.write("f.fnt", kMainFont);
    const std::string part = "file://" + dir.write("p.xml", "<p/>");
    EXPECT_EQ(tq::defaultFont(), nullptr);
    auto library = [&](const std::string& name, const std::string& entries) {
        return tq::resourceCast<tq::ResourceLibrary>(
            manager.get(dir.write(name, "<l rid=\"RLIB\">" + entries + "</l>")));
    };
    tq::fontLibrary = library("empty.xml", "");
    EXPECT_EQ(tq::defaultFont(), nullptr);
    tq::fontLibrary = library("other.xml", "<x rid=\"" + part + "\"/><f rid=\"" + font + "\"/>");
    EXPECT_EQ(tq::defaultFont(), nullptr);
    tq::fontLibrary = library("fonts.xml", "<f rid=\"" + font + "\"/><x rid=\"" + part + "\"/>");
    EXPECT_NE(tq::defaultFont(), nullptr);
    EXPECT_EQ(tq::defaultFont()->lineHeight, 10u);
    // The manager that loaded the library is local to this test, so the global must not keep
    // pointing at it.
    tq::fontLibrary = nullptr;
}

} // namespace
