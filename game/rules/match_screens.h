#pragma once

#include "game/rules/match_result.h"

#include <cstdint>

// The match definition (the match flow's record): the screens show it; the rules never read it.
struct GameProfile;

// What a match shows around play: the entry screen with its countdown, the end and pause screens,
// and the two sides' skill bars. The match presentation makes them (MatchPresentation::makeScreens);
// headless they show nothing. Game thread, except the loads, which come with the match start on
// its loader task.
class MatchScreens {
public:
    virtual ~MatchScreens() = default;

    // The entry and end screens take the match definition.
    virtual void load(const GameProfile& definition) = 0;
    virtual void unload() = 0;
    // The entry screen's countdown begins; true when one runs, whose end posts
    // "GameEntry_CountdownFinished".
    virtual bool startCountdown() = 0;
    // The entry screen's component shows or hides.
    virtual void showEntry(bool shown) = 0;
    // The end screen's main component hides.
    virtual void hideEnd() = 0;
    virtual void setPausePanelVisible(bool visible) = 0;
    // Shows the pause panel unless it is fully shown, else hides it.
    virtual void togglePausePanel() = 0;
    // The side's skill bar shows or hides.
    virtual void showSkillBar(int side, bool shown) = 0;
    // The end screen's results: a match against the computer (best: the player's best result of
    // this match), an online match (the peer left, or left for an error), two local humans; then
    // the end screen's main component shows.
    virtual void showPvEResults(MatchResult result, bool best) = 0;
    virtual void showOnlineResults(MatchResult result, bool peerLeft, bool peerError) = 0;
    virtual void showVersusResults(MatchResult result) = 0;
    virtual void showEnd() = 0;
    // The online peer left while the end screen was up (for an error, or plainly).
    virtual void showPeerDisconnected(bool peerError) = 0;
};

// Screens that show nothing.
class NullScreens : public MatchScreens {
public:
    void load(const GameProfile&) override {}
    void unload() override {}
    bool startCountdown() override { return false; }
    void showEntry(bool) override {}
    void hideEnd() override {}
    void setPausePanelVisible(bool) override {}
    void togglePausePanel() override {}
    void showSkillBar(int, bool) override {}
    void showPvEResults(MatchResult, bool) override {}
    void showOnlineResults(MatchResult, bool, bool) override {}
    void showVersusResults(MatchResult) override {}
    void showEnd() override {}
    void showPeerDisconnected(bool) override {}
};
