#pragma once

#include "game/match/game_profile.h"

#include <filesystem>

namespace tq {
class Random;
}

namespace tinyxml2 {
class XMLElement;
}

// The computer opponent's spell builds: "gameprofile" files under "data/ai/spellbuilds/" (a
// side-2 player with its skills) with a "compatibility" element whose groups "gamemodes",
// "geffects" and "difficulty" each "include" or "exclude" a list of numbers.

// Whether every group of the element admits the profile's game mode, active global effects and
// difficulty. An "include" with an empty list admits nothing; a missing group admits all.
bool isSpellBuildCompatible(const tinyxml2::XMLElement* compatibility, const GameProfile& profile);

// "data/ai/spellbuilds/".
std::filesystem::path aiSpellBuildsFolder();

// Loads one compatible spell build into the profile, drawn from the generator among the compatible
// files sorted by name; a file that then cannot be read is dropped and another drawn. Both reads go
// through the resource manager with its key, so a build scrambled with that key serves as a plain
// one. False, the profile unchanged, when none is compatible and readable.
bool pickAiSpellBuild(GameProfile& profile, tq::Random& random);

// The computer's share of a match's start: a side 2 that the computer plays and that holds no
// skills gets a spell build, and stays the computer's. Draws nothing for any other side 2. Whether
// a build was loaded.
bool prepareComputerSide(GameProfile& profile, tq::Random& random);
