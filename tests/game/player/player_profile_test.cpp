/*
 * Checks how a player profile counts and decides: levels from experience, stars and the
 * achievements they unlock, best results, offers of global effects, tips, rewards, known skills
 * and the online penalty. The tests mostly put values straight into the profile's public fields,
 * call a method and read the fields back. Texts for the player are read from a string table and
 * achievements go through a globally published control, so the fixture publishes both before a
 * test body runs. The tests of random offers seed the generator first, which makes their draws
 * repeatable.
 */
#include "game/player/player_profile.h"

#include "engine/core/name_id.h"
#include "engine/core/random.h"
#include "engine/core/string_table.h"
#include "game/player/achievements_control.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/support/achievements_rig.h"
#include "tests/support/scoped_string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

// The ceiling of the profile's 32-bit counters, used both as an experience total and as the value
// at which rewards stop adding.
constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();

// A profile with a string table and an achievements control of the test's own, both published,
// saving to folders of its own; the profile is the control's current one.
class PlayerProfileTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the control and the profile whose addresses
    // are handed out here already exist.
    PlayerProfileTest() {
        AchievementsControl::global = &achievements.control;
        achievements.current = &profile;
        profile.userName = "Water";
    }
    // The body of a destructor runs before the members are destroyed, so the global pointer is
    // cleared while the control it names is still alive.
    ~PlayerProfileTest() override { AchievementsControl::global = nullptr; }

    tq::test::PlayerDataFolder folder;
    tq::test::AchievementsRig achievements{nullptr};
    PlayerProfile profile;
    tq::StringTable strings;
    // Declared after the table it points to: members are destroyed in reverse order, so this one
    // goes first and the table outlives its use.
    tq::test::ScopedStringTable current{&strings};
};

// A set drops repeats, so equal sizes mean that no id occurs twice. Valid ids are 0 to 28. An
// empty list passes, which is why callers that expect three ids check the size separately.
bool distinctInRange(const std::vector<int32_t>& ids) {
    const std::set<int32_t> unique(ids.begin(), ids.end());
    return unique.size() == ids.size() &&
           std::all_of(ids.begin(), ids.end(), [](int32_t id) { return id >= 0 && id < 29; });
}

// A level's points are used up before the next one begins: 150 experience less the 100 of level 1
// leaves 50 of the 220 that level 2 takes, and 320 is exactly 100 + 220, so level 3 starts at 0.
// The steps expected here fit 10n² + 90n for level n, which gives 11848120 at level 1084.
TEST(PlayerProfileLevelTest, LevelFromExperience) {
    const struct {
        uint32_t pve;
        ExperienceLevel expected;
    } cases[] = {
        {0, {1, 0, 100}},
        {99, {1, 99, 100}},
        {100, {2, 0, 220}},
        {150, {2, 50, 220}},
        {320, {3, 0, 360}},
        // Past where a 32-bit sum of the levels' points wraps.
        {kMax32, {1084, 2143015, 11848120}},
    };
    for (const auto& c : cases) {
        PlayerProfile profile;
        profile.pve = c.pve;
        const ExperienceLevel level = profile.level();
        EXPECT_EQ(level.level, c.expected.level) << c.pve;
        EXPECT_EQ(level.currXP, c.expected.currXP) << c.pve;
        EXPECT_EQ(level.nextXP, c.expected.nextXP) << c.pve;
    }
}

// A rating of 0 still makes an entry, which differs from a match without one. A lower rating
// leaves the entry alone, so 2 after 3 stays 3.
TEST_F(PlayerProfileTest, StarsOnlyRise) {
    profile.setStars(1, 0);
    ASSERT_EQ(profile.stars.size(), 1u);
    EXPECT_EQ(profile.stars.at(1), 0);
    profile.setStars(2, 3);
    profile.setStars(2, 2);
    EXPECT_EQ(profile.stars.at(2), 3);
    profile.setStars(1, 1);
    EXPECT_EQ(profile.stars.at(1), 1);

    const std::string path = "data/bralls/campaign/01 - Tutorial.xml";
    // Entries are keyed by the hash of the match's path. With none under that hash the answer is
    // -1, which keeps "not played" apart from 0 stars.
    EXPECT_EQ(profile.starsOf(path), -1);
    profile.setStars(tq::hashTypeName(path), 2);
    EXPECT_EQ(profile.starsOf(path), 2);
    EXPECT_TRUE(profile.achievements.empty());
}

// The count that matters is of matches holding at least the new rating: 36 are enough and 35 are
// not. In the last row the new rating is 3 and the other 38 matches hold 1, so nothing unlocks,
// not even the one-star achievement that the second row earns with a new rating of 1.
TEST_F(PlayerProfileTest, FullStarAchievements) {
    const struct {
        const char* name;
        uint32_t entries;
        int32_t others;  // the stars of every entry but the last
        int32_t lastBefore;
        int32_t lastAfter;
        std::vector<int32_t> unlocked;
    } cases[] = {
        {"all three on 36 matches", 36, 3, 2, 3, {5, 6, 7}},
        {"one star on 39 matches", 39, 1, 0, 1, {5}},
        {"two stars on 39 matches", 39, 2, 0, 2, {5, 6}},
        {"too few matches", 35, 3, 0, 3, {}},
        {"three stars on too few of 39", 39, 1, 0, 3, {}},
    };
    for (const auto& c : cases) {
        tq::test::AchievementsRig rig(nullptr);
        // The row's own control takes over, so achievements unlocked by one row cannot reach the
        // next.
        AchievementsControl::global = &rig.control;
        PlayerProfile& fresh = rig.profile();
        // These stars go straight into the map, past setStars, so the single call below is the
        // only one that can unlock anything.
        for (uint32_t match = 1; match < c.entries; ++match)
            fresh.stars[match] = c.others;
        fresh.stars[c.entries] = c.lastBefore;
        fresh.setStars(c.entries, c.lastAfter);
        EXPECT_EQ(fresh.achievements, c.unlocked) << c.name;
        // The rig dies at the end of this pass, so the global pointer must return to the fixture's
        // control first or it would dangle.
        AchievementsControl::global = &achievements.control;
    }
}

// The deduction depends on how many matches there are: two matches with 4 stars give 2, while five
// matches with 15 stars give 12, a deduction of 3.
TEST_F(PlayerProfileTest, StarsTotalLessTheTutorialMatches) {
    const struct {
        std::vector<int32_t> stars;
        int64_t total;
    } cases[] = {
        {{}, 0},
        {{3, 1}, 2},
        {{3, 2, 0, -1}, 2},
        {{3, 3, 3, 3, 3}, 12},
    };
    for (const auto& c : cases) {
        PlayerProfile fresh;
        for (uint32_t i = 0; i < c.stars.size(); ++i)
            fresh.stars[i] = c.stars[i];
        EXPECT_EQ(fresh.starsTotal(), c.total) << c.stars.size();
    }
}

// In mode 1 a higher score wins and a shorter time breaks a tie; in mode 2 a longer time breaks
// it. An equal time is no improvement in either mode.
TEST_F(PlayerProfileTest, BestResult) {
    const auto victory = [](int32_t mode, int32_t difficulty, int32_t score, double time) {
        return MatchRecord{.matchID = 77, .modeID = mode, .difficulty = difficulty, .matchResultCode = 1,
                           .blueScore = score, .matchTime = time};
    };
    // A first easy victory with score 0 beats nothing.
    EXPECT_FALSE(profile.isBestResult(victory(1, 0, 0, 30)));
    EXPECT_TRUE(profile.isBestResult(victory(1, 0, 1, 30)));

    // Both victories have score 5, so the time to beat becomes the better one, 90, and not the
    // first one stored.
    profile.addMatchRecord(victory(1, 1, 5, 120));
    profile.addMatchRecord(victory(1, 1, 5, 90));
    // Lost matches and other matches never count.
    profile.addMatchRecord({.matchID = 77, .modeID = 1, .difficulty = 2, .matchResultCode = 0, .blueScore = 9});
    profile.addMatchRecord({.matchID = 78, .modeID = 1, .difficulty = 2, .matchResultCode = 1, .blueScore = 9});
    // With the score level at 5, 80 beats the stored 90 and 90 itself does not. A score of 6 wins
    // even at 500, and a score of 4 loses even at 10.
    EXPECT_TRUE(profile.isBestResult(victory(1, 1, 5, 80)));
    EXPECT_FALSE(profile.isBestResult(victory(1, 1, 5, 90)));
    EXPECT_TRUE(profile.isBestResult(victory(1, 1, 6, 500)));
    EXPECT_FALSE(profile.isBestResult(victory(1, 1, 4, 10)));
    // The stored victories are of difficulty 1 and the lost match of difficulty 2 does not count,
    // so a score of 1 is enough here.
    EXPECT_TRUE(profile.isBestResult(victory(1, 2, 1, 500)));

    PlayerProfile endless;
    endless.addMatchRecord(victory(2, 1, 5, 120));
    endless.addMatchRecord(victory(2, 1, 5, 90));
    // The longest stored time is the mark in this mode: 130 passes 120, while 100 fails although
    // it is longer than the other record's 90.
    EXPECT_TRUE(endless.isBestResult(victory(2, 1, 5, 130)));
    EXPECT_FALSE(endless.isBestResult(victory(2, 1, 5, 120)));
    EXPECT_FALSE(endless.isBestResult(victory(2, 1, 5, 100)));
}

// The refill is random, so many seeds are tried. The banned 12 loses its place, while 7 and 0 keep
// theirs, 0 being an id like the others here.
TEST_F(PlayerProfileTest, RememberedOfferKeepsItsIdsAndRefillsTheRest) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
        tq::seedRandom(seed);
        profile.lastGEs = {7, 0, 12};
        const std::vector<int32_t> banned = {12};
        profile.offerGlobalEffects(banned);
        ASSERT_EQ(profile.lastGEs.size(), 3u);
        EXPECT_EQ(profile.lastGEs[0], 7);
        EXPECT_EQ(profile.lastGEs[1], 0);
        EXPECT_TRUE(profile.lastGEs[2] != 7 && profile.lastGEs[2] != 0 && profile.lastGEs[2] != 12) << seed;
        EXPECT_TRUE(distinctInRange(profile.lastGEs)) << seed;

        // Ids the file may hold outside the table, and repeats, are skipped like taken ones.
        profile.lastGEs = {40, 3, 3};
        profile.offerGlobalEffects({});
        ASSERT_EQ(profile.lastGEs.size(), 3u);
        // The 3 stood second and now comes first: what is kept closes up before new ids are drawn.
        EXPECT_EQ(profile.lastGEs[0], 3);
        EXPECT_TRUE(distinctInRange(profile.lastGEs)) << seed;
    }
}

TEST_F(PlayerProfileTest, FreshOfferStartsWithNoneFromANormalDraw) {
    // With "none" banned from the draws, a leading 0 comes from the normal draw alone.
    const std::vector<int32_t> banned = {0};
    int noneFirst = 0;
    for (uint32_t seed = 0; seed < 10000; ++seed) {
        tq::seedRandom(seed);
        profile.lastGEs.clear();
        profile.offerGlobalEffects(banned);
        ASSERT_EQ(profile.lastGEs.size(), 3u);
        ASSERT_TRUE(distinctInRange(profile.lastGEs)) << seed;
        // The comparison adds 1 when the offer leads with 0 and nothing otherwise.
        noneFirst += profile.lastGEs[0] == 0;
    }
    // The seeds are fixed, so the count is the same on each run. The bounds ask for 68 to 70
    // percent of the 10000 offers; a change in the order or number of draws can move it.
    EXPECT_GE(noneFirst, 6800);
    EXPECT_LE(noneFirst, 7000);
}

TEST_F(PlayerProfileTest, OfferEndsWithTheFreeIdsWhenBansLeaveTooFew) {
    const struct {
        int32_t bannedBelow;  // ids 0 up to this one are banned
        std::set<int32_t> offered;
    } cases[] = {
        {27, {27, 28}},
        {29, {}},
    };
    // A chance this low keeps the normal draw from leading with 0, which would otherwise slip into
    // an offer despite the ban.
    profile.noGEChance = -100.0f;
    for (const auto& c : cases) {
        // A bound of 27 bans ids 0 to 26 and leaves two for three places; 29 bans the whole range,
        // and the offer must end empty rather than keep drawing.
        std::vector<int32_t> banned(static_cast<size_t>(c.bannedBelow));
        std::iota(banned.begin(), banned.end(), 0);
        profile.lastGEs.clear();
        profile.offerGlobalEffects(banned);
        EXPECT_EQ(std::set<int32_t>(profile.lastGEs.begin(), profile.lastGEs.end()), c.offered) << c.bannedBelow;
        // The set comparison would hide a repeated id, so the length is checked too.
        EXPECT_EQ(profile.lastGEs.size(), c.offered.size()) << c.bannedBelow;
    }
}

TEST_F(PlayerProfileTest, SeedRepeatsItsOffer) {
    std::vector<std::vector<int32_t>> offers;
    for (int run = 0; run < 2; ++run) {
        tq::seedRandom(1234);
        PlayerProfile fresh;
        // Starts from no remembered ids, so the whole offer comes from the seeded draws.
        fresh.lastGEs.clear();
        fresh.offerGlobalEffects({});
        offers.push_back(fresh.lastGEs);
    }
    EXPECT_EQ(offers[0], offers[1]);
}

TEST_F(PlayerProfileTest, TipsCycleThroughTheTableNumbers) {
    // Twelve tips fix the length of the cycle: 12 is followed by 1. Numbers below 10 are padded,
    // as in "Tip07".
    for (int tip = 1; tip <= 12; ++tip) {
        const std::string number = (tip < 10 ? "0" : "") + std::to_string(tip);
        strings.set("Tip" + number, "tip " + number);
    }
    const struct {
        uint8_t lastTip;
        uint8_t after;
        const char* message;
        const char* quote;
    } cases[] = {
        {12, 1, "@Tip01@", "@TipQuote01@"},
        {6, 7, "@Tip07@", "@TipQuote07@"},
        {0, 1, "@Tip01@", "@TipQuote01@"},
        // Wraps to 0, which the table has no tip for.
        {255, 1, "@Tip01@", "@TipQuote01@"},
    };
    for (const auto& c : cases) {
        profile.lastTip = c.lastTip;
        // The rows for 0 and 255 expect the same message, so the old one is cleared lest it pass
        // for a new one.
        strings.set("TipMessage", "");
        profile.nextTip();
        EXPECT_EQ(profile.lastTip, c.after) << int{c.lastTip};
        // The stored text is the token itself, not the tip it stands for; "TipQuote01" has no
        // entry of its own in this table.
        EXPECT_EQ(strings.lookup("TipMessage"), c.message) << int{c.lastTip};
        EXPECT_EQ(strings.lookup("TipQuote"), c.quote) << int{c.lastTip};
    }
}

// The amounts are experience, reagents and clues, in that order.
TEST_F(PlayerProfileTest, RewardsAddAndPublishTheCounters) {
    profile.setKnownSkill(101, SkillNews::Seen, SkillLook::Plain);
    profile.setKnownSkill(102, SkillNews::Seen, SkillLook::Plain);
    profile.addRewards(50, 3, 1);
    EXPECT_EQ(profile.pve, 50u);
    EXPECT_EQ(profile.reagents, 3u);
    EXPECT_EQ(profile.clues, 1u);
    EXPECT_EQ(strings.lookup("DiscoveredSpellsCount"), "2");
    // The same number of results that GameFileLoads expects from the game's combination file, so a
    // change to that file's recipes touches both tests.
    EXPECT_EQ(strings.lookup("TotalSpellsCount"), "182");
    EXPECT_EQ(strings.lookup("ReagentsCount"), "3");
    EXPECT_EQ(strings.lookup("CluesCount"), "1");

    // Once the spellbook is complete, reagents and clues drop to 0, losing even the 3 and 1
    // already held, while experience still grows from 50 to 100.
    profile.spellbookComplete = true;
    profile.addRewards(50, 3, 1);
    EXPECT_EQ(profile.pve, 100u);
    EXPECT_EQ(profile.reagents, 0u);
    EXPECT_EQ(profile.clues, 0u);
    EXPECT_EQ(strings.lookup("ReagentsCount"), "0");
    // Adding rewards asks for no save, unlike marking an achievement.
    EXPECT_EQ(profile.saveRequests(), 0u);
}

// A negative amount leaves the counter as it was instead of lowering it. Sums stop at the ceiling:
// 4294967290 + 10 would wrap to 4 in 32 bits.
TEST_F(PlayerProfileTest, RewardAmountsFromMatchDataNeverWrap) {
    const struct {
        uint32_t before;
        int32_t amount;
        uint32_t after;
    } cases[] = {
        {10, -5, 10},
        {10, std::numeric_limits<int32_t>::min(), 10},
        {4294967290u, 10, kMax32},
        {kMax32, std::numeric_limits<int32_t>::max(), kMax32},
    };
    for (const auto& c : cases) {
        PlayerProfile fresh;
        fresh.pve = fresh.reagents = fresh.clues = c.before;
        fresh.addRewards(c.amount, c.amount, c.amount);
        EXPECT_EQ(fresh.pve, c.after) << c.before << " + " << c.amount;
        EXPECT_EQ(fresh.reagents, c.after) << c.before << " + " << c.amount;
        EXPECT_EQ(fresh.clues, c.after) << c.before << " + " << c.amount;
    }
}

// Key 0 is refused. Skills stay in the order they were first learned, and learning 203 again
// updates its entry in place, so the index of 101 remains 1.
TEST_F(PlayerProfileTest, KnownSkillsAndTheirLooks) {
    profile.setKnownSkill(0, SkillNews::New, SkillLook::Skin);
    EXPECT_EQ(profile.knownSkillCount(), 0u);
    profile.setKnownSkill(203, SkillNews::New, SkillLook::Plain);
    profile.setKnownSkill(101, SkillNews::New, SkillLook::Plain);
    profile.setKnownSkill(203, SkillNews::Seen, SkillLook::Skin);
    ASSERT_EQ(profile.skills.size(), 2u);
    EXPECT_EQ(profile.knownSkillCount(), 2u);
    EXPECT_EQ(profile.skills[0].key, 203);
    EXPECT_EQ(profile.skills[0].isNew, 0);
    EXPECT_EQ(profile.skills[0].useSkin, 1);
    EXPECT_EQ(profile.skills[1].isNew, 1);
    EXPECT_EQ(profile.skillIndex.at(101), 1u);

    EXPECT_EQ(profile.skillSkin(203), 1);
    EXPECT_EQ(profile.skillSkin(999), 0);
    // The return value is the look after the toggle. An unknown key gives false and is not added,
    // while 203 starts with its skin on and so goes to false, then true.
    EXPECT_FALSE(profile.toggleSkin(999));
    EXPECT_EQ(profile.knownSkillCount(), 2u);
    EXPECT_FALSE(profile.toggleSkin(203));
    EXPECT_TRUE(profile.toggleSkin(203));
    EXPECT_EQ(profile.skillSkin(203), 1);
}

TEST_F(PlayerProfileTest, AchievementMarkedOnceAndSaved) {
    EXPECT_TRUE(profile.markAchievement(5));
    EXPECT_FALSE(profile.markAchievement(5));
    EXPECT_EQ(profile.achievements, std::vector<int32_t>{5});
    // The second call changed nothing, so it asked for no second save.
    EXPECT_EQ(profile.saveRequests(), 1u);
}

TEST_F(PlayerProfileTest, MatchRecordSetsTheLastPlayedMatch) {
    const uint32_t id = tq::hashTypeName("data/bralls/campaign/02 - Fire.xml");
    profile.addMatchRecord({.matchID = id, .modeID = 1, .matchResultCode = 1, .blueScore = 4, .matchTime = 61.5});
    ASSERT_EQ(profile.matches.size(), 1u);
    EXPECT_EQ(profile.matches[0].blueScore, 4);
    // The id is a full 32-bit hash, so the comparison is made unsigned.
    EXPECT_EQ(static_cast<uint32_t>(profile.lastPlayedBrall), id);
    EXPECT_EQ(profile.saveRequests(), 0u);
}

// States 1, 4 and 5 cost one pvp point and reset the state to -1, so a second call takes nothing
// more. The other states are left alone, and a pvp of 0 stays 0 instead of wrapping.
TEST_F(PlayerProfileTest, OnlinePenaltyForAnUnfinishedMatch) {
    const struct {
        int32_t online;
        uint32_t pvp;
        int32_t onlineAfter;
        uint32_t pvpAfter;
    } cases[] = {
        {1, 3, -1, 2}, {4, 3, -1, 2}, {5, 3, -1, 2}, {5, 0, -1, 0},
        {2, 3, 2, 3},  {3, 3, 3, 3},  {0, 3, 0, 3},  {-1, 3, -1, 3},
    };
    for (const auto& c : cases) {
        PlayerProfile fresh;
        fresh.lastPlayedOnlineBrall = c.online;
        fresh.pvp = c.pvp;
        fresh.applyOnlinePenalty();
        EXPECT_EQ(fresh.lastPlayedOnlineBrall, c.onlineAfter) << c.online << ", " << c.pvp;
        EXPECT_EQ(fresh.pvp, c.pvpAfter) << c.online << ", " << c.pvp;
    }
}

} // namespace
