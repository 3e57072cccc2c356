#pragma once

#include "game/match/game_end_menu.h"
#include "game/match/game_entry_menu.h"
#include "game/rules/match_screens.h"

#include <functional>

// The match's screens in a window: the entry countdown and the end and pause screens, drawn by
// the interface over the board. The application hands them to the match through its presentation.
// The side's skill bar shows through the door the HUD gives (none: nothing).
class GameScreens : public MatchScreens {
public:
    GameScreens(const MatchScreenServices& services, std::function<void(int, bool)> skillBarDoor = {})
        : entry(services), end(services), services_(services), skillBarDoor_(std::move(skillBarDoor)) {}

    void load(const GameProfile& definition) override;
    void unload() override;
    bool startCountdown() override { return entry.startCountdown(); }
    void showEntry(bool shown) override;
    void hideEnd() override { end.hideEnd(); }
    void setPausePanelVisible(bool visible) override { end.setPausePanelVisible(visible); }
    void togglePausePanel() override { end.togglePausePanel(); }
    void showSkillBar(int side, bool shown) override;
    void showPvEResults(MatchResult result, bool best) override;
    void showOnlineResults(MatchResult result, bool peerLeft, bool peerError) override;
    void showVersusResults(MatchResult result) override;
    void showEnd() override { end.showEnd(); }
    void showPeerDisconnected(bool peerError) override { end.showPeerDisconnected(peerError); }

    GameEntryMenu entry;
    GameEndMenu end;

private:
    MatchScreenServices services_;
    std::function<void(int, bool)> skillBarDoor_;
};
