/*
 * Compares a parsed match definition with constant tables of what may occur: elements, their
 * counts, attributes with value ranges, and path texts. One recursive walk from the root passes
 * between childrenFault and elementFault and brings back a text about the first departure it
 * meets; an empty string means none. Names that the tables don't list are refused, so a new
 * element or attribute needs an entry here before it can pass. The check of player ids runs last,
 * since it relies on ranges the walk has proved. The document is only read.
 */
#include "game/match/game_profile_copy.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;

constexpr std::string_view kAppRoot = "/app0/";
// The closing slash matters: "database/x" does not count as lying in this folder.
constexpr std::string_view kDataFolder = "data/";

// False accepts only the word "false", NonNegative a finite number from 0 up, Fraction a number
// from 0 to 1, and Path what isDataPath accepts.
enum class Value { Int, Bool, False, NonNegative, Fraction, Path };

struct AttributeRule {
    const char* name;
    Value value;
    // The range of an Int.
    int low = 0;
    int high = 0;
};

// Path texts of game modes and boards lose a leading "/app0/" when read; the others are kept.
enum class Text { None, Path, AppPath };

// The spans only point at their tables, which must outlive the rule. An empty attribute or child
// list permits none at all, while the default maxCount sets no practical limit.
struct ElementRule {
    const char* name;
    std::span<const AttributeRule> attributes;
    Text text = Text::None;
    size_t maxCount = SIZE_MAX;
    std::span<const ElementRule> children = {};
};

constexpr AttributeRule kGlobalEffect[] = {{"id", Value::Int, 0, 255}};
constexpr AttributeRule kPlayer[] = {
    {"id", Value::Int, 1, 2}, {"towerhp", Value::Int, 1, 127}, {"campfire", Value::Bool}, {"ai", Value::False}};
// With "number" at most 99, a key built as category x 100 + index cannot run into the next
// category: 11 and 99 give 1199.
constexpr AttributeRule kSkill[] = {
    {"tier", Value::Int, 1, 11}, {"number", Value::Int, 0, 99}, {"enhanced", Value::Bool}, {"skin", Value::Int, 0, 127}};
constexpr AttributeRule kResources[] = {
    {"air", Value::NonNegative}, {"water", Value::NonNegative}, {"fire", Value::NonNegative}, {"earth", Value::NonNegative}};
constexpr AttributeRule kMusic[] = {{"table", Value::Path},
                                    {"crossFadeMid", Value::NonNegative},
                                    {"crossFadeEnd", Value::NonNegative},
                                    {"mid", Value::Fraction},
                                    {"end", Value::Fraction}};

// The limit of 255 skills is also the most that encodePlayerDraft takes.
constexpr ElementRule kPlayerChildren[] = {
    {"skill", kSkill, Text::None, 255},
    {"resources", kResources, Text::None, 1},
    {"aibrain", {}, Text::Path, 1},
};
constexpr ElementRule kRootChildren[] = {
    {"gamemode", {}, Text::AppPath, 1},
    {"board", {}, Text::AppPath},
    {"geffect", kGlobalEffect},
    {"player", kPlayer, Text::None, 2, kPlayerChildren},
    {"map", {}, Text::Path},
    {"music", kMusic, Text::None, 1},
    {"network", {}, Text::None, 1},
};

// The whole text as a number; false for anything else (blanks, a sign "+", trailing bytes, a
// value out of the type's range).
template <class Number>
bool readNumber(std::string_view text, Number& number) {
    // Parsing that stops early leaves end before the last byte, so "12x" fails although 12 was
    // read.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

bool valueFits(std::string_view text, const AttributeRule& rule) {
    int whole = 0;
    float real = 0;
    switch (rule.value) {
    case Value::Int: return readNumber(text, whole) && whole >= rule.low && whole <= rule.high;
    case Value::Bool: return text == "true" || text == "false";
    case Value::False: return text == "false";
    // from_chars also reads "inf" and "nan", hence the finiteness test. Fraction needs none:
    // infinity exceeds 1 and NaN fails both comparisons.
    case Value::NonNegative: return readNumber(text, real) && std::isfinite(real) && real >= 0;
    case Value::Fraction: return readNumber(text, real) && real >= 0 && real <= 1;
    case Value::Path: return isDataPath(std::string(text));
    }
    return false;
}

// Looks only at attributes that are present; a missing one is no fault here.
std::string attributeFault(const XMLElement* element, const ElementRule& rule) {
    for (const XMLAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string_view name = attribute->Name();
        const AttributeRule* known = nullptr;
        for (const AttributeRule& candidate : rule.attributes)
            known = name == candidate.name ? &candidate : known;
        if (!known)
            return "attribute \"" + std::string(name) + "\" of \"" + rule.name + "\"";
        if (!valueFits(attribute->Value(), *known))
            return "\"" + std::string(name) + "\" of \"" + rule.name + "\" is " + attribute->Value();
    }
    return {};
}

std::string textFault(const XMLElement* element, Text text) {
    if (text == Text::None)
        return {};
    // GetText gives null for an element without text; it then counts as an empty path, which
    // passes.
    const char* raw = element->GetText();
    std::string path = raw ? raw : "";
    if (text == Text::AppPath)
        path = stripAppRoot(std::move(path));
    return isDataPath(path) ? std::string() : "path " + path;
}

// Declared ahead because elementFault and childrenFault call each other. The tables bound the
// depth: a child inside a "skill" meets an empty rule list and is refused at once.
std::string childrenFault(const XMLElement* parent, std::span<const ElementRule> rules);

std::string elementFault(const XMLElement* element, const ElementRule& rule) {
    std::string fault = attributeFault(element, rule);
    if (fault.empty())
        fault = textFault(element, rule.text);
    if (fault.empty())
        fault = childrenFault(element, rule.children);
    return fault;
}

std::string childrenFault(const XMLElement* parent, std::span<const ElementRule> rules) {
    // Counts start afresh for each parent, so each player has its own allowance of skills. The
    // keys view names held by the document, which outlives this map.
    std::map<std::string_view, size_t> counts;
    for (const XMLElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string_view name = child->Name();
        const ElementRule* rule = nullptr;
        for (const ElementRule& candidate : rules)
            rule = name == candidate.name ? &candidate : rule;
        if (!rule)
            return "element \"" + std::string(name) + "\" in \"" + parent->Name() + "\"";
        // Counted before comparing, so with a limit of 2 the third "player" is refused.
        if (++counts[name] > rule->maxCount)
            return "more than " + std::to_string(rule->maxCount) + " \"" + std::string(name) + "\"";
        if (std::string fault = elementFault(child, *rule); !fault.empty())
            return fault;
    }
    return {};
}

// Each side once, each named.
std::string playerFault(const XMLElement* root) {
    bool seen[2] = {false, false};
    for (const XMLElement* player = root->FirstChildElement("player"); player;
         player = player->NextSiblingElement("player")) {
        unsigned id = 0;
        if (player->QueryUnsignedAttribute("id", &id) != tinyxml2::XML_SUCCESS)
            return "a \"player\" without \"id\"";
        // The walk has already held id to 1 or 2, which keeps this index inside the array.
        // exchange marks the side and returns whether it was marked before.
        if (std::exchange(seen[id - 1], true))
            return "player " + std::to_string(id) + " twice";
    }
    return {};
}

} // namespace

std::string hostCopyFault(const XMLElement* root) {
    if (std::string_view(root->Name()) != "gameprofile")
        return "root \"" + std::string(root->Name()) + "\"";
    if (root->FirstAttribute())
        return "attribute \"" + std::string(root->FirstAttribute()->Name()) + "\" of \"gameprofile\"";
    std::string fault = childrenFault(root, kRootChildren);
    return fault.empty() ? playerFault(root) : fault;
}

// Removes one leading root only: "/app0/data/x" becomes "data/x", and a path without it comes back
// as it was.
std::string stripAppRoot(std::string path) {
    if (std::string_view(path).starts_with(kAppRoot))
        path.erase(0, kAppRoot.size());
    return path;
}

// Judges the text alone and never touches the disk. An empty path passes, standing for no file.
bool isDataPath(const std::string& path) {
    if (path.empty())
        return true;
    if (!std::string_view(path).starts_with(kDataFolder))
        return false;
    // A control character would let the name forge lines wherever it is logged or shown.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::ranges::any_of(path, control))
        return false;
    // Splits at both kinds of slash and compares whole parts, so "data/../x" is refused while
    // "data/a..b" passes. At the last part stop is the size, and start then moves beyond it and
    // ends the loop.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = path.find_first_of("/\\", start);
        const size_t stop = end == std::string::npos ? path.size() : end;
        if (std::string_view(path).substr(start, stop - start) == "..")
            return false;
        start = stop + 1;
    }
    return true;
}
