#pragma once

#include <cstdint>

// The front end's state: which screen runs, or which change of screen is under way. Numbers not
// listed are never used.
enum class LobbyState : int32_t {
    Starting = 0,
    IntroReady = 1,
    IntroShown = 2,
    MainMenuShown = 4,
    ToMainMenu = 5,
    ToMatch = 6,
    AwaitingServer = 7,
    PeerLost = 8,
    Restart = 9,
    MatchFinished = 10,
    ToRedraft = 11,
    InMatch = 12,
    ToCredits = 13,
    CreditsShown = 14,
    ToAchievements = 17,
    AchievementsShown = 18,
    ToSpellbook = 19,
    SpellbookShown = 20,
    ToPlayMenu = 21,
    AchievementsToPlayMenu = 22,
    PlayMenuShown = 23,
    ToSoloDraft = 24,
    SoloDraftShown = 25,
    ToVersusDraft = 26,
    VersusDraftShown = 27,
    ToOnlineDraft = 28,
    OnlineDraftShown = 29,
};
