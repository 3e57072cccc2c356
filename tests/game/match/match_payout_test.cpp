// What the end of a match against the computer pays into the player's profile: the reward table,
// the bonus of a first win, half after a redraft, nothing twice, the medal of a challenge, the
// stars, the clue of a level gained, and what a bad match file's negative reward pays.
#include "game/match/match_payout.h"

#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds one row of a reward table. A bonus of 0, the default, marks a plain row, picked by its
// index; a bonus of 1 or more marks a row added on a first win once the stars gained reach that
// number.
RewardEntry entry(int reagents, int clues, int experience, int bonus = 0) {
    return {.reagents = reagents, .clues = clues, .experience = experience, .bonus = bonus};
}

// The cases fill this struct by position, so a field put in the middle shifts the values behind it
// in each row. For difficulty, medal and starsBefore, -1 stands for none; result is the winning
// side, or 0 for a draw.
struct Case {
    const char* what;
    std::vector<RewardEntry> rewards;
    int difficulty = 0;
    int32_t result = 1;
    bool elite = false, redrafted = false, rewarded = false;
    int mode = 0, medal = -1;
    uint32_t experienceBefore = 0;
    int32_t starsBefore = -1;
    bool spellbookComplete = false;
    // Paid: experience, reagents, clues; levels gained; stars after; marked rewarded.
    int32_t experience, reagents, clues, levels, starsAfter;
    bool markedRewarded;
};

TEST(MatchPayoutTest, PaysWhatTheMatchCallsFor) {
    // A win at difficulty 1 earns 2 stars and is paid from base[1], 10 reagents. On a first win
    // the rows of bonus 1 and 2 come on top, 10 + 5 + 7 = 22. Difficulty 5 lies past the four rows
    // and pays 0, yet records 5 + 1 = 6 stars.
    const std::vector<RewardEntry> base{entry(4, 1, 10), entry(10, 2, 20), entry(5, 0, 0, 1), entry(7, 0, 0, 2)};
    // Halving drops the remainder: 7 reagents, 3 clues and 9 experience become 3, 1 and 4. In mode
    // 3 the medal picks the row in place of the difficulty, so medal 1 pays entry 1 and gives 2
    // stars although the difficulty is 0. Negative amounts count as 0 one by one: the 2 clues of
    // such a row are still paid.
    const Case cases[] = {
        {"a level gained pays a clue more", {entry(2, 3, 10)}, 0, 1, false, false, false, 0, -1, 95, -1, false,
         10, 2, 4, 1, 1, true},
        {"a first win pays the bonus entries its stars reach", base, 1, 1, false, false, false, 0, -1, 0, -1, false,
         20, 22, 2, 0, 2, true},
        {"the next win pays the base entry", base, 1, 1, false, false, false, 0, -1, 0, 2, false, 20, 10, 2, 0, 2, true},
        {"an elite match after a redraft pays half, no star", {entry(7, 3, 9)}, 0, 1, true, true, false, 0, -1, 0, -1,
         false, 4, 3, 1, 0, -1, true},
        {"an elite match already rewarded pays nothing", {entry(7, 3, 9)}, 0, 1, true, false, true, 0, -1, 0, -1, false,
         0, 0, 0, 0, -1, true},
        {"a loss pays nothing and keeps the stars", base, 1, 2, false, false, false, 0, -1, 0, 1, false, 0, 0, 0, 0, 1,
         false},
        {"a draw pays nothing", base, 1, 0, false, false, false, 0, -1, 0, -1, false, 0, 0, 0, 0, -1, false},
        {"a difficulty past the rewards records its stars", base, 5, 1, false, false, false, 0, -1, 0, -1, false, 0, 0,
         0, 0, 6, true},
        {"no difficulty pays nothing", base, -1, 1, false, false, false, 0, -1, 0, -1, false, 0, 0, 0, 0, -1, false},
        {"attack with a silver medal", {entry(1, 1, 1), entry(3, 0, 30)}, 0, 1, false, false, false, 3, 1, 0, -1, false,
         30, 3, 0, 0, 2, true},
        {"endless without a medal", {entry(1, 1, 1)}, 0, 1, false, false, false, 2, -1, 0, -1, false, 0, 0, 0, 0, -1,
         false},
        {"a complete spellbook pays experience only", {entry(2, 3, 10)}, 0, 1, false, false, false, 0, -1, 0, -1, true,
         10, 0, 0, 0, 1, true},
        {"a negative reward pays 0", {entry(-5, 2, -50)}, 0, 1, false, false, false, 0, -1, 95, -1, false, 0, 0, 2, 0,
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // payMatch writes to both the match and the player, so each case needs fresh ones; a
        // rewarded mark or stars left over would change what the next case pays.
        GameProfile match;
        match.rewards = c.rewards;
        match.difficulty = c.difficulty;
        match.eliteMatch = c.elite;
        match.redrafted = c.redrafted;
        match.rewarded = c.rewarded;
        match.gameMode = c.mode;
        match.medal = c.medal;
        match.matchId = 7;
        // With side 2 the computer, side 1 is the one played here: result 1 is its win and 2 its
        // loss.
        match.players[1].ai = true;
        PlayerProfile player;
        player.pve = c.experienceBefore;
        player.reagents = 100;
        player.clues = 100;
        player.spellbookComplete = c.spellbookComplete;
        // Stars are kept under the match id, 7 here. Without an entry the payout reports -1 as the
        // stars before.
        if (c.starsBefore >= 0)
            player.stars[7] = c.starsBefore;
        const MatchPayout paid = payMatch(match, player, c.result);
        EXPECT_EQ(paid.experience, c.experience);
        EXPECT_EQ(paid.reagents, c.reagents);
        EXPECT_EQ(paid.clues, c.clues);
        EXPECT_EQ(paid.levelsGained, c.levels);
        EXPECT_EQ(paid.starsBefore, c.starsBefore);
        EXPECT_EQ(paid.starsAfter, c.starsAfter);
        EXPECT_EQ(match.rewarded, c.markedRewarded);
        // The profile holds what the screen shows.
        EXPECT_EQ(player.pve, c.experienceBefore + static_cast<uint32_t>(c.experience));
        // With a complete spellbook the reagents and clues already held are cleared too, so the
        // 100 set above become 0.
        EXPECT_EQ(player.reagents, c.spellbookComplete ? 0u : 100u + static_cast<uint32_t>(c.reagents));
        EXPECT_EQ(player.clues, c.spellbookComplete ? 0u : 100u + static_cast<uint32_t>(c.clues));
    }
}

TEST(MatchPayoutTest, TheLevelBeforeAndAfter) {
    GameProfile match;
    match.eliteMatch = false;
    match.players[1].ai = true;
    match.rewards = {entry(0, 0, 10)};
    PlayerProfile player;
    player.pve = 95;
    // 95 + 10 = 105 passes the 100 that level 1 takes, so level 2 starts with the 5 left over.
    const MatchPayout paid = payMatch(match, player, 1);
    EXPECT_EQ(paid.before.level, 1u);
    EXPECT_EQ(paid.before.currXP, 95u);
    EXPECT_EQ(paid.before.nextXP, 100u);
    EXPECT_EQ(paid.after.level, 2u);
    EXPECT_EQ(paid.after.currXP, 5u);
    EXPECT_EQ(paid.after.nextXP, 220u);
    // The steps add up: level 2 begins at 100 and takes 220, so level 3 begins at 320. Reaching a
    // step exactly already gives the next level, with currXP back at 0.
    const struct {
        uint32_t experience, level, within, next;
    } levels[] = {{0, 1, 0, 100}, {99, 1, 99, 100}, {100, 2, 0, 220}, {320, 3, 0, 360}};
    for (const auto& l : levels) {
        player.pve = l.experience;
        const ExperienceLevel level = player.level();
        EXPECT_EQ(level.level, l.level) << l.experience;
        EXPECT_EQ(level.currXP, l.within) << l.experience;
        EXPECT_EQ(level.nextXP, l.next) << l.experience;
    }
}

// A match file that puts the human on side 2 is paid on its result 2, never on a loss.
TEST(MatchPayoutTest, TheSidePlayedHereWins) {
    for (int32_t result : {1, 2}) {
        GameProfile match;
        match.eliteMatch = false;
        match.players[0].ai = true;
        match.rewards = {entry(1, 1, 10)};
        PlayerProfile player;
        EXPECT_EQ(payMatch(match, player, result).experience, result == 2 ? 10 : 0) << result;
    }
}

TEST(MatchPayoutTest, ANegativeRewardIsOneLogLine) {
    tq::test::LogCapture log;
    GameProfile match;
    match.eliteMatch = false;
    match.players[1].ai = true;
    match.rewards = {entry(1, 1, -10)};
    PlayerProfile player;
    payMatch(match, player, 1);
    const std::string lines = log.text();
    const size_t first = lines.find("a negative reward");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(lines.find("a negative reward", first + 1), std::string::npos);
}

} // namespace
