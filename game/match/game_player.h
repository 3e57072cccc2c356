#pragma once

#include "game/rules/skill_key.h"
#include "game/rules/stat_block.h"

#include <cstdint>
#include <memory>
#include <vector>

class Cooldown;
class Skill;

// One side of a match: its skills in bar order, its flags, the modifier of its skills' cooldowns
// and its global cooldown. The match module owns two, built once with sides 1 and 2 and reused for
// every match.
//
// Game thread, except the match start's set-up (prepareForMatch, setSkill) on the match loader
// task while the game thread leaves the match alone.
class GamePlayer {
public:
    explicit GamePlayer(int side);
    GamePlayer(const GamePlayer&) = delete;
    GamePlayer& operator=(const GamePlayer&) = delete;
    ~GamePlayer();

    // Takes the side's global cooldown from the match's shared cooldowns ("GCDPlayer" + side
    // twice), before its skills load, and clears the per-match counts.
    void prepareForMatch();
    // Grows the bar to slot + 1 entries (new ones empty), makes the skill of the key and loads it
    // for this side into the slot. A skill whose load fails is dropped, leaving the slot empty;
    // callers treat an empty slot as no skill.
    void setSkill(int32_t category, int32_t index, Variant variant, int32_t skin, int slot);
    // At every match reset: each skill's selection ended, cooldown stopped, previous charge := charge
    // and charge 0; then the global cooldown stopped.
    void resetSkills();
    // Deletes the match's skills.
    void clearMatch();

    // 1 or 2.
    const int side;
    // The other side is the computer or the match is online: this machine has one human.
    bool opponentNotLocal = false;
    bool online = false;
    bool ai = false;
    bool remote = false;
    uint64_t unitsSpawned = 0;
    // Index = bar slot; a slot may be empty.
    std::vector<std::unique_ptr<Skill>> skills;
    std::shared_ptr<Cooldown> globalCooldown;
    // Scales every skill cooldown of the side.
    StatBlock<double> cooldownModifier;
    bool campfire = false;
};
