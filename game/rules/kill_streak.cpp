/*
 * Counts unit deaths inside a sliding time window and drives the kill prompts from the total. Each
 * death enters through count, which drops a stale window, adds to the dead unit's side and hands
 * the sum of both sides to showPrompts. The time of the last owned death links one call to the
 * next.
 */
#include "game/rules/kill_streak.h"

#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/rules/board_lane.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/visual_fx.h"

#include <algorithm>

KillStreak::KillStreak(MatchContext& context)
    : counter(std::make_unique<CombatPrompt>()), message(std::make_unique<CombatPrompt>()), context_(context) {
    counter->bindMatch(context);
    message->bindMatch(context);
}

KillStreak::~KillStreak() = default;

void KillStreak::reset() {
    recentKills = {};
    for (CombatPrompt* prompt : {counter.get(), message.get()})
        if (prompt)
            prompt->withdraw();
}

void KillStreak::count(const Elemental& unit, const BoardLane* lane) {
    const double now = context_.matchTime();
    // Deaths at 10.0 and 12.0 share a window; one at 14.1 starts over. An ownerless death can
    // clear a stale window but does not extend it.
    if (now - lastKillTime > kWindow)
        recentKills = {};
    if (!unit.owner)
        return;
    const int side = unit.owner->side;
    ++recentKills[static_cast<size_t>(side - 1)];
    lastKillTime = now;
    showPrompts(lane, recentKills[0] + recentKills[1], now);
    // The dead unit's opponent gets the credit: 3 - side turns 1 into 2 and 2 into 1.
    if (context_.play.inProgress && context_.player(3 - side)->countsForAchievements())
        context_.countInProfile(&ProfileRecord::elementalsKilled, AchievementsControl::kElementalsKill500);
}

void KillStreak::showPrompts(const BoardLane* lane, uint64_t kills, double now) {
    if (!context_.play.inProgress || kills < entry)
        return;
    if (kills == entry) {
        if (!lane)
            return;
        counter->x = (lane->xStart + lane->xEnd) / 2;
        ++counter->counter;
        counter->enter(now + counterDuration);
    }
    counter->restartShake();
    counter->setLifetime(now + counterDuration);
    const size_t looked = std::min(stages.size(), kMessages);
    for (size_t i = 0; i < looked; ++i) {
        if (stages[i] != kills)
            continue;
        ++counter->counter;
        ++message->counter;
        // The message appears where the counter opened, not in the latest kill's lane.
        message->x = counter->x;
        message->enter(now + messageDuration);
        message->setTexId(static_cast<int32_t>(i));
        if (i + 1 >= kMessages && context_.achievements)
            context_.achievements->unlock(kStreakAchievement);
        return;
    }
}
