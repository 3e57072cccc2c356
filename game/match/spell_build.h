#pragma once

#include "game/match/game_profile.h"

namespace tinyxml2 {
class XMLElement;
}

// The computer opponent's spell builds: "gameprofile" files under "data/ai/spellbuilds/" (a
// side-2 player with its skills) with a "compatibility" element whose groups "gamemodes",
// "geffects" and "difficulty" each "include" or "exclude" a list of numbers.

// Whether every group of the element admits the profile's game mode, active global effects and
// difficulty. An "include" with an empty list admits nothing; a missing group admits all.
bool isSpellBuildCompatible(const tinyxml2::XMLElement* compatibility, const GameProfile& profile);

// Loads one compatible spell build into the profile, drawn with the shared generator from the
// compatible files sorted by name; a file that then cannot be read is dropped and another drawn.
// False, the profile unchanged, when none is compatible and readable.
bool pickAiSpellBuild(GameProfile& profile);
