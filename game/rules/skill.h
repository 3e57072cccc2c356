#pragma once

#include "game/rules/skill_key.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

class BoardLane;
class Cooldown;
class Effect;
class Elemental;
class GamePlayer;
class MatchContext;

// What a skill's cast is aimed at: nothing, a player, a unit or a lane ("tile").
enum class EffectTargetKind : int32_t { None = 0, Player = 1, Elemental = 2, Tile = 3 };

// Element codes of a skill's cost: 0 none, 1 air, 2 water, 3 fire, 4 earth.
inline constexpr int32_t kElementNone = 0;
inline constexpr int32_t kElementCount = 4;

enum class CastForce : bool { Normal, Forced };
// Where a cast was decided: on this machine (the computer player's casts), or on the peer's and
// relayed here, already announced.
enum class CastOrigin : bool { Here, Relayed };

// What a cast came to. Only Cast spent something and made (or asked for) what the skill makes.
enum class CastResult : int32_t {
    Cast,
    // A target selection began; the cast comes with the selection's apply.
    SelectionStarted,
    // Only the player's global cooldown runs: nothing happened.
    GlobalCooldown,
    // No charge, or the skill's own cooldown runs.
    NotReady,
    // The target was not one the skill takes.
    TargetRefused,
    // The key makes no effect.
    NoEffect,
    // The bar slot is empty or past the bar.
    NoSkill,
    // The match is paused or not running.
    NotPlaying,
};

// The result's name, for log lines.
const char* castResultName(CastResult result);

// One entry of a side's skill bar: its key, its cost in one element and the charge that income
// fills, the targeting rules of its definition, its own cooldown (shared by name within its
// side) and the global cooldown each cast puts on its player. Owned by its GamePlayer.
//
// Created and loaded on the match loader task; everything else on the game thread.
class Skill {
public:
    Skill(MatchContext& context, int32_t category, int32_t index, Variant variant);
    Skill(const Skill&) = delete;
    Skill& operator=(const Skill&) = delete;

    virtual int32_t category() const { return category_; }
    virtual int32_t index() const { return index_; }
    virtual ~Skill();
    // Stores the side and reads "skill+.xml" (upgraded, when readable) or "skill.xml" of the key's
    // folder. False, reading nothing more, without a document, "properties", "cost" or "charges";
    // the skill then has no cooldown and must not stay in a bar.
    virtual bool load(int side);
    virtual std::string keyText() const { return ::keyText(category_, index_); }
    // Ends a running target selection.
    virtual void endInteraction(GamePlayer& player);
    // The press of the skill's button: cast at once, or a target selection started.
    virtual CastResult castNow(GamePlayer& player);
    // A cast on given targets (the computer's, a relayed one); Forced skips the readiness tests.
    virtual CastResult castOn(GamePlayer& caster, GamePlayer* targetPlayer, BoardLane* targetLane,
                              Elemental* targetUnit, CastForce force);

    SkillKey key() const { return makeSkillKey(category_, index_); }
    bool upgraded() const { return upgraded_; }

    // Reads the cost element and the cost alone (same file choice as load); false without the
    // file, "properties" or "cost".
    bool readCost();
    // Pours an amount of the cost element into the charge; returns what did not fit, in units of
    // the element. A free skill (cost not above 0) fills up and returns the whole amount.
    float addCharge(float amount);
    // Spends the whole charge and starts the skill's cooldown (scaled by the player's modifier)
    // and the player's global cooldown (unscaled).
    void startCooldowns(GamePlayer& player);

    int32_t skin = 0;
    int side = 0;
    EffectTargetKind targetKind = EffectTargetKind::None;
    bool unitsFriendly = false;
    bool unitsEnemy = false;
    bool lanesFriendly = false;
    bool lanesNeutral = false;
    bool lanesEnemy = false;
    bool lanesMiddle = false;
    bool noOwnBase = false;
    bool noEnemyBase = false;
    bool playersFriendly = false;
    bool playersEnemy = false;
    int32_t costElement = kElementNone;
    float cost = 0;
    float maxCharge = 1.0f;
    // The cost as read; effects that change the cost start from it.
    float baseCost = 0;
    float charge = 0;
    float previousCharge = 0;
    // Negative: not given.
    double cooldownTime = -1;
    double globalCooldownTime = -1;
    // Made by key at load for the target tests; null for unit skills.
    std::unique_ptr<Effect> prototype;
    std::vector<Elemental*> candidates;
    std::shared_ptr<Cooldown> cooldown;

    // Cost, base cost and cooldown time back to what the definition gave: every start of a match
    // applies its start effects to these again.
    void restoreDefinitionNumbers();

private:
    const tinyxml2::XMLDocument* definition() const;
    const tinyxml2::XMLElement* costElementOf(const tinyxml2::XMLDocument* doc) const;
    void readCostAttributes(const tinyxml2::XMLElement* costNode);
    void readTarget(const tinyxml2::XMLElement* properties);
    void readCooldowns(const tinyxml2::XMLElement* properties);
    void makePrototype();

protected:
    MatchContext& context_;

private:
    int32_t category_;
    int32_t index_;
    bool upgraded_;
    // What the definition gave, for restoreDefinitionNumbers.
    float definitionCost_ = 0;
    float definitionBaseCost_ = 0;
    double definitionCooldownTime_ = -1;
};
