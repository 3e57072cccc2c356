#pragma once

#include "engine/core/resource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class UISkillButton;

// What the spellbook knows of one skill: how it is made, what it costs as an ingredient, its
// category, element and cooldown groups, and the skills it upgrades or dresses.
struct RecipeRecord {
    // Position in the ascending results list; also the skill's icon in the skill-button atlas.
    int32_t listIndex = 0;
    // The two ingredients.
    int32_t a = 0;
    int32_t b = 0;
    // The skill whose "+" form knowing this one gives, and the result that gives this one's.
    int32_t upgrade = 0;
    int32_t upgradedBy = 0;
    // The skill that serves as this one's skin, and the result this one is a skin of.
    int32_t skin = 0;
    int32_t skinOf = 0;
    // Reagents, when the skill is used as an ingredient.
    uint32_t price = 0;
    // As the file writes it.
    std::string category;
    // 0 air, 1 water, 2 fire, 3 earth, 4 none.
    int32_t element = -1;
    // 0-19, 99 when the skill has none; the second for the skill's "+" form.
    int32_t cooldownGroup = -1;
    int32_t cooldownGroupPlus = -1;
    // 0 Elemental, 1 Spell, 2 Enchant, 3 Buff, 4 Passive, 5 any other text.
    int32_t categoryIndex = -1;
    // The tile of the screen that lists the skill now; not owned.
    UISkillButton* button = nullptr;
};

// The spellbook's combination data: which skill two skills make, what each result costs, its
// category, element and cooldown groups, and its upgrade and skin relations. One instance is
// made at start-up, which reads "data/player/quorvy.xml" (plain, or scrambled with the one-byte
// key of the platform settings), and is shared through the resource manager under the id
// "QuorvyData". Reading publishes "TotalSpellsCount", the number of results, and reads each
// result's element and cooldown groups from the current string table ("element03_05",
// "cooldownGroup03_05", "cooldownGroup03_05+" for key 305).
//
// Lookups never add to the tables: an unknown key gives one shared default record and an
// unknown pair 0, so recordCount stays the number of results and skills they name.
// No lock: filled on the game thread while constructed, read afterwards; the screen listing
// the skills sets and clears the tiles, one screen at a time, on its loader task or the game
// thread.
class QuorvyData : public tq::Resource {
    TQ_RESOURCE_CLASS(QuorvyData)

    static constexpr const char* kPath = "data/player/quorvy.xml";
    static constexpr const char* kResourceId = "QuorvyData";
    // A "mixcost" tier above this is refused: the price table grows to hold the tier.
    static constexpr uint32_t kMaxTier = 100;

    // Reads kPath.
    QuorvyData();
    // Reads the file at once; a file that cannot be read leaves the tables empty, publishes 0
    // and ends in state FileMissing or Refused, with one log line.
    explicit QuorvyData(const std::string& path);
    ~QuorvyData() override;
    QuorvyData(const QuorvyData&) = delete;
    QuorvyData& operator=(const QuorvyData&) = delete;

    // Reads the root's "mixcost" and "recipie" children into the tables; Loaded.
    tq::ResourceState readXml(const tinyxml2::XMLElement* root, tq::ResourceManager* manager) override;
    // Empties the pairs, records and results; the base price stays.
    void clear() override;

    // The result of combining the two, in either order; 0 when no recipe combines them.
    int32_t resultOf(int32_t a, int32_t b) const;
    const RecipeRecord& record(int32_t key) const;
    // The tile the screen listing the skills made for the key (null: none); false, and nothing
    // set, for a key without a record of its own, whose lookups share the default record.
    bool setButton(int32_t key, UISkillButton* button);
    // Ascending; its length is the number of discoverable skills.
    const std::vector<int32_t>& results() const { return results_; }
    uint32_t basePrice() const { return basePrice_; }
    size_t recordCount() const { return records_.size(); }

private:
    std::vector<uint32_t> readPrices(const tinyxml2::XMLElement* root) const;
    void readRecipe(const tinyxml2::XMLElement* recipe, const std::vector<uint32_t>& prices);
    void numberResults();

    uint32_t basePrice_ = 0;
    std::unordered_map<int32_t, std::unordered_map<int32_t, int32_t>> pairs_;
    std::unordered_map<int32_t, RecipeRecord> records_;
    std::vector<int32_t> results_;
};

// String-table tokens for an element (0-4), its colour, and a category's plural (0-5); an
// empty text for any other index.
std::string_view elementNameKeyByIndex(int32_t index);
std::string_view elementColorKey(int32_t index);
std::string_view categoryPluralKey(int32_t index);
