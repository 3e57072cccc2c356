/*
 * Passes the match's screen calls on to the entry and end menus, and lets a result screen open
 * with or without a current player profile. The profile is looked up through its holder at each
 * call, so a change of profile between two matches is noticed.
 */
#include "game/match/game_screens.h"

#include "engine/ui/ui_component.h"
#include "game/player/player_profile.h"

void GameScreens::load(const GameProfile& definition) {
    entry.load(definition);
    end.load(definition);
}

void GameScreens::unload() {
    entry.unload();
    end.unload();
}

void GameScreens::showEntry(bool shown) {
    if (entry.layout)
        entry.layout->setActive(shown);
}

void GameScreens::showSkillBar(int side, bool shown) {
    if (skillBarDoor_)
        skillBarDoor_(side, shown);
}

// Without a current profile nothing is paid; the screen opens all the same.
void GameScreens::showPvEResults(MatchResult result, bool best) {
    // The holder itself or the profile it points to may be null; both end as a null player here.
    PlayerProfile* player = services_.currentProfile ? *services_.currentProfile : nullptr;
    if (player)
        end.showPvEResults(*player, static_cast<int32_t>(result), best);
    else
        end.presentResults("EndGamePvE_Background");
}

// Without a current profile nothing is kept; the screen opens all the same.
void GameScreens::showOnlineResults(MatchResult result, bool peerLeft, bool peerError) {
    PlayerProfile* player = services_.currentProfile ? *services_.currentProfile : nullptr;
    if (player)
        end.showOnlineResults(*player, static_cast<int32_t>(result), peerLeft, peerError);
    else
        end.presentResults("EndGamePvPOnline_Background");
}

void GameScreens::showVersusResults(MatchResult result) {
    // The profile only moves on to its next tip; the result needs none.
    if (PlayerProfile* player = services_.currentProfile ? *services_.currentProfile : nullptr)
        player->nextTip();
    end.showVersusResults(static_cast<int32_t>(result));
}
