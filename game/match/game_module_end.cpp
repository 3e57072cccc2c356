// The end of a match: its texts and towers, its medal, its screens, its record in the player's
// profile, the units still on the board, and its achievements.
#include "game/match/game_module.h"

#include "engine/core/log.h"
#include "engine/core/string_table.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/rules/combat.h"
#include "game/rules/elemental.h"
#include "game/rules/tower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Game modes by their number: the two challenge modes.
constexpr int kEndlessMode = 2;
// Unlike the time-based endless mode, medalOf weighs this mode by side 1's score.
constexpr int kAttackMode = 3;
// Not a challenge mode, so its matches carry no medal; the two strike achievements are tied to it.
constexpr int kCombatMode = 1;
// The achievements of the end of a match.
constexpr uint32_t kWeakStrikesAchievement = 15;
constexpr uint32_t kGiantStrikesAchievement = 17;
// Paired index by index with kFullTowerElites: one counter walks both arrays in
// unlockEndAchievements, so they must keep the same length and order.
constexpr uint32_t kFullTowerAchievements[] = {34, 35, 36};
constexpr uint32_t kEliteAttackScoreAchievement = 37;
constexpr uint32_t kEliteEndlessTimeAchievement = 38;
constexpr int32_t kEliteAttackScore = 25;
// Seconds of match time, twenty minutes.
constexpr double kEliteEndlessTime = 1200;
// The elite matches whose full-tower wins count, in the achievements' order.
constexpr const char* kFullTowerElites[] = {"data/bralls/elite/combat.xml", "data/bralls/elite/capture.xml",
                                            "data/bralls/elite/king.xml"};
constexpr const char* kEliteAttack = "data/bralls/elite/attack.xml";
constexpr const char* kEliteEndless = "data/bralls/elite/endless.xml";
// The elite matches whose count of hard wins unlocks an achievement at exactly that count; the
// first that holds is the only one unlocked.
struct EliteWins {
    const char* path;
    size_t wins;
    uint32_t achievement;
};
// Rows are tried from top to bottom, so moving one changes which achievement goes first when two
// counts hold at once.
constexpr EliteWins kEliteWins[] = {{"data/bralls/elite/combat.xml", 15, 29},
                                    {"data/bralls/elite/capture.xml", 15, 30},
                                    {"data/bralls/elite/king.xml", 15, 31},
                                    {kEliteAttack, 10, 32},
                                    {kEliteEndless, 5, 33}};
// For a challenge match endMatch stores the medal in the difficulty field, so there this same 2
// means a gold medal.
constexpr int32_t kHardDifficulty = 2;
// The last index of kMedalTexts. Medals run from 0 for bronze to 2 for gold, and -1 means none.
constexpr int kGoldMedal = 2;
constexpr const char* kMedalTexts[] = {"@TextEndgameOrangeBronze@", "@TextEndgameOrangeSilver@",
                                       "@TextEndgameOrangeGold@"};

} // namespace

// Without a string table the text is dropped silently, so the end of a match does not depend on
// the table being there.
void GameModule::setEndText(std::string_view token, std::string_view text) {
    tq::StringTable* table = strings ? strings->load() : nullptr;
    if (table)
        table->set(token, std::string(text));
}

// Both machines of an online match write this line, so their logs can be compared.
void GameModule::logEnd(MatchResult result) {
    const auto hitpoints = [this](int side) {
        const Tower* tower = player(side)->tower.get();
        return tower ? std::to_string(tower->hitpoints) : std::string("none");
    };
    // winnerOf gives the side number, or 0 for a tie.
    const int winner = winnerOf(result);
    const std::string outcome = winner ? "side " + std::to_string(winner) + " won" : std::string("tie");
    tq::logLine("Match ended: %s; towers %s and %s", outcome.c_str(), hitpoints(1).c_str(), hitpoints(2).c_str());
}

// The order of the steps matters. The medal is set first because both writeResults and the record
// read it; the record joins the profile before the achievements are counted.
MatchOutcome GameModule::endMatch(MatchResult result) {
    // Cleared before anything else: from here on applySnapshot and the pause action return early,
    // and a peer's departure no longer forces an end.
    inProgress = false;
    lastResult = result;
    logEnd(result);
    screens_->showEntry(false);
    setSoundsEnabled(false);
    const bool challenge = profile->gameMode == kEndlessMode || profile->gameMode == kAttackMode;
    if (challenge)
        profile->medal = medalOf();
    // Has to run before writeScores, which prints the victory counts that this call may raise.
    const MatchOutcome outcome = writeResults(result, challenge);
    writeScores();
    // In a challenge match the difficulty field holds the medal, -1 to 2. The result code is the
    // mode's own result, even when a missing medal turned the outcome into a loss.
    const MatchRecord record{.matchID = profile->matchId,
                             .modeID = profile->gameMode,
                             .difficulty = challenge ? profile->medal : profile->difficulty,
                             .matchResultCode = static_cast<int32_t>(result),
                             .blueScore = score[0],
                             .redScore = score[1],
                             .matchTime = matchTime};
    // May be null; the match then ends normally but nothing is recorded.
    PlayerProfile* progress = context.currentProfile();
    // The best-result question is put before addMatchRecord, so the match is not compared with its
    // own record.
    showResults(result, outcome == MatchOutcome::Win && progress && progress->isBestResult(record));
    // Sent before endUnits, while the units that survived the match are still alive.
    sendEndSnapshot();
    if (progress) {
        progress->lastGEs.clear();
        progress->addMatchRecord(record);
        progress->save();
    }
    // A selection still running would keep its pointer face, marker and listeners over the end
    // screen.
    for (int side = 1; side <= 2; ++side) {
        player(side)->endSelection();
        screens_->showSkillBar(side, false);
    }
    endUnits();
    // Runs after addMatchRecord, so the win just recorded is part of the counts in
    // unlockEliteWins.
    unlockEndAchievements(result, record.difficulty);
    return outcome;
}

// Starts at -1 and climbs by one for each threshold reached. In endless mode with thresholds 300,
// 600 and 900, a match of 700 seconds reaches two of them and gives 1, silver. The order of the
// rewards does not matter.
int32_t GameModule::medalOf() const {
    int32_t medal = -1;
    for (const RewardEntry& reward : profile->rewards) {
        // A reward without a positive threshold is no medal step; counted, it would be earned by a
        // score of 0.
        if (reward.challenge <= 0)
            continue;
        const bool earned = profile->gameMode == kEndlessMode ? matchTime >= reward.challenge
                                                              : score[0] >= reward.challenge;
        medal += earned ? 1 : 0;
    }
    return medal;
}

// A challenge match without a medal is lost, whatever the mode's result said; in every other
// mode the result alone decides.
MatchOutcome GameModule::writeResults(MatchResult result, bool challenge) {
    const bool noMedal = challenge && profile->medal < 0;
    const bool blueComputer = profile->players[0].ai;
    const bool redComputer = profile->players[1].ai;
    // True for two humans and also for two computers; there is then no single player to tell of a
    // defeat, so a decided match returns Win whichever side took it.
    const bool same = blueComputer == redComputer;
    Tower* blue = player(1)->tower.get();
    Tower* red = player(2)->tower.get();
    // Either tower may be missing; the other still plays its part.
    const auto towers = [&](bool blueWins) {
        if (blue)
            blueWins ? blue->playVictory() : blue->playDefeat();
        if (red)
            blueWins ? red->playDefeat() : red->playVictory();
    };
    const auto texts = [&](const char* white, const char* orange) {
        setEndText("EndGameWhiteText", white);
        setEndText("EndGameOrangeText", orange);
    };
    // A challenge won without a medal skips this branch and the tie below, and ends in the defeat
    // part at the bottom.
    if (result == MatchResult::Side1Won && !noMedal) {
        towers(true);
        if (same) {
            texts("@TextEndgameWhiteBluePlayer@", "@TextEndgameOrangeVictory@");
            ++profile->players[0].victories;
            return MatchOutcome::Win;
        }
        // Only one side is a computer here, so a blue computer's win is the human's loss.
        if (blueComputer) {
            texts("@TextEndgameWhiteSinglePlayer@", "@TextEndgameOrangeDefeat@");
            return MatchOutcome::Loss;
        }
        // The medal is at least 0 at this point. The clamp guards the upper end: four thresholds
        // reached give medal 3, which still shows the gold text.
        if (challenge)
            texts("@TextEndgameWhiteChallenge@", kMedalTexts[std::clamp(profile->medal, 0, kGoldMedal)]);
        else
            texts("@TextEndgameWhiteSinglePlayer@", "@TextEndgameOrangeVictory@");
        // Reached only when a human on side 1 has beaten a computer.
        profile->saveHarvestCopy();
        return MatchOutcome::Win;
    }
    if (result == MatchResult::Tie && !noMedal) {
        if (blue)
            blue->playDefeat();
        if (red)
            red->playDefeat();
        texts("@TextEndgameWhiteTie@", "@TextEndgameOrangeTie@");
        return MatchOutcome::Tie;
    }
    // Side 2 won, or a challenge brought no medal; both are played as a win for red.
    towers(false);
    if (same) {
        texts("@TextEndgameWhiteRedPlayer@", "@TextEndgameOrangeVictory@");
        ++profile->players[1].victories;
        return MatchOutcome::Win;
    }
    // The human is on the side the computer is not: with a blue computer, red's win is the
    // player's victory.
    texts("@TextEndgameWhiteSinglePlayer@", blueComputer ? "@TextEndgameOrangeVictory@" : "@TextEndgameOrangeDefeat@");
    return blueComputer ? MatchOutcome::Win : MatchOutcome::Loss;
}

// Whole minutes and whole seconds: 59.6 s is still "00:59".
void GameModule::writeScores() {
    // Floored before formatting because %.0f rounds: 59.6 would otherwise print as 60 seconds. A
    // negative time counts as 0.
    const double whole = std::floor(std::max(matchTime, 0.0));
    char text[32];
    // 754.9 s becomes 754, then 12 and 34, shown as "12:34". From 100 minutes on the first part
    // simply grows to three digits.
    std::snprintf(text, sizeof text, "%02.0f:%02.0f", std::floor(whole / 60), std::fmod(whole, 60));
    setEndText("MatchTime", text);
    // Despite the token names, these two receive the sides' match scores, not tower hitpoints.
    setEndText("BlueTowerHP", std::to_string(score[0]));
    setEndText("RedTowerHP", std::to_string(score[1]));
    // The victory counts kept in the match profile, already including this match.
    setEndText("BlueScore", std::to_string(profile->players[0].victories));
    setEndText("RedScore", std::to_string(profile->players[1].victories));
}

// The best flag matters only against a computer; the online screen is told instead whether the
// peer left and whether that was an error.
void GameModule::showResults(MatchResult result, bool best) {
    const bool same = profile->players[0].ai == profile->players[1].ai;
    if (!same)
        screens_->showPvEResults(result, best);
    else if (profile->online)
        screens_->showOnlineResults(result, context.role.peerLeft, context.role.peerError);
    else
        screens_->showVersusResults(result);
    screens_->showEnd();
}

// The units still on the board end with the match: their deaths keep kill credit but, the match
// being over, count nothing.
void GameModule::endUnits() {
    for (int side = 1; side <= 2; ++side) {
        // The pointers are copied first, so the loop does not walk the player's own list while
        // kill works on the units.
        std::vector<Elemental*> live;
        for (const std::unique_ptr<Elemental>& unit : player(side)->units())
            live.push_back(unit.get());
        for (Elemental* unit : live) {
            unit->notifyVisualMatchEnd();
            // A unit already at zero hitpoints is told of the end but not killed a second time.
            if (unit->hitPoints > 0)
                world().kill(*unit, {});
        }
    }
}

// Sides are numbered from 1, the players array from 0.
bool GameModule::isLoneHuman(int side) const {
    const GamePlayer& each = context.players[static_cast<size_t>(side - 1)];
    return each.opponentNotLocal && !each.ai && !each.remote;
}

// The first elite match whose hard wins in the player's records reach exactly its count.
void GameModule::unlockEliteWins(AchievementsControl& achievements) const {
    const PlayerProfile* progress = context.currentProfile();
    if (!progress)
        return;
    for (const EliteWins& elite : kEliteWins) {
        // Records keep a match as the hash of its path, so the path is hashed the same way to
        // compare.
        const uint32_t id = tq::hashTypeName(elite.path);
        const auto hardWin = [id](const MatchRecord& each) {
            return each.matchID == id && each.matchResultCode == static_cast<int32_t>(MatchResult::Side1Won) &&
                   each.difficulty == kHardDifficulty;
        };
        // Equality, not a minimum: with 15 hard wins in both combat and capture only 29 is
        // unlocked, and a sixteenth combat win no longer matches its row.
        if (static_cast<size_t>(std::count_if(progress->matches.begin(), progress->matches.end(), hardWin)) == elite.wins) {
            achievements.unlock(elite.achievement);
            return;
        }
    }
}

// A win by the peer's departure was not played out: none of these is earned by it.
void GameModule::unlockEndAchievements(MatchResult result, int32_t difficulty) {
    // A tie gives 0 and must be ruled out before isLoneHuman, which would index the players at -1.
    const int winner = winnerOf(result);
    const bool humanWon = winner != 0 && isLoneHuman(winner);
    if (!humanWon || context.role.peerLeft || !context.achievements)
        return;
    AchievementsControl& achievements = *context.achievements;
    if (profile->gameMode == kCombatMode && allWeakStrikes)
        achievements.unlock(kWeakStrikesAchievement);
    if (profile->gameMode == kCombatMode && allGiantStrikes)
        achievements.unlock(kGiantStrikesAchievement);
    unlockEliteWins(achievements);
    const Tower* winnerTower = player(winner)->tower.get();
    // Hitpoints above the maximum count as full too.
    const bool fullTower = winnerTower && winnerTower->hitpoints >= winnerTower->maxHitpoints;
    for (size_t i = 0; i < std::size(kFullTowerElites); ++i) {
        // For the capture elite the index is 1, which unlocks 35.
        if (difficulty == kHardDifficulty && fullTower && profile->matchId == tq::hashTypeName(kFullTowerElites[i]))
            achievements.unlock(kFullTowerAchievements[i]);
    }
    // The higher of the two scores counts, whichever side holds it.
    if (profile->matchId == tq::hashTypeName(kEliteAttack) && std::max(score[0], score[1]) >= kEliteAttackScore)
        achievements.unlock(kEliteAttackScoreAchievement);
    if (profile->matchId == tq::hashTypeName(kEliteEndless) && matchTime >= kEliteEndlessTime)
        achievements.unlock(kEliteEndlessTimeAchievement);
}

