/*
 * Reads fonts from XML text and from files and checks the glyph table, texture coordinates,
 * kerning and header fields, then loads the fonts under data/ with a GL context and checks their
 * materials. The table is indexed by character id, and glyph() is more than a lookup: it remembers
 * the character asked for and uses it to set kerningBefore on the next glyph, so the order of
 * calls matters in these tests. FontTest works without GL or a resource manager; FontGlTest needs
 * both, because a font's material brings in textures and a shader.
 */
#include "engine/render/font.h"

#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "engine/render/font_library.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_shader.h"
#include "engine/render/gl_texture.h"
#include "tests/engine/render/shader_test_support.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using tq::Font;
using tq::FontGlyph;
using tq::ResourceState;

// Keeps one font through a test, so a second read runs on top of what the first left behind.
class FontTest : public ::testing::Test {
protected:
    // A font read from the element text, without a manager (so without a material).
    ResourceState read(const std::string& xml) {
        doc_.Parse(xml.c_str());
        EXPECT_NE(doc_.RootElement(), nullptr) << xml;
        return font_.loadFromXml(doc_.RootElement(), nullptr);
    }

    tinyxml2::XMLDocument doc_;
    Font font_;
};

TEST_F(FontTest, GlyphTableIsDenseAndMapsRectanglesToTextureCoordinates) {
    ASSERT_EQ(read(R"(<font rid="Font"><common lineHeight="20" scaleW="256" scaleH="128"/>
        <chars count="2">
          <char id="65" x="32" y="16" width="8" height="16" xoffset="1" yoffset="2" xadvance="9" page="1" chnl="271"/>
          <char id="8364" x="0" y="0" width="4" height="4" xadvance="5"/>
          <char id="8364" x="64" y="0" width="10" height="12" xadvance="11" chnl="15"/>
        </chars></font>)"),
              ResourceState::Loaded);
    // The table runs up to the highest id, so it has 8364 + 1 = 8365 entries; the file's count of
    // 2, lower than the three chars listed, does not limit it.
    EXPECT_EQ(font_.glyphCount(), 8365u);
    EXPECT_EQ(font_.lineHeight, 20u);

    const FontGlyph& a = font_.glyph(65);
    EXPECT_EQ(a.id, 65u);
    // The rectangle is divided by the page size, and v is turned over because y counts from the
    // top: u runs from 32/256 = 0.125 to (32 + 8)/256 = 0.15625, v from 1 - 16/128 = 0.875 down to
    // 1 - (16 + 16)/128 = 0.75.
    EXPECT_FLOAT_EQ(a.u0, 32.0f / 256);
    EXPECT_FLOAT_EQ(a.u1, 40.0f / 256);
    EXPECT_FLOAT_EQ(a.vTop, 1.0f - 16.0f / 128);
    EXPECT_FLOAT_EQ(a.vBottom, 1.0f - 32.0f / 128);
    EXPECT_FLOAT_EQ(a.xoffset, 1.0f);
    EXPECT_FLOAT_EQ(a.yoffset, 2.0f);
    EXPECT_FLOAT_EQ(a.xadvance, 9.0f);
    EXPECT_FLOAT_EQ(a.page, 1.0f);
    EXPECT_EQ(a.channel, 15u);  // 271 kept in 8 bits

    // The later of two definitions wins.
    EXPECT_FLOAT_EQ(font_.glyph(8364).width, 10.0f);
    EXPECT_FLOAT_EQ(font_.glyph(8364).xadvance, 11.0f);

    // Ids the file does not define are zero glyphs.
    const FontGlyph& gap = font_.glyph(66);
    EXPECT_EQ(gap.id, 0u);
    EXPECT_EQ(gap.width, 0.0f);
    EXPECT_EQ(gap.xadvance, 0.0f);
}

TEST_F(FontTest, KerningFollowsThePreviousLookupAndResetsWithGlyphZero) {
    ASSERT_EQ(read(R"(<font rid="Font"><chars>
          <char id="65" xadvance="10"/><char id="86" xadvance="10"/></chars>
        <kernings><kerning first="65" second="86" amount="-2"/></kernings></font>)"),
              ResourceState::Loaded);
    font_.glyph(65);
    // The amount belongs to the pair 65, 86 and lands on the second glyph, since the call above
    // made 65 the previous character.
    EXPECT_FLOAT_EQ(font_.glyph(86).kerningBefore, -2.0f);
    // Reversed, there is no pair.
    EXPECT_FLOAT_EQ(font_.glyph(65).kerningBefore, 0.0f);

    font_.glyph(65);
    // Glyph 0 replaces 65 as the previous character, so looking it up between two characters
    // breaks their pair.
    font_.glyph(0);
    EXPECT_FLOAT_EQ(font_.glyph(86).kerningBefore, 0.0f);

    // A character beyond the table gives glyph 0 untouched, but still becomes the previous one.
    font_.glyph(65);
    const FontGlyph& beyond = font_.glyph(5000);
    EXPECT_EQ(&beyond, &font_.glyph(0));
    // The address check above looked up glyph 0 and so changed the previous character; the
    // sequence starts over with 65. If 5000 were not remembered, 86 would follow 65 and get -2.
    font_.glyph(65);
    font_.glyph(5000);
    EXPECT_FLOAT_EQ(font_.glyph(86).kerningBefore, 0.0f);
}

TEST_F(FontTest, HeaderFieldsAndListsReadInOrder) {
    ASSERT_EQ(read(R"(<font rid="Font">
        <kernings/>
        <info face="DejaVu Sans" size="32" bold="1" italic="true" smooth="1" aa="4" stretchH="100"
              outline="2" padding="1,2,3,4" spacing="5"/>
        <common lineHeight="37" base="30" packed="1" scaleW="512" scaleH="276"/></font>)"),
              ResourceState::Loaded);
    EXPECT_EQ(font_.face, "DejaVu Sans");
    EXPECT_EQ(font_.size, 32u);
    EXPECT_TRUE(font_.bold);
    EXPECT_TRUE(font_.italic);
    EXPECT_TRUE(font_.smooth);
    EXPECT_EQ(font_.aa, 4u);
    EXPECT_FLOAT_EQ(font_.stretchH, 100.0f);
    EXPECT_EQ(font_.outline, 2u);
    EXPECT_EQ(font_.padding, (std::array<uint32_t, 4>{1, 2, 3, 4}));
    // One number was given for two fields, so the second keeps its default of 0.
    EXPECT_EQ(font_.spacing, (std::array<uint32_t, 2>{5, 0}));
    EXPECT_EQ(font_.lineHeight, 37u);
    EXPECT_EQ(font_.base, 30u);
    EXPECT_TRUE(font_.packed);
    EXPECT_FLOAT_EQ(font_.scaleW, 512.0f);
    EXPECT_FLOAT_EQ(font_.scaleH, 276.0f);

    // Read again: reading stops at the first number that does not convert, the rest keep theirs.
    ASSERT_EQ(read(R"(<font rid="Font"><info padding="7,x,9" spacing="8,9"/></font>)"), ResourceState::Loaded);
    // The 2, 3 and 4 come from the first read: loading does not reset the padding beforehand, and
    // the 9 after the bad x is not used.
    EXPECT_EQ(font_.padding, (std::array<uint32_t, 4>{7, 2, 3, 4}));
    EXPECT_EQ(font_.spacing, (std::array<uint32_t, 2>{8, 9}));
}

TEST_F(FontTest, AFontWithoutPartsLoadsWithDefaultsAndOneZeroGlyph) {
    ASSERT_EQ(read(R"(<font rid="Font"/>)"), ResourceState::Loaded);
    // Entry 0 exists even without chars, and a lookup beyond the table, such as 65 below, falls
    // back to it.
    EXPECT_EQ(font_.glyphCount(), 1u);
    EXPECT_EQ(font_.lineHeight, 0u);
    EXPECT_EQ(font_.aa, 1u);
    // Texture coordinates are divided by the scale, so its default has to be something other than
    // 0.
    EXPECT_FLOAT_EQ(font_.scaleW, 1.0f);
    EXPECT_EQ(font_.material, nullptr);
    EXPECT_EQ(font_.glyph(65).width, 0.0f);
}

TEST_F(FontTest, ClearEmptiesTheTableAndResetsTheHeader) {
    ASSERT_EQ(read(R"(<font rid="Font"><info face="F" aa="3"/><common lineHeight="9" scaleW="64"/>
        <chars><char id="66" width="3"/></chars></font>)"),
              ResourceState::Loaded);
    font_.clear();
    // Clearing goes further than loading an empty font, which leaves one glyph: now there is no
    // entry 0 to fall back on, so glyph() must answer without indexing the table.
    EXPECT_EQ(font_.glyphCount(), 0u);
    EXPECT_EQ(font_.face, "");
    EXPECT_EQ(font_.aa, 1u);
    EXPECT_EQ(font_.lineHeight, 0u);
    EXPECT_FLOAT_EQ(font_.scaleW, 1.0f);
    // An empty font still answers a zero glyph.
    EXPECT_EQ(font_.glyph(0).width, 0.0f);
}

TEST_F(FontTest, CharacterIdsAndKerningsBeyondUnicodeAreLeftOut) {
    { // ids above U+10FFFF never size the table; a bogus count reserves nothing huge
        ASSERT_EQ(read(R"(<font rid="Font"><chars count="4294967295">
              <char id="4294967295" width="1"/><char id="1114112" width="1"/><char id="66" width="2"/>
            </chars></font>)"),
                  ResourceState::Loaded);
        // 1114112 is 0x110000, one above the last code point, so it is dropped along with the
        // 32-bit maximum, and 66 remains the highest id: 67 entries.
        EXPECT_EQ(font_.glyphCount(), 67u);
        EXPECT_FLOAT_EQ(font_.glyph(66).width, 2.0f);
    }
    { // the largest code point is still a character
        ASSERT_EQ(read(R"(<font rid="Font"><chars><char id="1114111" width="3"/></chars></font>)"),
                  ResourceState::Loaded);
        EXPECT_EQ(font_.glyphCount(), 1114112u);
        EXPECT_FLOAT_EQ(font_.glyph(1114111).width, 3.0f);
    }
    { // kerning seconds beyond the table, the Unicode range included, are never stored
        ASSERT_EQ(read(R"(<font rid="Font"><chars><char id="65"/><char id="66"/></chars><kernings>
              <kerning first="65" second="4294967295" amount="-9"/><kerning first="65" second="1114112" amount="-9"/>
              <kerning first="4294967295" second="65" amount="-9"/><kerning first="65" second="66" amount="-1"/>
            </kernings></font>)"),
                  ResourceState::Loaded);
        // Of the four pairs, just 65, 66 has both characters in range. The rejected ones carry -9,
        // so an amount stored by mistake would stand out in the values below.
        font_.glyph(65);
        EXPECT_FLOAT_EQ(font_.glyph(66).kerningBefore, -1.0f);
        font_.glyph(65);
        EXPECT_FLOAT_EQ(font_.glyph(65).kerningBefore, 0.0f);
    }
}

TEST(FontFileTest, LoadsThroughTheManagerAndLeavesAnUnresolvedMaterialNull) {
    tq::test::TempDir dir;
    const std::string path = dir.write("f.fnt", R"(<?xml version="1.0"?>
<font rid="Font"><common lineHeight="12"/><material rid="file://missing.mat"/>
  <chars><char id="65" width="5"/></chars></font>)");
    tq::ResourceManager manager;
    Font* font = tq::resourceCast<Font>(manager.get(path));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->state(), ResourceState::Loaded);
    EXPECT_EQ(font->lineHeight, 12u);
    // A material that cannot be found does not fail the font: the state is Loaded and the pointer
    // null, so code that uses the material has to test for it.
    EXPECT_EQ(font->material, nullptr);
    EXPECT_FLOAT_EQ(font->glyph(65).width, 5.0f);
}

class FontGlTest : public tq::test::GlFixture {
protected:
    static std::string dataPath(const std::string& path) {
        return tq::test::sourceDir() + "/data/" + path;
    }

    // A font of the game whose glyph page is its material's only texture, drawn by a linked shader.
    static void expectDrawable(Font* font, uint32_t character) {
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->state(), ResourceState::Loaded);
        EXPECT_GT(font->lineHeight, 0u);
        EXPECT_GT(font->glyph(character).width, 0.0f) << font->getPath();
        ASSERT_NE(font->material, nullptr) << font->getPath();
        ASSERT_NE(font->material->shader(), nullptr);
        EXPECT_NE(font->material->shader()->program(), 0u);
        EXPECT_EQ(font->material->shader()->state(), ResourceState::Loaded);
        ASSERT_EQ(font->material->textures().size(), 1u);
        const tq::GLTexture* page = font->material->textures()[0].texture;
        EXPECT_NE(page->glName(), 0u);
        // Glyph rectangles became texture coordinates through scaleW and scaleH, so with a page of
        // another size they would cover the wrong part of the texture.
        EXPECT_EQ(float(page->width()), font->scaleW);
        EXPECT_EQ(float(page->height()), font->scaleH);
    }

    tq::ResourceManager manager_;
};

TEST_F(FontGlTest, TheGamesFontsLoadWithTheirPagesMaterialsAndShaders) {
    auto* library = tq::resourceCast<tq::ResourceLibrary>(manager_.get(dataPath("gfx/fonts/fonts.xml")));
    ASSERT_NE(library, nullptr);
    // defaultFont() finds its font through this global. The library comes from the test's own
    // manager, so the pointer is cleared straight after the call and cannot outlive it.
    tq::fontLibrary = library;
    Font* main = tq::defaultFont();
    tq::fontLibrary = nullptr;
    expectDrawable(main, 'A');
    EXPECT_GT(main->glyph(0x20AC).width, 0.0f);
    // Asking the library by name must give the same object, not a second copy.
    EXPECT_EQ(tq::resourceCast<Font>(library->get("DefaultFont")), main);
    expectDrawable(tq::resourceCast<Font>(library->get("XboxButtonsFont")), 's');
    expectDrawable(tq::resourceCast<Font>(library->get("PS4ButtonsFont")), '7');
    auto* basic = tq::resourceCast<tq::GLMaterial>(library->get("BasicFontMaterial"));
    ASSERT_NE(basic, nullptr);
    ASSERT_NE(basic->shader(), nullptr);
    EXPECT_NE(basic->shader()->program(), 0u);
    EXPECT_FALSE(basic->hasBoundBorderFlag());

    expectDrawable(tq::resourceCast<Font>(manager_.get(dataPath("tqsystem/fonts/dejavu/plain100px.fnt"))), '0');

    // The outline shader draws in two passes; the fonts' own draw in one.
    const auto border = tq::test::loadFromXmlText<tq::GLMaterial>(
        "<material rid=\"GLMaterial\"><shader rid=\"file://" + dataPath("shaders/text_border.shader") + "\"/></material>",
        &manager_);
    EXPECT_TRUE(border->hasBoundBorderFlag());
    EXPECT_FALSE(main->material->hasBoundBorderFlag());
}

TEST_F(FontGlTest, BindTexturesBindsEveryTextureOfTheMaterialOnItsUnit) {
    tq::test::TempDir dir;
    const char* const raw = R"(<texture rid="GLTexture2D"><rawimage width="4" height="4"/></texture>)";
    // Two files with the same content give two separate textures, so a mix-up of units shows in
    // the GL names.
    dir.write("a.tex", raw);
    dir.write("b.tex", raw);
    dir.write("m.mat", R"(<material rid="GLMaterial"><texture rid="file://a.tex"/>
        <texture rid="file://b.tex" tiu="3"/></material>)");
    Font* font = tq::resourceCast<Font>(manager_.get(dir.write("f.fnt", R"(<?xml version="1.0"?>
        <font rid="Font"><material rid="file://m.mat"/></font>)")));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->material, nullptr);
    ASSERT_EQ(font->material->textures().size(), 2u);
    // Loading may leave a texture bound, so both units are emptied first; otherwise the check
    // could pass without bindTextures doing anything.
    for (int unit : {0, 3}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    font->bindTextures();
    for (size_t i = 0; i < 2; ++i) {
        const auto& entry = font->material->textures()[i];
        GLint bound = 0;
        // The binding query answers for the active unit, so the unit has to be selected before it.
        glActiveTexture(GL_TEXTURE0 + entry.unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<uint32_t>(bound), entry.texture->glName()) << entry.unit;
    }
    EXPECT_EQ(font->material->textures()[1].unit, 3);
    // Puts the active unit back to 0, GL's initial value, after the loop left it on the last
    // entry's unit.
    glActiveTexture(GL_TEXTURE0);
}

} // namespace
