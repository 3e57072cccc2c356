/*
 * Turns the XML behind passives, the game mode and the match into plain numbers and keys. The
 * functions keep no state: they walk the children of the root they are given, and a null root
 * yields 0, nothing, or an untouched output. Tower-health sums and scaling share one clamp to the
 * integer range, while resource bonuses add up as floats.
 */
#include "game/frontend/draft_passives.h"

#include "engine/core/text_utils.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr size_t kMaxGameModes = 10;
constexpr double kKingScale = 0.1;
// The order is that of the side's resource array, so "air" goes to index 0 and "earth" to index 3.
constexpr const char* kResourceNames[] = {"air", "water", "fire", "earth"};

// Clamps before the cast, because casting a double outside the integer range is undefined. The
// value must not be NaN, which the clamp would pass through.
int32_t clampToInt(double value) {
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(value, low, high));
}

bool listsMode(const tinyxml2::XMLElement& element, int32_t gameMode) {
    const char* text = element.Attribute("gamemodes");
    if (!text)
        return false;
    std::vector<int> modes;
    tq::parseIntVector(text, modes);
    const auto end = modes.begin() + static_cast<std::ptrdiff_t>(std::min(modes.size(), kMaxGameModes));
    return std::find(modes.begin(), end, gameMode) != end;
}

} // namespace

int32_t towerHealthBonus(const tinyxml2::XMLElement* root, int32_t gameMode) {
    if (!root)
        return 0;
    int32_t bonus = 0;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("towerhp"); e; e = e->NextSiblingElement("towerhp"))
        if (listsMode(*e, gameMode))
            bonus = addTowerHealth(bonus, e->IntAttribute("add", 0));
    return bonus;
}

std::optional<float> scoreTarget(const tinyxml2::XMLElement* root) {
    const tinyxml2::XMLElement* gameplay = root ? root->FirstChildElement("gameplay") : nullptr;
    const tinyxml2::XMLElement* target = gameplay ? gameplay->FirstChildElement("scoretarget") : nullptr;
    if (!target)
        return std::nullopt;
    float value = 0.0f;
    // An unusable text still gives 1.0 rather than nothing, so the caller goes on to scale by a
    // tenth; with nothing it leaves the health unscaled.
    if (target->QueryFloatText(&value) != tinyxml2::XML_SUCCESS || !std::isfinite(value) || value <= 0.0f)
        return 1.0f;
    return value;
}

int32_t scaledTowerHealth(int32_t stored, float target) {
    // For example, 1234 with a target of 1.5 gives 185.1 and so 185; -1234 gives -185.
    return clampToInt(std::trunc(static_cast<double>(stored) * target * kKingScale));
}

int32_t addTowerHealth(int32_t stored, int32_t bonus) {
    // A double holds the sum of two 32-bit integers exactly, so 2147483647 plus 1 stays at
    // 2147483647 instead of wrapping.
    return clampToInt(static_cast<double>(stored) + static_cast<double>(bonus));
}

void addResourceBonus(const tinyxml2::XMLElement* root, std::array<float, 4>& resources) {
    if (!root)
        return;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement("resources"); e;
         e = e->NextSiblingElement("resources"))
        for (size_t i = 0; i < resources.size(); ++i)
            resources[i] += static_cast<float>(e->IntAttribute(kResourceNames[i], 0));
}

PassiveBonus everyPassiveBonus(const std::function<const tinyxml2::XMLElement*(int32_t key)>& effectRoot,
                               int32_t gameMode) {
    PassiveBonus bonus;
    for (const int32_t key : kTowerHealthSkills)
        bonus.towerHp = addTowerHealth(bonus.towerHp, towerHealthBonus(effectRoot(key), gameMode));
    for (const int32_t key : kResourceSkills)
        addResourceBonus(effectRoot(key), bonus.resources);
    return bonus;
}

void appendLockedSkills(const tinyxml2::XMLElement* root, std::vector<int32_t>& keys) {
    const tinyxml2::XMLElement* lock = root ? root->FirstChildElement("lockskill") : nullptr;
    const char* ids = lock ? lock->Attribute("id") : nullptr;
    if (!ids)
        return;
    std::vector<int> read;
    tq::parseIntVector(ids, read);
    // Keys already in the vector stay, so a caller can gather several sources; duplicates are
    // kept.
    keys.insert(keys.end(), read.begin(), read.end());
}
