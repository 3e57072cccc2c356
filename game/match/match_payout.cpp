#include "game/match/match_payout.h"

#include "engine/core/log.h"
#include "game/match/game_profile.h"

namespace {

constexpr int kEndlessMode = 2;
constexpr int kAttackMode = 3;
// A redrafted elite match pays as if these stars had been won before: no bonus entry.
constexpr int kRedraftedStars = 3;

int32_t starsOf(const PlayerProfile& player, uint32_t matchId) {
    const auto found = player.stars.find(matchId);
    return found == player.stars.end() ? -1 : found->second;
}

// The side that wins when the player does: the one not played by the computer.
int32_t playersWin(const GameProfile& match) { return match.players[0].ai && !match.players[1].ai ? 2 : 1; }

// A challenge match's medal stands for its difficulty.
int difficultyPlayed(const GameProfile& match) {
    return match.gameMode == kEndlessMode || match.gameMode == kAttackMode ? match.medal : match.difficulty;
}

RewardSum earned(GameProfile& match, PlayerProfile& player, int32_t starsBefore) {
    const int difficulty = difficultyPlayed(match);
    RewardSum sum;
    if (difficulty < 0 || (match.eliteMatch && match.rewarded))
        return sum;
    if (match.eliteMatch && match.redrafted) {
        sum = match.sumRewards(kRedraftedStars, difficulty);
        sum.reagents /= 2;
        sum.clues /= 2;
        sum.experience /= 2;
    } else {
        sum = match.sumRewards(starsBefore, difficulty);
        player.setStars(match.matchId, difficulty + 1);
    }
    match.rewarded = true;
    return sum;
}

// The profile adds nothing for a negative amount: the screen shows what was paid.
void refuseNegatives(RewardSum& sum, uint32_t matchId) {
    if (sum.experience >= 0 && sum.reagents >= 0 && sum.clues >= 0)
        return;
    tq::logLine("Match %u: a negative reward (experience %d, reagents %d, clues %d) pays 0", matchId, sum.experience,
                sum.reagents, sum.clues);
    for (int* amount : {&sum.experience, &sum.reagents, &sum.clues})
        if (*amount < 0)
            *amount = 0;
}

} // namespace

MatchPayout payMatch(GameProfile& match, PlayerProfile& player, int32_t result) {
    MatchPayout out;
    out.before = player.level();
    out.starsBefore = starsOf(player, match.matchId);
    RewardSum sum;
    if (result == playersWin(match))
        sum = earned(match, player, out.starsBefore);
    refuseNegatives(sum, match.matchId);
    out.starsAfter = starsOf(player, match.matchId);
    player.addRewards(sum.experience, sum.reagents, 0);
    out.after = player.level();
    player.addRewards(0, 0, sum.clues);
    out.levelsGained = static_cast<int32_t>(out.after.level - out.before.level);
    if (out.levelsGained > 0)
        player.addRewards(0, 0, out.levelsGained);
    out.experience = sum.experience;
    const bool paysItems = !player.spellbookComplete;
    out.reagents = paysItems ? sum.reagents : 0;
    out.clues = paysItems ? sum.clues + out.levelsGained : 0;
    return out;
}
