/*
 * Reads the combination file into three tables: results by ingredient pair, one record per skill,
 * and a sorted list of results. Loading runs inside the constructor in a fixed order: tier prices
 * first, then the recipes, then the numbering, which needs the complete list. A recipe also writes
 * into the records of the skills it names as skin or upgrade, so those relations can be followed
 * both ways. Element and cooldown groups come from the current string table, so that table has to
 * be in place before construction.
 */
#include "game/player/quorvy_data.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/string_table.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdio>

TQ_REGISTER_RESOURCE(QuorvyData);

namespace {

// Tiers 0 to 10 are there before any "mixcost" entry.
constexpr size_t kInitialTiers = 11;
// The position of "@NoElement@" below, so an unmatched text and an explicit none give the same
// number.
constexpr int32_t kNoElement = 4;
constexpr int32_t kNoCooldownGroup = 99;

// Positions are the element numbers stored in the records, and the colour table below runs in the
// same order; reordering one alone would pair names with the wrong colours.
constexpr std::array<std::string_view, 5> kElementNameKeys = {
    "@AirElement@", "@WaterElement@", "@FireElement@", "@EarthElement@", "@NoElement@"};
constexpr std::array<std::string_view, 5> kElementColorKeys = {
    "@AirElementColor@", "@WaterElementColor@", "@FireElementColor@", "@EarthElementColor@", "@NoElementColor@"};
constexpr std::array<std::string_view, 6> kCategoryPluralKeys = {
    "@ElementalCategoryPlural@", "@SpellCategoryPlural@",   "@EnchantCategoryPlural@",
    "@BuffCategoryPlural@",      "@PassiveCategoryPlural@", "@OtherCategoryPlural@"};
constexpr std::array<std::string_view, 5> kCategoryNames = {"Elemental", "Spell", "Enchant", "Buff", "Passive"};
constexpr std::array<std::string_view, 20> kCooldownGroupNames = {
    "Elemental",      "DoubleElemental", "SpecialElemental", "Potion",        "Energy",
    "Ghost",          "PushSpell",       "DistortionSpell",  "LandscapeSpell", "PhysicsSpell",
    "ProtectionSpell", "ElementalSpell", "TowerSpell",       "ControlSpell",  "DestructionSpell",
    "Enchant",        "Forest",          "Buff",             "Passive",       "Skin"};

const RecipeRecord kDefaultRecord;

template <size_t N>
std::string_view entryOf(const std::array<std::string_view, N>& table, int32_t index) {
    // The sign is tested before the cast; -1, the default in a record no recipe filled, gives an
    // empty view.
    return index >= 0 && static_cast<size_t>(index) < N ? table[static_cast<size_t>(index)] : std::string_view{};
}

// The first equal name's position, else the fallback.
template <size_t N>
int32_t positionOf(const std::array<std::string_view, N>& names, std::string_view text, int32_t fallback) {
    const auto found = std::find(names.begin(), names.end(), text);
    return found == names.end() ? fallback : static_cast<int32_t>(found - names.begin());
}

// The skill's own token: the prefix, the tier and the index within it as two digits each
// ("element03_05" for key 305), then the suffix.
std::string skillToken(const char* prefix, int32_t key, const char* suffix = "") {
    // The two digits are a padded minimum: key 7 gives "00_07" and key 10012 gives "100_12".
    char text[64];
    std::snprintf(text, sizeof text, "%s%02d_%02d%s", prefix, key / 100, key % 100, suffix);
    return text;
}

// The stored text of the token, not expanded (the token itself when it has none); empty
// without a string table.
std::string storedText(const std::string& token) {
    const tq::StringTable* table = tq::StringTable::current.load();
    return table ? table->lookup(token) : std::string{};
}

void publishTotal(size_t total) {
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->setValue("TotalSpellsCount", static_cast<uint64_t>(total));
}

// A result outside the table (a negative key included) has no tier price.
uint32_t tierPrice(const std::vector<uint32_t>& prices, int32_t result) {
    // Division truncates toward zero, so without this test -5 would land in tier 0 and take its
    // price.
    if (result < 0)
        return 0;
    const auto tier = static_cast<size_t>(result / 100);
    return tier < prices.size() ? prices[tier] : 0;
}

} // namespace

QuorvyData::QuorvyData() : QuorvyData(kPath) {}

QuorvyData::QuorvyData(const std::string& path) {
    // Set before reading, because the log line for a refused price tier names it.
    setPath(path);
    tinyxml2::XMLDocument document;
    const uint8_t key = tq::platformSettings().quorvyKey;
    const tq::XmlStatus status = tq::LoadFile(document, path.c_str(), &key, 1);
    const tinyxml2::XMLElement* root = document.RootElement();
    if (status != tinyxml2::XML_SUCCESS || !root) {
        tq::logLine("Combination data \"%s\" not read: %s", path.c_str(),
                    tq::describeLoadFailure(path.c_str(), status, document).c_str());
        publishTotal(0);
        setState(status == tinyxml2::XML_ERROR_FILE_NOT_FOUND ? tq::ResourceState::FileMissing
                                                             : tq::ResourceState::Refused);
        return;
    }
    setState(readXml(root, nullptr));
}

QuorvyData::~QuorvyData() { clear(); }

tq::ResourceState QuorvyData::readXml(const tinyxml2::XMLElement* root, tq::ResourceManager*) {
    // Prices are collected before any recipe is read, so a "mixcost" element may stand after the
    // recipes that rely on it. The table starts with 11 entries, which keeps front() valid for a
    // file without prices.
    const std::vector<uint32_t> prices = readPrices(root);
    basePrice_ = prices.front();
    for (const tinyxml2::XMLElement* recipe = root->FirstChildElement("recipie"); recipe;
         recipe = recipe->NextSiblingElement("recipie"))
        readRecipe(recipe, prices);
    numberResults();
    publishTotal(results_.size());
    return tq::ResourceState::Loaded;
}

// The table grows to hold a tier and never shrinks; a later entry for a tier replaces an
// earlier one.
std::vector<uint32_t> QuorvyData::readPrices(const tinyxml2::XMLElement* root) const {
    std::vector<uint32_t> prices(kInitialTiers, 0);
    for (const tinyxml2::XMLElement* cost = root->FirstChildElement("mixcost"); cost;
         cost = cost->NextSiblingElement("mixcost")) {
        const uint32_t tier = cost->UnsignedAttribute("tier", 0);
        if (tier > kMaxTier) {
            tq::logLine("Combination data \"%s\": price tier %u refused (the highest is %u)", getPath().c_str(), tier,
                        kMaxTier);
            continue;
        }
        // Tier 12 makes the table 13 long; tier 11, if not listed, stays at price 0.
        if (tier >= prices.size())
            prices.resize(tier + 1, 0);
        prices[tier] = cost->UnsignedAttribute("price", 0);
    }
    return prices;
}

void QuorvyData::readRecipe(const tinyxml2::XMLElement* recipe, const std::vector<uint32_t>& prices) {
    const int32_t a = recipe->IntAttribute("a", 0);
    const int32_t b = recipe->IntAttribute("b", 0);
    const int32_t result = recipe->IntAttribute("result", 0);
    // Both orders are stored, so resultOf can look a pair up as given; with a equal to b the same
    // cell is written twice. A later recipe for the same pair replaces the result.
    pairs_[a][b] = result;
    pairs_[b][a] = result;
    // The record may already exist, made by a recipe that named this skill as skin or upgrade; its
    // skinOf and upgradedBy survive because the fields are filled one by one. References into an
    // unordered_map stay valid across insertions, so made can still be used after other records
    // are added below.
    RecipeRecord& made = records_[result];
    made.a = a;
    made.b = b;
    made.upgrade = recipe->IntAttribute("upgrade", 0);
    made.skin = recipe->IntAttribute("skin", 0);
    // An own "price" holds even when its text is no number (it then reads 0).
    made.price = recipe->Attribute("price") ? recipe->UnsignedAttribute("price", 0) : tierPrice(prices, result);
    const char* category = recipe->Attribute("category");
    made.category = category ? category : "";
    made.categoryIndex = positionOf(kCategoryNames, made.category, static_cast<int32_t>(kCategoryNames.size()));
    made.element = positionOf(kElementNameKeys, storedText(skillToken("element", result)), kNoElement);
    made.cooldownGroup = positionOf(kCooldownGroupNames, storedText(skillToken("cooldownGroup", result)),
                                    kNoCooldownGroup);
    made.cooldownGroupPlus = positionOf(kCooldownGroupNames, storedText(skillToken("cooldownGroup", result, "+")),
                                        kNoCooldownGroup);
    // 0 means no relation, and skipping it avoids creating a record for key 0 here. Otherwise the
    // back link creates the other skill's record if its own recipe has not been read.
    if (made.skin != 0)
        records_[made.skin].skinOf = result;
    if (made.upgrade != 0)
        records_[made.upgrade].upgradedBy = result;
    results_.push_back(result);
}

void QuorvyData::numberResults() {
    std::sort(results_.begin(), results_.end());
    // With results 305, 101 and 203 the order becomes 101, 203, 305, and record 305 gets index 2.
    // Records that exist only as a skin or upgrade target keep index 0.
    for (size_t i = 0; i < results_.size(); ++i)
        records_[results_[i]].listIndex = static_cast<int32_t>(i);
}

void QuorvyData::clear() {
    pairs_.clear();
    records_.clear();
    results_.clear();
}

int32_t QuorvyData::resultOf(int32_t a, int32_t b) const {
    const auto first = pairs_.find(a);
    if (first == pairs_.end())
        return 0;
    const auto second = first->second.find(b);
    return second == first->second.end() ? 0 : second->second;
}

const RecipeRecord& QuorvyData::record(int32_t key) const {
    const auto found = records_.find(key);
    return found == records_.end() ? kDefaultRecord : found->second;
}

bool QuorvyData::setButton(int32_t key, UISkillButton* button) {
    const auto found = records_.find(key);
    if (found == records_.end())
        return false;
    found->second.button = button;
    return true;
}

std::string_view elementNameKeyByIndex(int32_t index) { return entryOf(kElementNameKeys, index); }

std::string_view elementColorKey(int32_t index) { return entryOf(kElementColorKeys, index); }

std::string_view categoryPluralKey(int32_t index) { return entryOf(kCategoryPluralKeys, index); }
