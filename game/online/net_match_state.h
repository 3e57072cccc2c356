#pragma once

#include "game/match/game_profile.h"

#include <array>
#include <cstdint>
#include <string>

namespace tq {
class Random;
}

// One player the server knows, by its slot.
struct NetPeerRecord {
    // 0 or 1; -1 while the slot is free.
    int32_t index = -1;
    // Matches won since the server started.
    int32_t victories = 0;
    uint8_t gameReady = 0;
    uint8_t draftReceived = 0;
    uint8_t readyToDraft = 0;

    void clearFlags() { gameReady = draftReceived = readyToDraft = 0; }
};

// The online modes: 0 combat, 1 king, 2 capture.
inline constexpr int32_t kOnlineModeCount = 3;
inline constexpr int32_t kDefaultZones = 5;

// The definition file of an online mode; null for a mode outside 0 to 2.
const char* onlineMatchFile(int32_t mode);

// The checkpoint zones of a board: the "size" attribute of its root's "size" element when it has
// one (one lane width for N lanes), else the number of comma-separated values of that element;
// 0 when the board cannot be read.
int32_t countBoardZones(const std::string& boardPath);

// The most a player's draft may hold: its side's tower HP and starting resources.
struct NetDraftCap {
    int32_t towerHp = 0;
    std::array<float, kResourceCount> resources{};
};

// The server's bookkeeping of the draft: both players, who chooses next, and the match being made.
struct NetMatchState {
    std::array<NetPeerRecord, 2> peers;
    // Flips at each draft's beginning; never reset, so the choice alternates across servers.
    int32_t chooser = 0;
    // The slot that chooses the game of the draft under way (the one its beginning named); -1
    // before a draft begins.
    int32_t draftChooser = -1;
    int32_t mode = 0;
    int32_t globalEffect = 0;
    int32_t zones = kDefaultZones;
    GameProfile profile;
    // Each side's cap, from the chosen match's set-up; none (zero) before a match is chosen.
    std::array<NetDraftCap, 2> draftCaps{};

    // A new server: free slots, no victories, no choice (the chooser stays).
    void reset();
    // A match ended: flags cleared, no choice; victories and slots stay.
    void clearDraft();
    // Loads the online definition of `mode` into `profile` with the players' victories, the
    // global effect, the online flag, the board's zones and one map drawn from `random`. False,
    // with one log line, for a mode outside the table or a definition that cannot be read; a
    // definition without maps keeps none and draws nothing.
    bool chooseOnlineMatch(tq::Random& random);
    // The caps of the chosen match: each side's set-up plus the bonus every passive adds.
    void capDrafts(const NetDraftCap& bonus);
};
