#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// What the draft reads of the files behind a side's learned passives, the game mode and the
// match. Each takes the root element of a file the resource manager read (null: none) and reads
// only what it names; values the files give are outside input, so sums stop at the ends of their
// range instead of overflowing.

// The passives that add tower health, and those that add starting resources, in the order the
// draft visits them.
inline constexpr int32_t kTowerHealthSkills[] = {304, 703, 710, 1132, 1160};
inline constexpr int32_t kResourceSkills[] = {411, 415, 417, 510, 1139};

// The tower health and the starting resources every bonus passive together adds in the game mode:
// the most a player's draft can add to its side's set-up. `effectRoot` gives the root of a
// passive's effect definition by its key (null: none).
struct PassiveBonus {
    int32_t towerHp = 0;
    std::array<float, 4> resources{};
};
PassiveBonus everyPassiveBonus(const std::function<const tinyxml2::XMLElement*(int32_t key)>& effectRoot,
                               int32_t gameMode);

// The tower-health bonus of a passive's effect definition in the game mode: the "add" of every
// "towerhp" child of the root whose "gamemodes" (at most ten numbers, split by commas or blanks)
// lists the mode. A child without "gamemodes", or with no number in it, adds nothing.
int32_t towerHealthBonus(const tinyxml2::XMLElement* root, int32_t gameMode);

// The score target of a game-mode file: the text of the root's "gameplay" > "scoretarget", as a
// float; 1.0 when the text is missing, unreadable, not finite or not above 0. Nothing when the
// file has no such element.
std::optional<float> scoreTarget(const tinyxml2::XMLElement* root);

// The tower health a King match shows for the stored value: stored x target x 0.1, truncated
// toward zero, within the range of the type.
int32_t scaledTowerHealth(int32_t stored, float target);

// The sum of two tower healths, within the range of the type.
int32_t addTowerHealth(int32_t stored, int32_t bonus);

// Adds the "air", "water", "fire" and "earth" integers (missing: 0) of every "resources" child
// of the root to the side's four starting resources.
void addResourceBonus(const tinyxml2::XMLElement* root, std::array<float, 4>& resources);

// Appends the keys of the comma-separated "id" of the root's "lockskill" child.
void appendLockedSkills(const tinyxml2::XMLElement* root, std::vector<int32_t>& keys);
