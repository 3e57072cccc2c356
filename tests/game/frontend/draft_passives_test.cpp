// What the draft reads of the passives' effect definitions, the game-mode file and the match
// file, as text.
#include "game/frontend/draft_passives.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The root of the text, kept alive by the test's document.
const tinyxml2::XMLElement* rootOf(tinyxml2::XMLDocument& doc, const std::string& text) {
    // Parse drops what the document held before, so an element returned earlier from the same
    // document must not be used after a second call. Text without a root element gives null, which
    // the "no root" cases pass on.
    doc.Parse(text.c_str());
    return doc.RootElement();
}

TEST(DraftPassivesTest, TowerHealthBonusByGameMode) {
    // The mode has to match one of the numbers in an entry's list, and the bonuses of matching
    // entries add up: for mode 1, "1" gives 1 and "2 1" gives 2, so 3. The unreadable list is
    // asked with mode 0 to show that "x" does not count as a 0. Ten zeros fill the numbers that
    // are read, so the 5 behind them never matches.
    const struct {
        const char* name;
        const char* effect;
        int32_t mode;
        int32_t bonus;
    } cases[] = {
        {"listed mode", R"(<effect><towerhp gamemodes="4" add="3"/></effect>)", 4, 3},
        {"other mode", R"(<effect><towerhp gamemodes="4" add="3"/></effect>)", 1, 0},
        {"no gamemodes", R"(<effect><towerhp add="3"/></effect>)", 1, 0},
        {"no number in gamemodes", R"(<effect><towerhp gamemodes="x" add="3"/></effect>)", 0, 0},
        {"commas and blanks", R"(<effect><towerhp gamemodes="1, 4 5" add="2"/></effect>)", 5, 2},
        {"the eleventh mode is not read", R"(<effect><towerhp gamemodes="0 0 0 0 0 0 0 0 0 0 5" add="2"/></effect>)", 5, 0},
        {"no add", R"(<effect><towerhp gamemodes="1"/></effect>)", 1, 0},
        {"every listed entry", R"(<effect><towerhp gamemodes="1" add="1"/><towerhp gamemodes="2 1" add="2"/></effect>)", 1, 3},
        {"stops at the type's end", R"(<effect><towerhp gamemodes="1" add="2147483647"/><towerhp gamemodes="1" add="9"/></effect>)", 1, kMax},
        {"no root", "", 1, 0},
    };
    for (const auto& c : cases) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(towerHealthBonus(rootOf(doc, c.effect), c.mode), c.bonus) << c.name;
    }
}

// King: the stored value 12 with a +3 bonus stores 15 and, with a score target of 2.5, shows 3.
TEST(DraftPassivesTest, KingScalesByTheScoreTarget) {
    // A missing element and an unusable value differ: without the element there is no target at
    // all, while an element whose text is empty, unreadable, not positive or not finite gives 1.
    const struct {
        const char* name;
        const char* mode;
        std::optional<float> target;
    } cases[] = {
        {"target", "<m><gameplay><scoretarget>2.5</scoretarget></gameplay></m>", 2.5f},
        {"no gameplay", "<m/>", std::nullopt},
        {"no score target", "<m><gameplay/></m>", std::nullopt},
        {"empty", "<m><gameplay><scoretarget/></gameplay></m>", 1.0f},
        {"not a number", "<m><gameplay><scoretarget>much</scoretarget></gameplay></m>", 1.0f},
        {"zero", "<m><gameplay><scoretarget>0</scoretarget></gameplay></m>", 1.0f},
        {"negative", "<m><gameplay><scoretarget>-2</scoretarget></gameplay></m>", 1.0f},
        {"infinite", "<m><gameplay><scoretarget>inf</scoretarget></gameplay></m>", 1.0f},
        {"not a value", "<m><gameplay><scoretarget>nan</scoretarget></gameplay></m>", 1.0f},
    };
    for (const auto& c : cases) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(scoreTarget(rootOf(doc, c.mode)), c.target) << c.name;
    }
    tinyxml2::XMLDocument effect;
    const int32_t stored = addTowerHealth(12, towerHealthBonus(rootOf(effect, R"(<e><towerhp gamemodes="4" add="3"/></e>)"), 4));
    EXPECT_EQ(stored, 15);
    // 15 * 2.5 * 0.1 is 3.75, and the fraction is cut toward zero; the negative case below tells
    // this from rounding down, which would give -4.
    EXPECT_EQ(scaledTowerHealth(stored, 2.5f), 3);
    EXPECT_EQ(scaledTowerHealth(-15, 2.5f), -3);
    // The product lies far outside int32_t, where a plain conversion from float is undefined, so
    // the result has to stop at the limit.
    EXPECT_EQ(scaledTowerHealth(kMax, 1e30f), kMax);
    // -kMax is one above the lowest int32_t, so taking off 10 more has to stop there instead of
    // overflowing.
    EXPECT_EQ(addTowerHealth(-kMax, -10), std::numeric_limits<int32_t>::min());
}

TEST(DraftPassivesTest, ResourceBonusesAddPerElement) {
    tinyxml2::XMLDocument doc;
    std::array<float, 4> resources{10, 10, 10, 10};
    // The array's order is air, water, fire, earth, not the order of the attributes. Both
    // resources elements add, the unreadable fire leaves its 10, and the air of the other element
    // is ignored.
    addResourceBonus(rootOf(doc, R"(<e><resources air="1" earth="2"/><resources water="3" fire="x"/><other air="9"/></e>)"),
                     resources);
    EXPECT_EQ(resources, (std::array<float, 4>{11, 13, 10, 12}));
    addResourceBonus(nullptr, resources);
    EXPECT_EQ(resources, (std::array<float, 4>{11, 13, 10, 12}));
}

// Every tower and resource passive adds, each its own file once; other keys and missing files add
// nothing: the most any draft can gain.
TEST(DraftPassivesTest, EveryPassiveTogetherInTheMode) {
    // The lookup below hands out pointers into these documents, so they have to outlive the call.
    tinyxml2::XMLDocument tower, otherMode, resources;
    rootOf(tower, R"(<effect><towerhp gamemodes="1,4" add="3"/></effect>)");
    rootOf(otherMode, R"(<effect><towerhp gamemodes="5" add="9"/></effect>)");
    rootOf(resources, R"(<effect><resources air="1" earth="2"/></effect>)");
    std::vector<int32_t> asked;
    const PassiveBonus bonus = everyPassiveBonus(
        [&](int32_t key) -> const tinyxml2::XMLElement* {
            // Noting each key shows which passives are looked up, how often and in what order.
            asked.push_back(key);
            if (key == 304 || key == 1160)
                return tower.RootElement();
            if (key == 703)
                return otherMode.RootElement();
            return key == 411 || key == 1139 ? resources.RootElement() : nullptr;
        },
        4);
    // 304 and 1160 give 3 each; 703 lists only mode 5 and adds nothing in mode 4.
    EXPECT_EQ(bonus.towerHp, 6);
    // 411 and 1139 share one definition, so air gets 1 twice and earth 2 twice.
    EXPECT_EQ(bonus.resources, (std::array<float, 4>{2, 0, 0, 4}));
    // The comparison covers order and repeats: tower health keys first, then resource keys, each
    // asked once even when it has no definition.
    EXPECT_EQ(asked, (std::vector<int32_t>{304, 703, 710, 1132, 1160, 411, 415, 417, 510, 1139}));
}

TEST(DraftPassivesTest, LockedSkillsOfAFile) {
    const struct {
        const char* name;
        const char* file;
        std::vector<int32_t> keys;
    } cases[] = {
        {"commas", R"(<g><lockskill id="101, 203,305"/></g>)", {101, 203, 305}},
        {"up to the first that does not read", R"(<g><lockskill id="101 x 5"/></g>)", {101}},
        {"no id", R"(<g><lockskill/></g>)", {}},
        {"no lock", "<g/>", {}},
        {"no root", "", {}},
    };
    for (const auto& c : cases) {
        tinyxml2::XMLDocument doc;
        // The 7 is there before the call, so a function that replaced the list instead of
        // appending would lose 101 to the erase below and fail the first case.
        std::vector<int32_t> keys{7};
        appendLockedSkills(rootOf(doc, c.file), keys);
        keys.erase(keys.begin());
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

} // namespace
