#pragma once

#include "game/player/player_profile.h"

#include <cstdint>

struct GameProfile;

// What the end of a match against the computer paid into the player's profile, for the end
// screen to show: the experience level before and after, the amounts paid (clues with one more
// per level gained; reagents and clues 0 once the spellbook is complete) and the match's stars
// before and after (-1: none recorded).
struct MatchPayout {
    ExperienceLevel before;
    ExperienceLevel after;
    int32_t experience = 0;
    int32_t reagents = 0;
    int32_t clues = 0;
    int32_t levelsGained = 0;
    int32_t starsBefore = -1;
    int32_t starsAfter = -1;
};

// Pays a match's end into the player's profile. Only a win of the side played here pays (result 1,
// or 2 when the match file puts the human on side 2), and only at a difficulty (the medal for an
// endless or attack match) of 0 or more, and never twice for an elite match: the difficulty's
// reward entry with the bonus entries its stars reach for the first time, and its stars recorded;
// an elite match after a redraft pays half, recording no star. A negative amount in the match file
// pays 0 (one log line). Marks the match `rewarded` when it paid.
MatchPayout payMatch(GameProfile& match, PlayerProfile& player, int32_t result);
