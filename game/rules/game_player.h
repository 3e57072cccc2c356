#pragma once

#include "engine/scene/linear_space.h"
#include "game/rules/skill_bar_view.h"
#include "game/rules/skill_key.h"
#include "game/rules/stat_block.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tq {
class UIPointer;
}

class Cooldown;
class Elemental;
class MatchContext;
class Skill;
class Tower;

// How a tick shares an element's income among the skills that cost it: evenly, or "smart", where
// what a full skill cannot take flows to the unfilled ones of the same element.
enum class ShareRule : bool { Even, Smart };
// Whether a tick's amounts are rates per second (scaled by the match clock's frame step) or a
// one-time grant.
enum class IncomeScale : bool { Once, PerFrame };

// One amount per element, in the order air, water, fire, earth.
using ElementAmounts = std::array<float, 4>;

// One side of a match: its skills in bar order, its units and tower, its flags, the modifier of its
// skills' cooldowns and its global cooldown. A match's context holds two, built once with sides 1 and 2 and reused for
// every match.
//
// Game thread, except the match start's set-up (prepareForMatch, setSkill) on the match loader
// task while the game thread leaves the match alone.
class GamePlayer {
public:
    GamePlayer(MatchContext& context, int side);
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
    // Deletes the match's skills, units and tower.
    void clearMatch();

    // Takes a unit made for or placed on this side: appended to units, owned by this player,
    // counted for the match and, on a side that counts for achievements, in the current profile.
    void addElemental(std::unique_ptr<Elemental> unit);
    // Hands the unit back, taking it out of units and keeping the order of the rest; null when the
    // side does not hold it.
    std::unique_ptr<Elemental> releaseElemental(const Elemental* unit);
    // The side's tower: towerGroup holds exactly it, the world's "Effects" group no longer; side
    // 2's turns half a turn about the vertical.
    void setTower(std::unique_ptr<Tower> made);

    // The income rates (each setter recomputes the four values and writes them to the bar's
    // resource texts): the base terms, added to the add terms, multiplied into the mult terms.
    void setIncomeRates(const ElementAmounts& rates);
    void addResources(const ElementAmounts& amounts);
    void scaleResourceRates(const ElementAmounts& factors);
    // add 0, mult 1, max the largest float, and value := base without the clamp.
    void resetResourceModifiers();
    // The four effective rates.
    ElementAmounts incomeRates() const;
    // Pours the amounts (per second, scaled by channel 7's frame step; or once) into the charges
    // of the side's skills, by element, in slot order; then drives the bar's buttons and, for the
    // lone human of the match, unlocks "Resources85" on rates of 85 or more. Empty slots are
    // skipped throughout. Single precision, no random draw: equal inputs give equal charges.
    void tickResources(const ElementAmounts& amounts, ShareRule rule, IncomeScale scale);
    // The lone human of the match (neither computer-played nor remote, against the computer or
    // online): what it does counts for achievements.
    bool countsForAchievements() const { return opponentNotLocal && !ai && !remote; }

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
    // Income per second of air, water, fire and earth.
    std::array<StatBlock<float>, 4> resources;
    // The side's skill bar on the HUD; null without one.
    std::unique_ptr<SkillBarView> skillBar;
    // The side's live units, in arrival order.
    std::vector<std::unique_ptr<Elemental>> units;
    std::unique_ptr<Tower> tower;
    // The side's cursor (the UI manager's slot 0 for side 1, 1 for side 2); null without one.
    tq::UIPointer* pointer = nullptr;
    // Holds exactly the tower; the match's collision rules test units against it.
    tq::LinearSpace<tq::CollisionableInterface*> towerGroup;

private:
    void writeResourceTexts();
    void shareEvenly(const ElementAmounts& amounts);
    void shareSmartly(const ElementAmounts& amounts);
    void refreshButtons();
    void unlockResources85(const ElementAmounts& rates);

    MatchContext& context_;
    // Tick scratch: each slot's charge truncated at the start of the tick, and whether its own
    // cooldown was idle at the previous tick (new slots: false).
    std::vector<int> chargeSnapshot_;
    std::vector<uint8_t> ownCooldownIdle_;
    // The number of skills of each element, 0 to 4.
    std::array<int, 5> skillsOfElement_{};
    // The unfilled skills of elements 1 to 4 during smart sharing.
    std::array<std::vector<Skill*>, 4> candidates_;
};
