#pragma once

#include "game/rules/effect.h"

#include <cstdint>

class BuffBarView;
class GamePlayer;

// Puts the effect's icon on the bar, or takes it off; nothing without a bar.
void iconOn(BuffBarView* bar, const Effect& effect);
void iconOff(BuffBarView* bar, const Effect& effect);
// The effect's icon on the bars of its listed players: a player on the owner's side shows it among
// its buffs; any other among its debuffs, and the owner then among its buffs.
void showIconToPlayers(const Effect& effect);
// Off each listed player's bar: its buffs on the owner's side, else its debuffs.
void hideIconFromPlayers(const Effect& effect);

// Changes a side's four income rates (by amounts, or by factors with modMultiplier), its cooldown
// modifier and its tower, all under its serial, and takes the rates and the modifier back exactly
// at its end, once, whatever ended it first (its time, its lane's hand-over, the reset). A lane
// buff on a lane its owner holds adds a step of its amounts per further distinct lane buff.
//
// Definition below "properties": "resourceMod" ("air", "water", "fire", "earth",
// "uniqueBuffFactor", "towerhp", "towerhpOnFinish", "towerhpCap", "modMultiplier"; the element
// sets the element filter flags to amount > 0) and "cooldownMod" ("add", "mult"). Game thread only.
class EffectResourceMod : public Effect {
public:
    using Effect::Effect;

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;
    // The lane-buff step of additive amounts, while the owner holds the effect's lane.
    void onTick() override;
    void onEnd() override;
    // An enchant cancelled on a lane without an owner gives back what it still holds too.
    void onCancel() override { onEnd(); }
    void onOwnerLost(GamePlayer* /*previous*/) override { onEnd(); }
    void onOwnerGained() override { onStart(); }

    // The change of each income rate (added, or a factor); a death's penalty scales them.
    float air = 0;
    float water = 0;
    float fire = 0;
    float earth = 0;
    float uniqueBuffFactor = 0.5f;
    // The lane-buff step applied now.
    float appliedStep = 0;
    double cooldownAdd = 0;
    double cooldownMult = 1.0;
    int32_t towerHp = 0;
    // The tower gains towerHp when the effect runs to its end time, rather than at the start
    // (taken back at any end).
    bool towerHpOnFinish = true;
    bool towerHpCap = true;
    // The amounts are factors of the rates (a factor of 0 leaves its rate alone).
    bool modMultiplier = false;

private:
    // The side that carries the change now; null while none does.
    GamePlayer* changed_ = nullptr;

    void readTowerHp(const tinyxml2::XMLElement& mod);
    void changeRates(GamePlayer& side);
    BuffBarView* iconBar(GamePlayer& side) const;
    void changeTowerAtEnd(GamePlayer& side);
};

// A match-definition start effect that changes its side for the whole match: every skill's cost
// (and the base cost the cost rules start from) and cooldown time at the start, the speed of
// every unit the side gets. Nothing is undone.
//
// Definition below "properties": "speedMod", "cooldownSkillMod", "durationSkillMod",
// "costSkillMod" (each "add", "mult"). Game thread only.
class EffectHack : public Effect {
public:
    using Effect::Effect;

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;
    bool onUnitSpawned(Elemental* unit) override;

    float speedAdd = 0;
    float speedMult = 1.0f;
    float cooldownAdd = 0;
    float cooldownMult = 1.0f;
    // Read, and not used.
    float durationAdd = 0;
    float durationMult = 1.0f;
    float costAdd = 0;
    float costMult = 1.0f;
};

// Refills the next skill its owner casts (other than the potion itself): charge += potion / cost
// and the skill's cooldown over; then it is used up. A side holds one potion: a second one ends
// at once. Definition below "properties": "potion" (text). Game thread only.
class EffectPotion : public Effect {
public:
    using Effect::Effect;

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;
    void onEnd() override;
    bool onOwnerSkillCast(Skill* skill) override;

    float potion = 100.0f;
};

// Slows the opponent: starts a slow of the caster's (key 9908) on the opponent's units and a drain
// (key 9909) the opponent owns on its own income, and expires both at its end unless they ended
// on their own. They are found again by serial, never by address. Game thread only.
class EffectTime : public Effect {
public:
    using Effect::Effect;

    void onStart() override;
    void onEnd() override;
    bool onPlayerDetached(GamePlayer* player) override;

    // The serials of the slow and the drain; 0 for none.
    uint64_t slowEffect = 0;
    uint64_t drainEffect = 0;

private:
    uint64_t startOnOpponent(SkillKey key, Variant variant, GamePlayer* effectOwner, GamePlayer& opponent);
    void expireListed(uint64_t started);
};
