/*
 * Generates bitmap fonts from an installed typeface and checks both outputs against each other:
 * the XML description and the page image. The character list parser is tested by itself first, and
 * the fixture then uses it to build the options for each generator run. Glyph rectangles read from
 * the XML say where ink may lie on the page, which is decoded with the engine's own reader and
 * examined pixel by pixel. The last test covers inputs and outputs that must make generation fail.
 */
#include "tools/font_generator.h"

#include "engine/render/dds_loader.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tq::tools::FontCharacter;
using tq::tools::FontGeneratorOptions;

// The fixture's tests need this font file on the machine; a and the kerning and coverage checks
// depend on its glyphs.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The page as the engine's image reader decodes it: B, G, R, A, bottom row first.
struct Page {
    tq::DDSLoader image;

    bool load(const std::string& path) { return image.loadFromFile(path, nullptr) == tq::ResourceState::Loaded; }
    // Channel c of the pixel at (x, y) counted from the top-left, as the description places glyphs.
    uint8_t at(int x, int y, int c) const {
        // Flips y because the bottom row is stored first. On a page 8 wide and 4 high, pixel (2,
        // 0) is in stored row 3, so its bytes start at (3 * 8 + 2) * 4 = 104. The caller keeps x
        // and y within the page.
        return image.data[((size_t(image.height) - 1 - y) * image.width + x) * 4 + c];
    }
};

struct Rect {
    int x, y, width, height;
};

// The right and bottom edges are excluded, so a rectangle of width 0, such as the space's,
// contains no pixel.
bool contains(const Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height; }

Rect rectOf(const tinyxml2::XMLElement* c) {
    return {c->IntAttribute("x"), c->IntAttribute("y"), c->IntAttribute("width"), c->IntAttribute("height")};
}

// Returns null when no char has the id; the font element must have a chars child, which is
// followed unchecked.
const tinyxml2::XMLElement* charOf(const tinyxml2::XMLElement* font, unsigned id) {
    for (const auto* c = font->FirstChildElement("chars")->FirstChildElement("char"); c; c = c->NextSiblingElement("char"))
        if (c->UnsignedAttribute("id") == id)
            return c;
    return nullptr;
}

class FontGeneratorTest : public ::testing::Test {
protected:
    // Both output names are fixed within the test's folder, so a second set of options in one test
    // writes over the first unless its paths are changed. A bad character list is recorded as a
    // failure, but the options are still returned.
    FontGeneratorOptions options(const std::string& characters) {
        FontGeneratorOptions o;
        o.fontFile = kDejaVuSans;
        o.pixelSize = 24;
        std::string error;
        EXPECT_TRUE(tq::tools::parseCharacterList(characters, o.characters, error)) << error;
        o.material = "file://test.mat";
        o.xmlPath = dir_.file("font.xml");
        o.pagePath = dir_.file("font.tga");
        return o;
    }

    tq::test::TempDir dir_;
};

TEST(FontCharacterListTest, ReadsCodePointsRangesAndMappings) {
    std::vector<FontCharacter> list;
    std::string error;
    // Covers each form once: decimal, hexadecimal, a range and a mapping. In 110=0x59 the id stays
    // 110 while the glyph comes from 0x59 (89). Members of a range are not required, single and
    // mapped characters are.
    ASSERT_TRUE(tq::tools::parseCharacterList("65,0x20AC,48-50,110=0x59", list, error)) << error;
    const std::vector<uint32_t> ids = {65, 0x20AC, 48, 49, 50, 110};
    const std::vector<uint32_t> sources = {65, 0x20AC, 48, 49, 50, 0x59};
    const std::vector<bool> required = {true, true, false, false, false, true};
    ASSERT_EQ(list.size(), ids.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].id, ids[i]) << i;
        EXPECT_EQ(list[i].source, sources[i]) << i;
        EXPECT_EQ(list[i].required, required[i]) << i;
    }
}

TEST(FontCharacterListTest, RefusesMalformedItems) {
    // 0x110000 is one past the last Unicode code point, and 4294967361 is 2^32 + 65, which would
    // pass as 65 if it were cut to 32 bits.
    for (const char* text : {"", "65,", "abc", "-5", "70-65", "0x110000", "1-0x110000", "=65", "65=", "4294967361"}) {
        std::vector<FontCharacter> list;
        std::string error;
        EXPECT_FALSE(tq::tools::parseCharacterList(text, list, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST_F(FontGeneratorTest, WritesGlyphsKerningAndAPageThatHoldsThem) {
    FontGeneratorOptions o = options("32,65,86");
    o.outline = 2;
    std::string error;
    ASSERT_TRUE(tq::tools::generateFont(o, error)) << error;

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(o.xmlPath.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* font = doc.RootElement();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->Attribute("rid"), "Font");
    EXPECT_STREQ(font->FirstChildElement("material")->Attribute("rid"), "file://test.mat");
    const tinyxml2::XMLElement* common = font->FirstChildElement("common");
    EXPECT_GT(common->IntAttribute("lineHeight"), 24);
    EXPECT_EQ(font->FirstChildElement("chars")->UnsignedAttribute("count"), 3u);

    const tinyxml2::XMLElement* space = charOf(font, 32);
    ASSERT_NE(space, nullptr);
    // A space has no ink, so it takes no room on the page, yet it must still move the pen.
    EXPECT_EQ(space->IntAttribute("width"), 0);
    EXPECT_GT(space->IntAttribute("xadvance"), 0);

    // DejaVu pulls V towards a preceding A.
    int av = 0;
    // 65 is A and 86 is V. If the pair is absent, av stays 0 and the check below fails.
    for (const auto* k = font->FirstChildElement("kernings")->FirstChildElement("kerning"); k; k = k->NextSiblingElement())
        if (k->UnsignedAttribute("first") == 65 && k->UnsignedAttribute("second") == 86)
            av = k->IntAttribute("amount");
    EXPECT_LT(av, 0);

    Page page;
    ASSERT_TRUE(page.load(o.pagePath));
    // The glyph rectangles are in units of the described page, so they fit the image only if both
    // sizes agree.
    ASSERT_EQ(page.image.width, common->UnsignedAttribute("scaleW"));
    ASSERT_EQ(page.image.height, common->UnsignedAttribute("scaleH"));
    ASSERT_EQ(page.image.bytesPerPixel, 4u);
    const int width = int(page.image.width), height = int(page.image.height);
    const Rect a = rectOf(charOf(font, 65)), v = rectOf(charOf(font, 86));
    int fill = 0, borderOnly = 0, outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!contains(a, x, y) && !contains(v, x, y)) {
                // Blue and alpha must both be zero away from the two glyphs; the comparison adds 1
                // for each stray pixel.
                outside += page.at(x, y, 0) != 0 || page.at(x, y, 3) != 0;
                continue;
            }
            fill += page.at(x, y, 2) == 255;
            // Red carries the glyph's fill and alpha the fill with its outline, so alpha may never
            // be below red.
            EXPECT_GE(page.at(x, y, 3), page.at(x, y, 2)) << x << "," << y;
            // Full alpha without red is a pixel of the outline alone, which shows that the outline
            // of 2 was drawn.
            borderOnly += page.at(x, y, 3) == 255 && page.at(x, y, 2) == 0;
        }
    }
    EXPECT_GT(fill, 20);
    EXPECT_GT(borderOnly, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(FontGeneratorTest, MappedCharactersTakeTheSourceGlyph) {
    // Draws Y (89) under the id of n (110); its metrics must equal those of a font made from 89
    // directly.
    FontGeneratorOptions mapped = options("110=89");
    std::string error;
    ASSERT_TRUE(tq::tools::generateFont(mapped, error)) << error;
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(mapped.xmlPath.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* n = charOf(doc.RootElement(), 110);
    ASSERT_NE(n, nullptr);

    FontGeneratorOptions plain = options("89");
    // The page path stays shared with the first run, which does no harm because only the two
    // descriptions are compared.
    plain.xmlPath = dir_.file("plain.xml");
    ASSERT_TRUE(tq::tools::generateFont(plain, error)) << error;
    tinyxml2::XMLDocument plainDoc;
    ASSERT_EQ(plainDoc.LoadFile(plain.xmlPath.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* y = charOf(plainDoc.RootElement(), 89);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(n->IntAttribute("width"), y->IntAttribute("width"));
    EXPECT_EQ(n->IntAttribute("xadvance"), y->IntAttribute("xadvance"));
}

TEST_F(FontGeneratorTest, RefusesWhatItCannotGenerate) {
    std::string error;
    { // a missing font file
        FontGeneratorOptions o = options("65");
        o.fontFile = dir_.file("none.ttf");
        EXPECT_FALSE(tq::tools::generateFont(o, error));
        EXPECT_NE(error.find("none.ttf"), std::string::npos);
    }
    { // a single character the font lacks (a circled letter); in a range it would be skipped
        FontGeneratorOptions o = options("0x24B6");
        EXPECT_FALSE(tq::tools::generateFont(o, error));
        // The 65 leaves the font one glyph to hold when the range's characters are skipped.
        FontGeneratorOptions range = options("0x24B6-0x24B7,65");
        EXPECT_TRUE(tq::tools::generateFont(range, error)) << error;
    }
    { // a page narrower than a glyph
        // 87 is W, which at 24 pixels is wider than the page of 8.
        FontGeneratorOptions o = options("87");
        o.pageWidth = 8;
        EXPECT_FALSE(tq::tools::generateFont(o, error));
    }
    { // an unwritable output
        FontGeneratorOptions o = options("65");
        // The description's path is still writable, so the failure has to come from the page.
        o.pagePath = dir_.file("missing/folder/page.tga");
        EXPECT_FALSE(tq::tools::generateFont(o, error));
    }
}

} // namespace
