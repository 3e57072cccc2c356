/*
 * Builds a dense glyph table from a font's XML and hands out glyphs with pair kerning while text
 * is laid out. The reading order matters: readCommon sets scaleW and scaleH before readChar
 * divides by them, and readChars sizes the table before readKernings checks its indices against
 * it. Layout then calls glyph once per character in text order, and previous_ carries the last
 * character from one call to the next. bindTextures prepares the material's textures for drawing.
 */
#include "engine/render/font.h"
#include "engine/core/log.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>

namespace tq {

TQ_REGISTER_RESOURCE(Font, "FONT");

namespace {

using tinyxml2::XMLElement;

// Up to out.size() unsigned numbers of a comma- or blank-separated text, in order, until one
// does not read; the values not read keep theirs.
template <size_t N>
void readUnsignedList(const XMLElement* element, const char* name, std::array<uint32_t, N>& out) {
    const char* text = element->Attribute(name);
    if (!text)
        return;
    std::string blanks(text);
    // Blanks replace commas because %u skips leading white space but would stop at a comma.
    std::replace(blanks.begin(), blanks.end(), ',', ' ');
    const char* cursor = blanks.c_str();
    for (uint32_t& value : out) {
        unsigned read = 0;
        int used = 0;
        // %n stores how many characters this number took, which moves the cursor to the next one.
        // With "4,8" and four values, the first two become 4 and 8, the third read fails and the
        // last two stay.
        if (std::sscanf(cursor, "%u%n", &read, &used) != 1)
            return;
        value = read;
        cursor += used;
    }
}

float attributeFloat(const XMLElement* element, const char* name) {
    // QueryFloatAttribute leaves the value alone when the attribute is absent or unreadable, so
    // the result is then 0.
    float value = 0.0f;
    element->QueryFloatAttribute(name, &value);
    return value;
}

} // namespace

void Font::clear() {
    face.clear();
    size = 0;
    stretchH = 0.0f;
    bold = italic = smooth = false;
    aa = 1;
    padding = {};
    spacing = {};
    outline = 0;
    lineHeight = 0;
    base = 0;
    scaleW = scaleH = 1.0f;
    packed = false;
    glyphs_.clear();
    previous_ = 0;
}

ResourceState Font::readXml(const XMLElement* element, ResourceManager* manager) {
    if (const XMLElement* info = element->FirstChildElement("info"))
        readInfo(info);
    if (const XMLElement* common = element->FirstChildElement("common"))
        readCommon(common);
    // The material resolves through the manager, relative to this font's path; without a manager
    // the current material stays.
    if (const XMLElement* reference = element->FirstChildElement("material"); reference && manager)
        material = manager->resolveReferenceAs<GLMaterial>(reference, getPath(), this);
    if (const XMLElement* chars = element->FirstChildElement("chars"))
        readChars(chars);
    if (const XMLElement* kernings = element->FirstChildElement("kernings"))
        readKernings(kernings);
    if (glyphs_.empty())
        glyphs_.emplace_back();
    return ResourceState::Loaded;
}

void Font::readInfo(const XMLElement* info) {
    if (const char* text = info->Attribute("face"))
        face = text;
    info->QueryUnsignedAttribute("size", &size);
    info->QueryBoolAttribute("bold", &bold);
    info->QueryBoolAttribute("italic", &italic);
    info->QueryBoolAttribute("smooth", &smooth);
    info->QueryUnsignedAttribute("aa", &aa);
    info->QueryFloatAttribute("stretchH", &stretchH);
    info->QueryUnsignedAttribute("outline", &outline);
    readUnsignedList(info, "padding", padding);
    readUnsignedList(info, "spacing", spacing);
}

void Font::readCommon(const XMLElement* common) {
    common->QueryUnsignedAttribute("lineHeight", &lineHeight);
    common->QueryUnsignedAttribute("base", &base);
    common->QueryBoolAttribute("packed", &packed);
    common->QueryFloatAttribute("scaleW", &scaleW);
    common->QueryFloatAttribute("scaleH", &scaleH);
}

void Font::readChars(const XMLElement* chars) {
    // The count is only a hint for the table's size; a bogus one must not reserve gigabytes.
    glyphs_.reserve(std::min(chars->UnsignedAttribute("count", 0), kMaxCharacter + 1));
    for (const XMLElement* c = chars->FirstChildElement("char"); c; c = c->NextSiblingElement("char"))
        readChar(c);
}

void Font::readChar(const XMLElement* element) {
    const uint32_t id = element->UnsignedAttribute("id", 0);
    if (id > kMaxCharacter) {
        logLine("Font \"%s\": character %u is beyond U+10FFFF; left out", getPath().c_str(), id);
        return;
    }
    // The table grows to the highest id seen, and ids skipped on the way become zero glyphs.
    // Growing may move the glyphs, so the reference below is taken afterwards.
    if (glyphs_.size() <= id)
        glyphs_.resize(size_t{id} + 1);
    FontGlyph& glyph = glyphs_[id];
    // A repeated id starts from a blank glyph, so the last element wins and nothing of the earlier
    // one remains.
    glyph = FontGlyph{};
    glyph.id = id;
    glyph.width = attributeFloat(element, "width");
    glyph.height = attributeFloat(element, "height");
    const float x = attributeFloat(element, "x"), y = attributeFloat(element, "y");
    glyph.u0 = x / scaleW;
    // The file measures y downwards from the top, while v is 1 at the top, hence the subtraction.
    // With scaleH 256, y 64 and height 32, vTop is 0.75 and vBottom is 0.625.
    glyph.vTop = 1.0f - y / scaleH;
    glyph.vBottom = 1.0f - (y + glyph.height) / scaleH;
    glyph.u1 = (x + glyph.width) / scaleW;
    glyph.xoffset = attributeFloat(element, "xoffset");
    glyph.yoffset = attributeFloat(element, "yoffset");
    glyph.xadvance = attributeFloat(element, "xadvance");
    glyph.page = attributeFloat(element, "page");
    glyph.channel = static_cast<uint8_t>(element->UnsignedAttribute("chnl", 0));
}

void Font::readKernings(const XMLElement* kernings) {
    for (const XMLElement* k = kernings->FirstChildElement("kerning"); k; k = k->NextSiblingElement("kerning")) {
        const uint32_t first = k->UnsignedAttribute("first", 0);
        const uint32_t second = k->UnsignedAttribute("second", 0);
        // Kerning never extends the glyph table, so a pair whose first character lies outside it
        // has no place to be stored.
        if (first >= glyphs_.size())
            continue;
        // A pair whose second character is outside the table is never looked up; storing it
        // would only let one line of a file allocate megabytes.
        if (second >= glyphs_.size()) {
            if (second > kMaxCharacter)
                logLine("Font \"%s\": kerning for character %u is beyond U+10FFFF; left out",
                            getPath().c_str(), second);
            continue;
        }
        std::vector<float>& amounts = glyphs_[first].kerning;
        // Amounts are indexed by the second character, with 0 for pairs not listed. The pair 65,
        // 86 with amount -2 gives glyph 65 at least 87 entries, of which number 86 is -2.
        if (amounts.size() <= second)
            amounts.resize(size_t{second} + 1, 0.0f);
        amounts[second] = attributeFloat(k, "amount");
    }
}

// The result refers into the table: a later lookup of the same character may change its
// kerningBefore, and clearing or reading the font again can invalidate it. Copy what must last
// longer.
const FontGlyph& Font::glyph(uint32_t character) {
    // Static, so that the reference returned for an empty table outlives the call.
    static const FontGlyph kNone{};
    const uint32_t previous = previous_;
    previous_ = character;
    if (character >= glyphs_.size())
        return glyphs_.empty() ? kNone : glyphs_[0];
    FontGlyph& found = glyphs_[character];
    // The glyph is shared by all occurrences of its character, so the amount left by an earlier
    // pair must go before this pair is looked up. It stays 0 when the previous character is
    // outside the table or has no entry for this one.
    found.kerningBefore = 0.0f;
    if (previous < glyphs_.size() && character < glyphs_[previous].kerning.size())
        found.kerningBefore = glyphs_[previous].kerning[character];
    return found;
}

void Font::bindTextures() const {
    if (!material)
        return;
    for (const auto& [unit, texture] : material->textures()) {
        // Units count from 0. The last unit bound stays the active one afterwards.
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(texture->glTarget(), texture->glName());
    }
}

} // namespace tq
