#include "game/match/game_screens.h"

#include "engine/ui/ui_component.h"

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

void GameScreens::showPvEResults(int32_t, bool) { end.openResults("EndGamePvE_Background"); }

void GameScreens::showOnlineResults(int32_t, bool, bool) { end.openResults("EndGamePvPOnline_Background"); }

void GameScreens::showVersusResults(int32_t result) { end.showVersusResults(result); }
