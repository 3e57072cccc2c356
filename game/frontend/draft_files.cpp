/*
 * Reads names, zone counts, icon ids and key hints out of parsed XML trees. Each function walks
 * down from the root it is given and returns a fallback value when the root or a needed child is
 * missing. Nothing is kept between calls, and strings are returned as copies, so they outlive the
 * document.
 */
#include "game/frontend/draft_files.h"

#include "engine/core/text_utils.h"
#include "engine/input/input_names.h"

#include <tinyxml2.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Pad key codes and the glyph letters the button fonts draw for them.
constexpr std::pair<int32_t, const char*> kGlyphs[] = {{35, "n"}, {39, "s"}, {37, "e"}, {41, "w"},
                                                       {15, "0"}, {16, "1"}, {17, "2"}, {18, "3"},
                                                       {19, "4"}, {20, "5"}, {21, "6"}, {22, "7"}};

// Goes from key name to code to glyph: the normalized name, prefixed with "key_", is looked up as
// a code, and the code in the table. Code 39 gives "s"; code 40 has no entry and gives null.
const char* glyphOf(const char* key) {
    const int32_t code = tq::keyFromName(("key_" + tq::normalizeInputName(key)).c_str());
    for (const auto& [glyphCode, glyph] : kGlyphs)
        if (glyphCode == code)
            return glyph;
    return nullptr;
}

// A prefix test, so numbered pads match too. An input without a device counts as keyboard or
// mouse.
bool isPad(const char* device) { return device && tq::normalizeInputName(device).rfind("gamepad", 0) == 0; }

} // namespace

std::string rootName(const tinyxml2::XMLElement* root) {
    const tinyxml2::XMLElement* name = root ? root->FirstChildElement("name") : nullptr;
    const char* text = name ? name->GetText() : nullptr;
    return text ? text : "";
}

int32_t boardZoneCount(const tinyxml2::XMLElement* root) {
    const tinyxml2::XMLElement* size = root ? root->FirstChildElement("size") : nullptr;
    const char* text = size ? size->GetText() : nullptr;
    if (!text)
        return 0;
    // Only the pieces are counted, never converted: "4,6,4" gives 3.
    std::vector<std::string> pieces;
    tq::splitString(text, pieces, ",", true);
    return static_cast<int32_t>(pieces.size());
}

int32_t effectIconId(const tinyxml2::XMLElement* root) {
    if (!root)
        return 0;
    const tinyxml2::XMLElement* gfx = root->FirstChildElement("gfx");
    const tinyxml2::XMLElement* icon = gfx ? gfx->FirstChildElement("icon") : nullptr;
    if (!icon)
        return -1;
    // The query leaves the id alone when the attribute is missing or not a number, so it must
    // start at 0.
    int32_t id = 0;
    icon->QueryIntAttribute("id", &id);
    return id;
}

std::string actionKeys(const tinyxml2::XMLElement* root, std::string_view action, HintInputs inputs) {
    for (const tinyxml2::XMLElement* a = root ? root->FirstChildElement("action") : nullptr; a;
         a = a->NextSiblingElement("action")) {
        const char* name = a->Attribute("name");
        if (!name || action != name)
            continue;
        std::string joined;
        for (const tinyxml2::XMLElement* input = a->FirstChildElement("input"); input;
             input = input->NextSiblingElement("input")) {
            const char* key = input->Attribute("key");
            // Skips an input when its being a pad's differs from what was asked for, so one test
            // serves both kinds.
            if (!key || !*key || isPad(input->Attribute("device")) != (inputs == HintInputs::PadGlyphs))
                continue;
            const char* shown = inputs == HintInputs::PadGlyphs ? glyphOf(key) : key;
            if (!shown)
                continue;
            // The plus goes in only before a later key, so skipped inputs leave no stray sign:
            // "ctrl" and "a" give "ctrl+a".
            if (!joined.empty())
                joined += '+';
            joined += shown;
        }
        // An action may be listed once per device: the first listing with inputs of the kind asked for.
        if (!joined.empty())
            return joined;
    }
    return {};
}
