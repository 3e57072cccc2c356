/*
 * Turns the key and value of one style tag into changes of a TextStyle. TextStyle::apply first
 * offers the key to the colour reader, which splits it into corner letters and a "color" or
 * "border" suffix, and then looks it up among the plain number fields. The result tells whether
 * the key was recognised, not whether its value could be read.
 */
#include "engine/render/text_style.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>

namespace tq {
namespace {

constexpr TextStyle::Corner TL = TextStyle::kTopLeft, BL = TextStyle::kBottomLeft, TR = TextStyle::kTopRight,
                            BR = TextStyle::kBottomRight;

// The corners a key names, the first of them read and the others copied from it.
struct Corners {
    std::array<TextStyle::Corner, 4> list{};
    size_t count = 0;
};

// The corners a colour or border key names, after its prefix letters; empty when it names none.
Corners cornersOf(std::string_view prefix) {
    if (prefix.empty())
        return {{TL, BL, TR, BR}, 4};
    if (prefix == "t")
        return {{TL, TR}, 2};
    if (prefix == "b")
        return {{BL, BR}, 2};
    if (prefix == "l")
        return {{TL, BL}, 2};
    if (prefix == "r")
        return {{TR, BR}, 2};
    if (prefix == "tl")
        return {{TL}, 1};
    if (prefix == "bl")
        return {{BL}, 1};
    if (prefix == "tr")
        return {{TR}, 1};
    if (prefix == "br")
        return {{BR}, 1};
    return {};
}

// Needs at least one named corner: the list of an empty one still starts with the top left corner,
// which would then be overwritten.
void readColour(std::string_view value, std::array<Vector4, 4>& corners, const Corners& named) {
    std::string text(value);
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream in(text);
    // A reference, so the components are changed in place before the copy. For "tcolor" with "1,0"
    // the top left corner gets x 1 and y 0, keeps its z and w, and then gives all four to the top
    // right.
    Vector4& first = corners[named.list[0]];
    for (float* component : {&first.x, &first.y, &first.z, &first.w}) {
        // Read into a local first, because a failed extraction can write 0 to its target and would
        // wipe the component.
        float read = 0.0f;
        if (!(in >> read))
            break;
        *component = read;
    }
    for (size_t i = 1; i < named.count; ++i)
        corners[named.list[i]] = first;
}

bool readColourTag(std::string_view key, std::string_view value, TextStyle& style) {
    for (auto [suffix, corners] : {std::pair{std::string_view("color"), &style.colour},
                                   std::pair{std::string_view("border"), &style.border}}) {
        if (key.size() < suffix.size() || key.substr(key.size() - suffix.size()) != suffix)
            continue;
        // What stands before the suffix names the corners: "tlborder" leaves "tl", a bare "border"
        // leaves nothing and so means all four.
        const Corners named = cornersOf(key.substr(0, key.size() - suffix.size()));
        if (named.count == 0)
            return false;
        readColour(value, *corners, named);
        return true;
    }
    return false;
}

float* numberField(std::string_view key, TextStyle& style) {
    const std::pair<std::string_view, float*> fields[] = {
        {"upshear", &style.upshear},     {"downshear", &style.downshear}, {"leftshear", &style.leftshear},
        {"rightshear", &style.rightshear}, {"xoffset", &style.xoffset},   {"yoffset", &style.yoffset},
        {"kerning", &style.kerning},     {"xscale", &style.xscale},       {"yscale", &style.yscale}};
    for (const auto& [name, field] : fields)
        if (name == key)
            return field;
    return nullptr;
}

} // namespace

bool TextStyle::apply(std::string_view key, std::string_view value) {
    if (readColourTag(key, value, *this))
        return true;
    float* field = numberField(key, *this);
    if (!field && key != "scale")
        return false;
    std::istringstream in{std::string(value)};
    float read = 0.0f;
    // The key is known even if its number is not readable, so the tag counts as handled.
    if (!(in >> read))
        return true;
    if (field)
        *field = read;
    else
        xscale = yscale = read;
    return true;
}

} // namespace tq
