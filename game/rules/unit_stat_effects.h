#pragma once

#include "game/rules/effect.h"

#include <cstdint>
#include <unordered_set>

class CarriedFlag;

// Whether EffectStatsMod::apply also attaches the unit, and whether it changes a unit that
// carries the change already (a clone that shares its running id with its source).
enum class StatAttach : bool { Leave, Attach };
enum class StatRepeat : bool { Once, Forced };
// Whether EffectStatsMod::revert also lets go of the unit.
enum class StatDetach : bool { Stay, Detach };

// Changes four stats of the units it covers (walking speed, capture strength, capture time,
// stagger time) under its serial, and, listed on a player, shortens the cooldowns of chosen skills
// that player casts. A unit is changed once and given back exactly what it had when it leaves the
// effect: out of the enchant's lane, damaged, detached, at the end. Clones take the change.
//
// Definition below "properties": "speedMod", "captureMod" > "time", "strength", "stagger" (each
// "add", "mult"), "cooldownSkillMod" ("base", "extended", "uniqueBuffFactor") and repeatable
// "cooldownSkill" ("id"). Game thread only.
class EffectStatsMod : public Effect {
public:
    using Effect::Effect;

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The base filter, without "buffinmune" units, and an enchant takes no snowball (602).
    bool appliesTo(const Elemental* unit) const override;
    // Changes the lane's units (attaching them) when nothing is attached yet, or those of the
    // listed players; otherwise the attached units. Then the icons.
    void onStart() override;
    // An instant without an end that has nothing left to act on ends at its next update.
    void onTick() override;
    // Gives the units back what they had and lets go of them; then the icons.
    void onEnd() override;
    // Enchants: a unit entering is changed and attached; one the filter no longer takes drops
    // every effect of the key first (which gives back the change).
    bool onUnitEnterLane(Elemental* unit) override;
    bool onUnitLeaveLane(Elemental* unit) override;
    // An enchant cancelled on a lane without an owner gives back what it still holds too.
    void onCancel() override { onEnd(); }
    void onOwnerLost(GamePlayer* /*previous*/) override { onEnd(); }
    void onOwnerGained() override { onStart(); }
    // Damage takes the change back; the unit stays attached.
    bool onUnitDamaged(Elemental* unit, Elemental* killer) override;
    // A listed skill restarts its cooldown for what was left of it, shortened by the base and by
    // the owner's distinct lane buffs.
    bool onOwnerSkillCast(Skill* skill) override;
    bool onUnitSpawned(Elemental* unit) override;
    bool onUnitCloned(Elemental* clone) override;
    bool onUnitDetached(Elemental* unit) override;

    // Changes the unit the filter takes and records its running id; false when refused, or when
    // recorded already and not forced.
    bool apply(Elemental* unit, StatAttach attach, StatRepeat repeat);
    // Gives a recorded unit back what this effect changed, whatever the filter says now, and
    // forgets it. A dead unit is not changed back, and stays recorded while it splits into a part
    // of its running id or dies without credit (a replaced unit). False for a unit not recorded.
    bool revert(Elemental* unit, StatDetach detach);

    float speedAdd = 0;
    float speedMult = 1.0f;
    float strengthAdd = 0;
    float strengthMult = 1.0f;
    float timeAdd = 0;
    float timeMult = 1.0f;
    float staggerAdd = 0;
    float staggerMult = 1.0f;
    // Membership only: never walked, so their order does not matter.
    std::unordered_set<uint64_t> affectedIds;
    std::unordered_set<SkillKey> cooldownSkills;
    double cooldownBase = 0;
    double cooldownExtended = 0;
    double uniqueBuffFactor = 0.5;

protected:
    void showIcons();
    void hideIcons();
};

// The state of a unit carrying a capture-mode flag: the carrier turns home, cannot kill, fights
// as a weak unit and takes the stat changes; the flag follows it, drops where it dies (the killer
// may take it at once) and passes to its clone. The effect ends when its carrier dies, is
// detached (the goal takes the effect at delivery) or at the match reset; the carrier keeps what
// it was changed to. Game thread only.
class EffectFlagHold : public EffectStatsMod {
public:
    using EffectStatsMod::EffectStatsMod;

    // Side by the friend and enemy flags, a clone on either side; elements and height as the base
    // filter; no tornado (405) and no frozen unit. Skill immunity is not looked at.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    void onTick() override;
    void onEnd() override {}
    bool onUnitHit(Elemental* unit, Elemental* attacker) override;
    bool onUnitDamaged(Elemental* unit, Elemental* killer) override;
    bool onUnitCloned(Elemental* clone) override;
    bool onUnitDetached(Elemental* unit) override;

    // The unit becomes the carrier; false without a unit or a flag, for a unit the filter refuses
    // and once there is a carrier.
    bool grab(Elemental* unit);

    uint64_t carrierId = 0;
    // Set by the flag that makes the effect; not owned.
    CarriedFlag* flag = nullptr;

private:
    void endNow();
};

// An enchant that gives every unit entering its lane a speed effect (key 204) of its owner,
// once per unit and per parent. Game thread only.
class EffectSpeed : public Effect {
public:
    using Effect::Effect;

    void onStart() override;
    void onEnd() override;
    bool onUnitEnterLane(Elemental* unit) override;
    bool onUnitLeaveLane(Elemental* /*unit*/) override { return true; }
    // The lane keeps the enchant without an owner until a new owner gains it.
    void onOwnerLost(GamePlayer* previous) override;
    void onOwnerGained() override;

    // The match makes key 204 and casts it with this effect's owner on the unit; true.
    bool grantSpeed(Elemental* unit);

    std::unordered_set<uint64_t> grantedIds;
};
