/*
 * Turns the game's recipes, strings and effect files into text files that describe icons: shape
 * lists for the drawings and texture descriptions that gather them into atlases. The sources are
 * read and checked in full, then every output is built in memory as a map from relative path to
 * text, and only then is anything written. Glyph numbers are dealt out once and shared by the
 * skill and effect icons, so a skill shows the same sign in both. The order of the sorted sources
 * decides glyph numbers, emblems and atlas layers, so a change in sorting changes the pictures.
 */
#include "tools/icon_art.h"

#include "tools/icon_shapes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

namespace tq::tools {
namespace {

namespace fs = std::filesystem;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

constexpr uint32_t kIconSide = 64;
constexpr uint32_t kBadgeSide = 32;
// The silhouette's centre and reach on the 64-pixel icon; the tier marks lie below it.
constexpr IconPoint kSkillCentre{32, 29};
// Measured from the centre at 29 this reaches down to 54, and the rim of the tier marks begins at
// 56.
constexpr float kSkillReach = 25;
constexpr float kTierMarksTop = 57;

// The colours of one element: the silhouette's edge, its body, the lighter patch on it and the
// glyph.
struct ElementLook {
    const char* name;
    IconColour rim, fill, light, glyph;
};

// Indexed by the value of IconElement through lookOf, so the rows must keep the enum's order.
constexpr std::array<ElementLook, 5> kElementLooks{{
    {"air", {0x4a, 0x7c, 0x92}, {0xbc, 0xe6, 0xf6}, {0xf4, 0xfd, 0xff}, {0x1c, 0x3e, 0x52}},
    {"water", {0x0a, 0x26, 0x62}, {0x1e, 0x5c, 0xd8}, {0x4c, 0x8e, 0xff}, {0xee, 0xf4, 0xff}},
    {"fire", {0x6a, 0x14, 0x02}, {0xe2, 0x42, 0x10}, {0xff, 0x7e, 0x34}, {0xff, 0xf2, 0xc8}},
    {"earth", {0x2a, 0x22, 0x0c}, {0x6c, 0x52, 0x26}, {0x72, 0x8c, 0x30}, {0xf2, 0xe8, 0xc4}},
    {"no element", {0x34, 0x34, 0x3e}, {0x8c, 0x8c, 0x98}, {0xb8, 0xb8, 0xc2}, {0x22, 0x22, 0x2a}},
}};

// Used both for painting the light patch and for working out the colour it gives; the two must
// agree.
constexpr uint8_t kLightAlpha = 0xa0;
constexpr IconColour kMarkRim{0x10, 0x10, 0x18, 0xe0};
constexpr IconColour kMarkFill{0xff, 0xf6, 0xe0};
constexpr IconColour kPlateRim{0x0c, 0x0e, 0x14};
constexpr IconColour kPlate{0x26, 0x2a, 0x36};

// The twenty cooldown groups in their order, with the colour of their family.
struct GroupLook {
    const char* name;
    IconColour colour;
};

constexpr IconColour kUnitGroups{0x7f, 0xd0, 0xff};
constexpr IconColour kTonicGroups{0x7e, 0xe0, 0x7e};
constexpr IconColour kSpellGroups{0xe0, 0x90, 0xff};
constexpr IconColour kLaneGroups{0xff, 0xb0, 0x50};
// The row number is the group number in addBadges, so moving a row gives its name and colour to
// another badge.
constexpr std::array<GroupLook, kCooldownGroupCount> kGroupLooks{{
    {"Elemental", kUnitGroups},
    {"DoubleElemental", kUnitGroups},
    {"SpecialElemental", kUnitGroups},
    {"Potion", kTonicGroups},
    {"Energy", kTonicGroups},
    {"Ghost", {0xd0, 0xd0, 0xff}},
    {"PushSpell", kSpellGroups},
    {"DistortionSpell", kSpellGroups},
    {"LandscapeSpell", kSpellGroups},
    {"PhysicsSpell", kSpellGroups},
    {"ProtectionSpell", kSpellGroups},
    {"ElementalSpell", kSpellGroups},
    {"TowerSpell", kSpellGroups},
    {"ControlSpell", kSpellGroups},
    {"DestructionSpell", kSpellGroups},
    {"Enchant", kLaneGroups},
    {"Forest", kLaneGroups},
    {"Buff", {0xff, 0xe0, 0x60}},
    {"Passive", {0xb4, 0xbc, 0xc4}},
    {"Skin", {0xff, 0x8f, 0xb8}},
}};

// Emblems of effects that no result shows: global effects by hue (their glyphs run out after
// kGlyphCount), internal effects in silver.
constexpr std::array<IconColour, 3> kGlobalEmblems{{{0xe8, 0xb8, 0x40}, {0xa8, 0x78, 0xe8}, {0x40, 0xc8, 0xb0}}};
constexpr IconColour kInternalEmblem{0xc4, 0xcc, 0xd4};

const ElementLook& lookOf(IconElement element) { return kElementLooks[static_cast<size_t>(element)]; }

// Gives the opaque colour seen when one colour is painted over another. Adding 127 rounds to the
// nearest value: red 226 under 255 at alpha 160 gives (40800 + 21470 + 127) / 255 = 244.
IconColour mixed(IconColour below, IconColour above, uint8_t alpha) {
    const auto mix = [&](uint8_t b, uint8_t a) {
        return static_cast<uint8_t>((a * alpha + b * (255 - alpha) + 127) / 255);
    };
    return {mix(below.r, above.r), mix(below.g, above.g), mix(below.b, above.b)};
}

// Disguises and upgrades are tested before the category, because a recipe can carry a category as
// well and would otherwise look like an ordinary skill. A disguise wins over an upgrade, and an
// unknown or empty category gives the square.
Silhouette silhouetteOf(const IconSkill& skill) {
    if (skill.skin != 0 || skill.category == "Disguise")
        return Silhouette::Mask;
    if (skill.upgrade != 0)
        return Silhouette::Arrow;
    if (skill.category == "Elemental")
        return Silhouette::Circle;
    if (skill.category == "Spell")
        return Silhouette::Star;
    if (skill.category == "Enchant")
        return Silhouette::Hexagon;
    if (skill.category == "Buff")
        return Silhouette::Shield;
    return Silhouette::Square;
}

const char* silhouetteName(Silhouette shape) {
    switch (shape) {
    case Silhouette::Circle: return "a disc";
    case Silhouette::Star: return "a star";
    case Silhouette::Hexagon: return "a hexagon";
    case Silhouette::Shield: return "a shield";
    case Silhouette::Square: return "a square";
    case Silhouette::Arrow: return "an arrow";
    case Silhouette::Mask: return "a mask";
    }
    return "";
}

// Where the 64-pixel art lies on the image being written: pixel p goes to origin + p × scale.
struct Placement {
    IconPoint origin{0, 0};
    float scale = 1;
    // The default placement changes nothing. With origin 5.5 and scale 0.83, as the effect icons
    // use, the centre 32 goes to 32.06, so the smaller art stays in the middle.
    IconPoint at(IconPoint p) const { return {origin.x + p.x * scale, origin.y + p.y * scale}; }
    IconFrame frame(IconPoint centre, float reach) const { return {at(centre), reach * scale}; }
};

// The tier in marks along the bottom: a bar for every five, a square for each one left.
void drawTierMarks(ShapeListWriter& list, const Placement& place, int tier) {
    constexpr float kBar = 10, kDot = 5, kGap = 2, kHeight = 5;
    // Tier 7 gives one bar and two squares, widths 10, 5 and 5. Tier 0 gives no marks.
    std::vector<float> widths(static_cast<size_t>(tier / 5), kBar);
    widths.insert(widths.end(), static_cast<size_t>(tier % 5), kDot);
    // Starting at minus one gap cancels the gap added after the last mark. For tier 7 the sum is
    // -2 + 12 + 7 + 7 = 24, so the row runs from 20 to 44 around the centre 32.
    float width = -kGap;
    for (float w : widths)
        width += w + kGap;
    float x = 32 - width / 2;
    for (float w : widths) {
        const IconPoint a = place.at({x, kTierMarksTop}), b = place.at({x + w, kTierMarksTop + kHeight});
        // The rim reaches one unit past the mark on each side, so the rims of two neighbours just
        // fill the gap of 2 between them.
        list.rectangle(a.x - place.scale, a.y - place.scale, b.x + place.scale, b.y + place.scale, kMarkRim);
        list.rectangle(a.x, a.y, b.x, b.y, kMarkFill);
        x += w + kGap;
    }
}

enum class Dress : uint8_t { Plain, Masked };

// A result's art on the 64-pixel square: silhouette, glyph and tier marks.
void drawSkillArt(ShapeListWriter& list, const Placement& place, const IconSkill& skill, int glyph, Dress dress) {
    const ElementLook& look = lookOf(skill.element);
    const Silhouette shape = silhouetteOf(skill);
    const IconFrame frame = place.frame(kSkillCentre, kSkillReach);
    // Painted from the bottom up: the edge colour first, then the body, then the light patch, with
    // the glyph and marks on top. Changing the order would hide the lower layers.
    drawSilhouette(list, frame, shape, 0, look.rim);
    drawSilhouette(list, frame, shape, 0.1f, look.fill);
    // A tenth of the reach upwards, 2.5 pixels at full size, which puts the light on the upper
    // part.
    const IconFrame raised{{frame.centre.x, frame.centre.y - 0.1f * frame.scale}, frame.scale};
    drawSilhouette(list, raised, shape, 0.3f, look.light.withAlpha(kLightAlpha));
    if (shape == Silhouette::Mask)
        drawMaskEyes(list, frame, look.rim);
    IconFrame glyphFrame = glyphFrameOf(frame, shape);
    // Makes room for the mask above: at full size the glyph moves down 5.5 pixels and shrinks to
    // four fifths.
    if (dress == Dress::Masked)
        glyphFrame = {{glyphFrame.centre.x, glyphFrame.centre.y + 0.22f * frame.scale}, glyphFrame.scale * 0.8f};
    // The last colour is that of the ground under the glyph, the light patch over the fill, given
    // as one opaque colour.
    drawGlyph(list, glyphFrame, glyph, look.glyph, mixed(look.fill, look.light, kLightAlpha));
    if (dress == Dress::Masked) {
        // At full size the small mask sits 10.5 pixels above the silhouette's centre with a reach
        // of 14.
        const IconFrame mask{{frame.centre.x, frame.centre.y - 0.42f * frame.scale}, frame.scale * 0.56f};
        drawSilhouette(list, mask, Silhouette::Mask, 0, {0x1c, 0x14, 0x24, 0xf0});
        drawMaskEyes(list, mask, look.light);
    }
    // A key is tier times 100 plus the number in the tier, so 712 gets the marks of tier 7.
    drawTierMarks(list, place, skill.key / 100);
}

// The dark rounded plate behind an effect icon, filling the square.
void drawPlate(ShapeListWriter& list, IconColour rim) {
    // Fixed to the 64-pixel square and without a placement, so it suits only icons of that side.
    // The art goes on top and must be drawn after it.
    const IconFrame whole{{32, 32}, 32};
    drawSilhouette(list, whole, Silhouette::Square, -0.1f, rim);
    drawSilhouette(list, whole, Silhouette::Square, 0, kPlateRim);
    drawSilhouette(list, whole, Silhouette::Square, 0.06f, kPlate);
}

std::string keyFileStem(int32_t key) { return "I_" + iconKeyText(key); }

// The comment text goes inside an XML comment, so it must not contain two hyphens in a row. The
// images are listed in the order given, which for an array texture is the order of its layers.
std::string textureXml(const std::string& comment, const char* rid, const std::vector<std::string>& images) {
    std::string xml = "<?xml version=\"1.0\"?>\n<!-- " + comment +
                      " Written by tq-icongen: run scripts/make_icons. -->\n<texture rid=\"" + rid +
                      "\">\n    <sampler>\n        <filter>linear</filter>\n        <mipmap>linear</mipmap>\n"
                      "        <clamp>edge edge edge</clamp>\n    </sampler>\n";
    for (const std::string& image : images)
        xml += "    <image rid=\"file://" + image + "\"/>\n";
    return xml + "</texture>\n";
}

// Glyphs: each result that is neither an upgrade nor a disguise takes its place among the
// results of its tier and element; an upgrade or a disguise takes the glyph of the skill it
// names, so that it reads as that skill's.
std::map<int32_t, int> glyphsOf(const std::vector<IconSkill>& results) {
    // After both passes every result has a number, which is why the callers can use at() without a
    // test.
    std::map<int32_t, int> glyphs;
    // The next free glyph for each tier and element. If 701 and 703 are air and 702 is fire, they
    // get 0, 1 and 0.
    std::map<std::pair<int32_t, IconElement>, int> taken;
    for (const IconSkill& skill : results)
        if (skill.upgrade == 0 && skill.skin == 0)
            glyphs[skill.key] = taken[{skill.key / 100, skill.element}]++;
    // A second pass, because an upgrade can name a skill with a higher key, which has its number
    // only once the first pass is done.
    for (const IconSkill& skill : results) {
        const int32_t named = skill.upgrade != 0 ? skill.upgrade : skill.skin;
        if (named != 0) {
            // A named key without a glyph so far, such as one that is no result, gives glyph 0.
            const auto it = glyphs.find(named);
            glyphs[skill.key] = it != glyphs.end() ? it->second : 0;
        }
    }
    return glyphs;
}

std::string describe(const IconSkill& skill) {
    return "Skill " + std::to_string(skill.key) + " (" + (skill.category.empty() ? "no category" : skill.category) +
           ", " + lookOf(skill.element).name + ", tier " + std::to_string(skill.key / 100) + "): " +
           silhouetteName(silhouetteOf(skill));
}

void addSkillIcons(const IconSources& sources, const std::map<int32_t, int>& glyphs,
                   std::map<std::string, std::string>& files) {
    // The skills that some disguise names; each of them gets a second, masked icon besides the
    // plain one.
    std::set<int32_t> dressed;
    for (const IconSkill& skill : sources.results)
        if (skill.skin != 0)
            dressed.insert(skill.skin);
    std::vector<std::string> layers;
    for (const IconSkill& skill : sources.results) {
        const std::string stem = keyFileStem(skill.key);
        ShapeListWriter plain(kIconSide, describe(skill) + ".");
        drawSkillArt(plain, {}, skill, glyphs.at(skill.key), Dress::Plain);
        files["Big/" + stem + ".shapes"] = plain.text();
        files["Big/" + stem + ".tex"] = textureXml("The big icon of skill " + std::to_string(skill.key) + ".",
                                                   "GLTexture2D", {stem + ".tga"});
        // Only the plain icons become layers, one for each result in the order of the sorted list,
        // so a layer number is the result's place in that list. The masked icons stay single
        // textures.
        layers.push_back("Big/" + stem + ".tga");
        if (!dressed.count(skill.key))
            continue;
        ShapeListWriter masked(kIconSide, describe(skill) + ", masked: its disguise.");
        drawSkillArt(masked, {}, skill, glyphs.at(skill.key), Dress::Masked);
        files["Big/" + stem + "_D.shapes"] = masked.text();
        files["Big/" + stem + "_D.tex"] = textureXml("The big icon of skill " + std::to_string(skill.key) +
                                                         " in its disguise.",
                                                     "GLTexture2D", {stem + "_D.tga"});
    }
    files["skill_atlas.tex"] = textureXml(
        "The skills' icons: layer i is the i-th result of data/player/quorvy.xml in ascending key order.",
        "GLTexture2DArray", layers);
}

std::string effectIconShapes(int32_t id, const IconUser& user, const IconSources& sources,
                             const std::map<int32_t, int>& glyphs, const std::map<int32_t, int>& emblemRanks) {
    // A global effect is never matched with a skill, since its number can equal a skill's key
    // without any link between the two.
    const auto result = std::find_if(sources.results.begin(), sources.results.end(),
                                     [&](const IconSkill& s) { return !user.global && s.key == user.key; });
    const std::string title = "Effect icon " + std::to_string(id) + ": ";
    if (result != sources.results.end()) {
        ShapeListWriter list(kIconSide, title + "the icon of skill " + std::to_string(user.key) + " on a plate.");
        drawPlate(list, lookOf(result->element).rim);
        drawSkillArt(list, {{5.5f, 5.5f}, 0.83f}, *result, glyphs.at(result->key), Dress::Plain);
        return list.text();
    }
    // addEffectIcons ranks an icon exactly when its first user is global or no result, which are
    // the cases that get this far. The two conditions must change together, or at() throws.
    const int rank = emblemRanks.at(id);
    // The first kGlyphCount global emblems take the first hue, the next kGlyphCount the second,
    // and after the third hue the round begins again. The same glyph thus returns in another
    // colour.
    const size_t hue = static_cast<size_t>(rank / kGlyphCount) % kGlobalEmblems.size();
    const IconColour colour = user.global ? kGlobalEmblems[hue] : kInternalEmblem;
    ShapeListWriter list(kIconSide, title + (user.global ? "global effect " : "effect ") + std::to_string(user.key) +
                                        ", an emblem.");
    drawPlate(list, colour);
    const IconFrame seal{{32, 32}, 25};
    const std::vector<IconPoint> octagon = regularCorners(8, 1.0f);
    // The dark octagon lies under one nine tenths its size, which leaves a dark edge of 2.5 pixels
    // around the seal.
    list.polygon(seal, octagon, kPlateRim);
    list.polygon({seal.centre, seal.scale * 0.9f}, octagon, colour);
    drawGlyph(list, {seal.centre, seal.scale * 0.5f}, rank, kPlateRim, colour);
    return list.text();
}

void addEffectIcons(const IconSources& sources, const std::map<int32_t, int>& glyphs,
                    std::map<std::string, std::string>& files) {
    std::set<int32_t> resultKeys;
    for (const IconSkill& skill : sources.results)
        resultKeys.insert(skill.key);
    // Emblems count apart for global and for internal effects.
    std::map<int32_t, int> emblemRanks;
    int globalRank = 0, internalRank = 0;
    // The map runs by ascending icon id, so a new icon with a low id moves the emblems of those
    // after it. The first user alone decides what an icon shows; every list holds at least one
    // user because readEffectIcons drops the empty entry.
    for (const auto& [id, users] : sources.effectIcons) {
        const IconUser& first = users.front();
        if (first.global)
            emblemRanks[id] = globalRank++;
        else if (!resultKeys.count(first.key))
            emblemRanks[id] = internalRank++;
    }
    ShapeListWriter none(kIconSide, "The effect atlas's layer for the icon ids no effect shows: an empty plate.");
    drawPlate(none, kPlateRim);
    files["Effects/effect_none.shapes"] = none.text();

    // The highest id sets the number of layers; without any icon only layer 0 is made.
    const int32_t last = sources.effectIcons.empty() ? 0 : sources.effectIcons.rbegin()->first;
    std::vector<std::string> layers;
    // Gaps need a layer too, so that the layer number stays the icon id: with ids 1 and 3 the
    // layers are empty, 1, empty, 3.
    for (int32_t id = 0; id <= last; ++id) {
        const auto it = sources.effectIcons.find(id);
        if (it == sources.effectIcons.end()) {
            layers.push_back("Effects/effect_none.tga");
            continue;
        }
        char stem[32];
        std::snprintf(stem, sizeof stem, "Effects/effect_%03d", id);
        files[std::string(stem) + ".shapes"] = effectIconShapes(id, it->second.front(), sources, glyphs, emblemRanks);
        layers.push_back(std::string(stem) + ".tga");
    }
    files["effect_atlas.tex"] =
        textureXml("The effects' icons on the buff bars: layer n is icon id n; ids no effect shows have an empty "
                   "plate.",
                   "GLTexture2DArray", layers);
}

void addBadges(std::map<std::string, std::string>& files) {
    std::vector<std::string> layers;
    // The layers are added in group order, so the group number is the layer number.
    for (int group = 0; group < kCooldownGroupCount; ++group) {
        const GroupLook& look = kGroupLooks[static_cast<size_t>(group)];
        ShapeListWriter list(kBadgeSide, "Cooldown group " + std::to_string(group) + ", " + look.name + ".");
        const IconFrame disc{{16, 16}, 15};
        list.ellipse(disc, {}, 1, 1, kPlateRim);
        list.ellipse(disc, {}, 0.9f, 0.9f, kPlate);
        list.ring(disc, {}, 0.9f, 0.14f, look.colour);
        drawGroupEmblem(list, {disc.centre, disc.scale * 0.55f}, group, look.colour, kPlate);
        char stem[32];
        std::snprintf(stem, sizeof stem, "Badges/badge_%02d", group);
        files[std::string(stem) + ".shapes"] = list.text();
        layers.push_back(std::string(stem) + ".tga");
    }
    files["badge_atlas.tex"] = textureXml(
        "The cooldown groups' badges: layer g is group g (Elemental 0 to Skin 19); group 99 shows none.",
        "GLTexture2DArray", layers);
}

// A document without a root element counts as unreadable, so the callers can use the root without
// testing it.
bool loadXml(const fs::path& path, XMLDocument& doc, std::string& error) {
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
        error = path.string() + ": cannot read";
        return false;
    }
    return true;
}

// Maps a string's token to an element when its whole text is one of the four names below; strings
// with other text are passed over. A token "element07_12" with the text "@FireElement@" makes
// skill 712 a fire skill.
bool readElements(const fs::path& strings, std::map<std::string, IconElement>& out, std::string& error) {
    XMLDocument doc;
    if (!loadXml(strings, doc, error))
        return false;
    constexpr std::array<std::pair<const char*, IconElement>, 4> kNames{{{"@AirElement@", IconElement::Air},
                                                                          {"@WaterElement@", IconElement::Water},
                                                                          {"@FireElement@", IconElement::Fire},
                                                                          {"@EarthElement@", IconElement::Earth}}};
    for (const XMLElement* s = doc.RootElement()->FirstChildElement("string"); s; s = s->NextSiblingElement("string")) {
        const std::string text = s->GetText() ? s->GetText() : "";
        for (const auto& [name, element] : kNames)
            if (text == name && s->Attribute("token"))
                out[s->Attribute("token")] = element;
    }
    return true;
}

bool readResults(const fs::path& data, IconSources& out, std::string& error) {
    std::map<std::string, IconElement> elements;
    if (!readElements(data / "strings/pc_en.xml", elements, error))
        return false;
    XMLDocument doc;
    const fs::path recipes = data / "player/quorvy.xml";
    if (!loadXml(recipes, doc, error))
        return false;
    const XMLElement* root = doc.RootElement();
    // The tag is spelled this way in the data and must match it.
    for (const XMLElement* r = root->FirstChildElement("recipie"); r; r = r->NextSiblingElement("recipie")) {
        // An absent number reads as 0, which the rest of the code takes as no upgrade, no disguise
        // or, just below, no result.
        IconSkill skill{r->IntAttribute("result"), r->Attribute("category") ? r->Attribute("category") : "",
                        r->IntAttribute("upgrade"), r->IntAttribute("skin")};
        if (skill.key <= 0) {
            error = recipes.string() + " line " + std::to_string(r->GetLineNum()) + ": a recipe without a result";
            return false;
        }
        const auto element = elements.find("element" + iconKeyText(skill.key));
        skill.element = element != elements.end() ? element->second : IconElement::None;
        out.results.push_back(skill);
    }
    // Sorting serves three ends: it fixes the atlas layers, makes the glyph numbers independent of
    // the file's order, and puts equal keys side by side, which the search for duplicates relies
    // on.
    std::sort(out.results.begin(), out.results.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    const auto twice = std::adjacent_find(out.results.begin(), out.results.end(),
                                          [](const auto& a, const auto& b) { return a.key == b.key; });
    // File names come from the key, so a second recipe for one result would overwrite the icon of
    // the first.
    if (twice != out.results.end()) {
        error = recipes.string() + ": result " + std::to_string(twice->key) + " is given twice";
        return false;
    }
    return true;
}

// The icon id of an effect file; 0 for none. Only the global effect "none" (0000) may name icon 0,
// the empty plate, outright.
bool readIconId(const fs::path& file, bool none, int32_t& id, std::string& error) {
    XMLDocument doc;
    if (!loadXml(file, doc, error))
        return false;
    const XMLElement* gfx = doc.RootElement()->FirstChildElement("gfx");
    const XMLElement* icon = gfx ? gfx->FirstChildElement("icon") : nullptr;
    // A file without a gfx or icon element is no error and gives 0.
    id = icon ? icon->IntAttribute("id") : 0;
    // An icon element without an id reads as 0 and is refused like an outright 0, except for the
    // effect allowed to name it.
    if (icon && (id < (none ? 0 : 1) || id > kMaxIconId)) {
        error = file.string() + ": icon id outside 1 to " + std::to_string(kMaxIconId);
        return false;
    }
    return true;
}

// Folders named CC_II (skills) or NNNN (global effects), with their key or number.
std::vector<std::pair<fs::path, int32_t>> keyedFolders(const fs::path& folder, bool global) {
    std::vector<std::pair<fs::path, int32_t>> out;
    // A missing folder counts as one without effects, not as an error.
    if (!fs::is_directory(folder))
        return out;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        int tier = 0, index = 0, number = 0;
        char rest = 0;
        if (!entry.is_directory())
            continue;
        // The extra character in the pattern catches leftovers: "07_12" fills two values and gives
        // 712, while "07_1x" fills three and is passed over. The length test refuses short forms
        // such as "7_12".
        if (!global && name.size() == 5 && std::sscanf(name.c_str(), "%2d_%2d%c", &tier, &index, &rest) == 2)
            out.emplace_back(entry.path(), tier * 100 + index);
        else if (global && name.size() == 4 && std::sscanf(name.c_str(), "%4d%c", &number, &rest) == 1)
            out.emplace_back(entry.path(), number);
    }
    // A directory is listed in no promised order; sorting makes each run read the files, and meet
    // the first error, in the same order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

bool readEffectIcons(const fs::path& data, IconSources& out, std::string& error) {
    for (const bool global : {false, true}) {
        for (const auto& [folder, key] : keyedFolders(data / (global ? "geffects" : "skills"), global)) {
            for (const char* name : {"effect.xml", "effect+.xml"}) {
                int32_t id = 0;
                if (!fs::exists(folder / name))
                    continue;
                if (!readIconId(folder / name, global && key == 0, id, error))
                    return false;
                // This makes an entry for id 0 as well, which stays without users and is erased
                // after the loops.
                std::vector<IconUser>& users = out.effectIcons[id];
                const IconUser user{key, global};
                // Both files of a folder can name the same icon, and its effect is then listed
                // once.
                if (id != 0 && std::find_if(users.begin(), users.end(), [&](const IconUser& u) {
                                   return u.key == user.key && u.global == user.global;
                               }) == users.end())
                    users.push_back(user);
            }
        }
    }
    // Leaves only ids with at least one user, on which addEffectIcons relies when it takes the
    // first.
    out.effectIcons.erase(0);
    // The first user decides the picture, so the order must not depend on how the files were met.
    for (auto& [id, users] : out.effectIcons)
        std::sort(users.begin(), users.end());
    return true;
}

bool writeFile(const fs::path& path, const std::string& text) {
    // A folder that cannot be made needs no message here, since opening the file then fails and
    // the stream reports it.
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings out write errors that would otherwise appear only when the stream
    // closes, after the result was given.
    return static_cast<bool>(out.flush());
}

} // namespace

// Writes 712 as "07_12". File names and the element tokens of the strings file both use this form,
// so changing it would also break the lookup in readResults.
std::string iconKeyText(int32_t key) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d_%02d", key / 100, key % 100);
    return text;
}

// Clears the output first. After a failure it can hold a part of the sources and must not be used.
bool readIconSources(const std::string& dataFolder, IconSources& out, std::string& error) {
    out = {};
    return readResults(dataFolder, out, error) && readEffectIcons(dataFolder, out, error);
}

// Builds the texts without touching the disk. The glyphs come first because both the skill and the
// effect icons look them up.
std::map<std::string, std::string> iconArtFiles(const IconSources& sources) {
    std::map<std::string, std::string> files;
    const std::map<int32_t, int> glyphs = glyphsOf(sources.results);
    addSkillIcons(sources, glyphs, files);
    addEffectIcons(sources, glyphs, files);
    addBadges(files);
    return files;
}

// Returns 2 for wrong arguments, 1 for a failed read or write and 0 on success. Bad sources stop
// it before the first file is written, but a failed write leaves the files already written in
// place.
int runIconTool(int argc, const char* const* argv, std::ostream& errors) {
    if (argc != 3) {
        errors << "usage: tq-icongen DATA_FOLDER ICON_FOLDER\n";
        return 2;
    }
    IconSources sources;
    std::string error;
    if (!readIconSources(argv[1], sources, error)) {
        errors << error << "\n";
        return 1;
    }
    for (const auto& [path, text] : iconArtFiles(sources)) {
        if (!writeFile(fs::path(argv[2]) / path, text)) {
            errors << "cannot write " << (fs::path(argv[2]) / path).string() << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace tq::tools
