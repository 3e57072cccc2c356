#pragma once

#include "game/rules/skill_key.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {
class EntityInterface;
}

class BoardLane;
class Effect;
class Elemental;
class GamePlayer;
class VisualFX;

// Whether a new unit goes on the board at once or waits for the caller to place it.
enum class UnitPlacement : bool { Placed, Deferred };
// Whether a neutral collider is also shown.
enum class NeutralVisibility : bool { Hidden, Shown };

// A unit to make: its key and variant, its skin, its side and where it goes.
struct UnitOrder {
    int32_t category = 0;
    int32_t index = 0;
    Variant variant = Variant::Basic;
    int32_t skin = 0;
    GamePlayer* player = nullptr;
    UnitPlacement placement = UnitPlacement::Placed;
};

// Which lanes isValidLane accepts for a caster.
struct LaneFilter {
    bool lanesFriendly = false;
    bool lanesNeutral = false;
    bool lanesEnemy = false;
    bool middle = false;
    bool noFriendlyBase = false;
    bool noEnemyBase = false;
};

// Which units collectTargets takes: by owner, and by the lanes they stand in.
struct TargetFilter {
    bool unitsFriendly = false;
    bool unitsEnemy = false;
    LaneFilter lanes;
};

// What the rules ask of the match that runs them: units and effects enter and leave a match here.
// The match module implements it; rules reach it through their context. Game thread only.
class MatchOperations {
public:
    virtual ~MatchOperations() = default;

    // The match runs and is not paused: casts count.
    virtual bool isPlaying() const = 0;

    // A new unit with the next running id, its definition read; placed in its side's home lane, or
    // held by the match until placeElemental. Null for a key without a unit.
    virtual Elemental* createElemental(const UnitOrder& order) = 0;
    // Puts a unit on the board in the lane holding its x: its player (the given one, else its own)
    // takes it, it joins its side's collision group and enters the board.
    virtual void placeElemental(Elemental& unit, GamePlayer* player) = 0;
    // The unit leaves the live lists, the world and the lanes and joins the dead; counted deaths
    // feed the kill window. False when no lane held it (it then joins the dead all the same).
    virtual bool registerElementalDeath(Elemental& unit) = 0;
    // The live unit with the running id, else the dead one; null for none.
    virtual Elemental* findElementalById(uint64_t runningId) = 0;
    // A new effect of the key, read and added to the match; null for a key without an effect.
    virtual Effect* spawnEffect(int32_t category, int32_t index, Variant variant) = 0;
    // The match takes the effect; every listening effect, the new one included, hears of it.
    virtual Effect* addEffect(std::unique_ptr<Effect> effect) = 0;
    // Every listening effect hears of the cast.
    virtual void notifyEffectCast(Effect& effect) = 0;
    // The effect of the serial while the match lists it; null once it is deleted.
    virtual Effect* findEffect(uint64_t serial) = 0;
    virtual void addToEffectsGroup(tq::EntityInterface* entity) = 0;
    virtual void addNeutralCollider(tq::EntityInterface* entity, NeutralVisibility visibility) = 0;
    // The match takes the visual and deletes it at the next clean-up.
    virtual void addTransientFX(std::unique_ptr<VisualFX> fx) = 0;
    // Each computer player of the match hears that an effect of the key started (a meteor death
    // leaves its mark on them), and forgets that mark when the effect ends.
    virtual void noteSkillEffect(SkillKey key) = 0;
    virtual void clearSkillEffectMark(SkillKey key) = 0;
    // The screen's kicks: a fight, and a tower hit (the kick comes after the delay).
    virtual void shakeOnAttack() = 0;
    virtual void shakeOnTowerHit(double delay) = 0;
    // A lone human's unit struck the enemy tower and took hit points (not exactly three): the
    // match's records of weak-only and giant-only strikes and the strike achievements.
    virtual void recordTowerStrike(const Elemental& unit) = 0;
    // The units under the caster's cursor that the filter takes, appended nearest first;
    // skill-immune enemies left out.
    virtual void collectTargets(GamePlayer& caster, const TargetFilter& filter, std::vector<Elemental*>& out) = 0;
    // The lane under the side's cursor; null outside the board or between lanes.
    virtual BoardLane* laneUnderCursor(int side) = 0;
    // The lane when the filter allows the caster to target it; null otherwise (and for null).
    virtual BoardLane* isValidLane(BoardLane* lane, const GamePlayer& caster, const LaneFilter& filter) const = 0;
    // The game mode ends the match with a result (1 side 1 won, 2 side 2 won, else a tie): play
    // stops, the texts and the end screen follow. Answers 1 when the result reads as a win (for a
    // lone human, that human won), 2 when a lone human lost, else the result.
    virtual int32_t endMatch(int32_t result) = 0;
    // The live unit the other machine knows by the id (its peer network id), the side's units
    // first, then the other side's; null for none, and for 0, which names no unit.
    virtual Elemental* findElementalByNetKey(uint32_t peerNetId, int side) = 0;
};
