#pragma once

#include "game/rules/effect.h"
#include "game/rules/running_id_set.h"

#include <cstdint>
#include <memory>
#include <vector>

// Whether a death splits the higher-tier units it kills.
enum class DeathSplit : bool { Whole, Split };

// Deals one hit point, once per unit, to the units it covers: those it was cast on, a lane's, or
// whole sides'. At once when cast, or, delayed, all together when it ends (also when cancelled or
// when its lane loses its owner). It counts the enemy units it kills to raise its skill's cost,
// and may leave the opponent a resource penalty per kill. Other effects make delayed ones to kill
// later. Keys 201, 301, 302, 303, 307, 1002 (the meteor) and 9903.
class EffectDeath final : public Effect {
public:
    // Weak and strong units are taken too unless the definition says otherwise.
    EffectDeath(MatchContext& context, int32_t category, int32_t index, Variant variant);
    // A death another effect makes to kill later: delayed, splitting as asked.
    EffectDeath(MatchContext& context, int32_t category, int32_t index, Variant variant, DeathSplit splitting);

    // "death" below "properties" ("split", "delay", "bypassInmune", "debuff"; "debuffMult",
    // "costIncrease"), then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Sides its own way (clones of either side pass, skill-immune units only when bypassing), then
    // the base's elements and height; the owner's tier-1 unit an upgraded death rescues passes.
    bool appliesTo(const Elemental* unit) const override;
    // Collects what it covers; the meteor aims at the middle lane and tells the computer players;
    // undelayed, strikes at once.
    void onStart() override;
    // Strikes what is pending (a death on players: their units now), then the penalty, the cost
    // and the meteor's achievement.
    void onEnd() override;
    void onCancel() override { onEnd(); }
    bool onUnitEnterLane(Elemental* unit) override;
    void onOwnerLost(GamePlayer* /*previous*/) override { onEnd(); }
    void onOwnerGained() override { onStart(); }
    bool onUnitSpawned(Elemental* unit) override;
    // Parts and replacements of a unit it struck are refused, delayed or not.
    bool onUnitCloned(Elemental* clone) override;
    bool onUnitDetached(Elemental* unit) override;

    // One strike of one unit, once: one hit point, kills counted; an upgraded death shields the
    // owner's tier-1 unit instead (false). True when the unit is struck now or was before.
    bool kill(Elemental* unit);

    // Added to the skill's cost per counted kill.
    float costIncrease = 0;
    int32_t countedKills = 0;
    bool split = false;
    // Kills at the end instead of at the start.
    bool delay = false;
    // Skill-immune units are taken on both sides.
    bool bypassInmune = false;
    // At the end the opponent loses income, debuffMult per kill.
    bool debuff = false;
    float debuffMult = 1.0f;
    RunningIdSet killedIds;
    // Units waiting for a delayed strike.
    std::vector<uint64_t> pendingIds;

private:
    bool rescues(const Elemental& unit) const;
    void shield(Elemental& unit);
    void countKill(const Elemental& unit);
    void collectTargets();
    void collectSide(const GamePlayer* side);
    void aimAtMiddleLane();
    void castPenalty(int32_t kills);
    void endMeteor(int32_t kills);
};

// Strikes the units it holds one at a time, a cooldown apart, in an order drawn from the match's
// generator; each strike is a fresh death of key 303. Key 601.
class EffectDeathDelayed : public Effect {
public:
    // Weak and strong units are taken too unless the definition says otherwise.
    EffectDeathDelayed(MatchContext& context, int32_t category, int32_t index, Variant variant);

    // "lightning" below "properties" ("cooldown", "costIncrease"), then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Takes its units' ids and prices the skill by their number; lasts until its last strike.
    void onStart() override;
    // A strike when due. A unit gone since is not struck and its strike is spent all the same.
    void onTick() override;

    float costIncrease = 0;
    // Seconds between strikes.
    float cooldown = 0;
    // Match time of the next strike.
    float nextStrike = 0;
    std::vector<uint64_t> pendingIds;
};

// Cleanses chosen effect kinds from both sides, ends the opponent's tornados, sends the units it
// converted back to their side, and dooms the opponent's units of listed kinds with delayed
// deaths. Key 1004.
class EffectBlackMagic : public Effect {
public:
    using Effect::Effect;

    // The base, then below "properties": "sentence" ("split", "delay"), "cleanse" ("id",
    // "target" friendly or enemy) and "kill" ("id"), the last two repeatable.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;
    void onEnd() override;

    // The unit drops the effects of friendCleanse's keys when it is the owner's, else those of
    // enemyCleanse's.
    void cleanseUnit(Elemental& unit);

    std::vector<SkillKey> friendCleanse;
    std::vector<SkillKey> enemyCleanse;
    // Unit keys doomed on the opponent's side.
    std::vector<SkillKey> killKinds;
    bool sentenceSplit = false;
    float sentenceDelay = 1.0f;

private:
    void readOwn(const tinyxml2::XMLElement* properties);
    void endTornadosAndReturnClones(const std::vector<Elemental*>& theirs);
    void cleansePlayers(GamePlayer* opponent);
    void doom(Elemental& unit);
};

// Casts an effect made to strike one unit on that unit, owned by the caster, handing it to the
// match; or drops it when its filter refuses the unit: a death cast on no unit would take whole
// sides instead. The effect in the match, or null (also outside a match).
Effect* castOnOneUnit(MatchContext& context, std::unique_ptr<Effect> effect, GamePlayer* caster, Elemental& unit);
