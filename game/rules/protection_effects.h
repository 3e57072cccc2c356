#pragma once

#include "game/rules/effect.h"

#include <cstdint>
#include <vector>

// Effects that protect units or a tower.

// Gives a unit of one hit point a second one until it is damaged: the shield takes the first point
// a hit or damage costs, after which the unit leaves the shield; the shield ends with its last unit.
class EffectShield : public Effect {
public:
    using Effect::Effect;

    // Owner and unit owner required; a clone passes the side test on either side. Then the base's
    // elements and height; at most one hit point, and no tornado.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    void onTick() override;
    void onEnd() override;
    bool onUnitHit(Elemental* unit, Elemental* attacker) override;
    bool onUnitDamaged(Elemental* unit, Elemental* killer) override;
    bool onUnitCloned(Elemental* clone) override;
    bool onUnitDetached(Elemental* unit) override;

private:
    void endWhenEmpty();
};

// Makes units skill-immune for its duration and strips chosen effect kinds from them (or only
// strips, with cleanseOnly). Each unit's own immunity comes back when it leaves or at the end.
class EffectInmunity : public Effect {
public:
    using Effect::Effect;

    // The base, then "cleanseOnly" of "properties" and each "cleanse" "id" below it.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // No clone; the base filter; unless cleanseOnly, no unit that is skill-immune already, except a
    // 208 that carries no 807.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    // Every unit still in the match gets its own immunity back, and the enchant of its lane, when
    // this stripped that enchant's key, is offered to it again.
    void onEnd() override;
    bool onUnitCloned(Elemental* clone) override;
    bool onUnitDetached(Elemental* unit) override;

    // Strips the unit of every effect whose key is in cleanseKeys.
    void cleanse(Elemental* unit);
    // Cleanses the unit and makes it skill-immune, recording the flag it had; false for no unit or
    // one the filter refuses.
    bool protect(Elemental* unit);

    // A protected unit and the skill immunity it had before.
    struct Protected {
        uint64_t runningId = 0;
        bool wasSkillImmune = false;
    };
    std::vector<Protected> protectedIds;
    std::vector<SkillKey> cleanseKeys;
    bool cleanseOnly = false;

private:
    void offerLaneEnchant(Elemental& unit);
};

// Turns units into ghosts, which neither hit nor are hit when units meet; the look shows them see-through.
class EffectGhost : public Effect {
public:
    using Effect::Effect;

    // An owner; the side test against the friend and enemy flags; the base's elements (no height);
    // not a ghost already, not buff-immune.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    void onEnd() override;
    // The clone becomes a ghost of this effect, listed both ways.
    bool onUnitCloned(Elemental* clone) override;
    bool onUnitDetached(Elemental* unit) override;
};

// The tower shield of the game modes: every hit point a strike takes from the owner's tower is
// given back. One per icon: a second one ends at once.
class EffectInvincible : public Effect {
public:
    using Effect::Effect;

    void onStart() override;
    void onEnd() override;
    bool onUnitDamaged(Elemental* unit, Elemental* killer) override;
    bool onTowerHit(Elemental* unit) override;
};

// Gives back the hit points strikes take from the owner's tower, up to a budget of hits; what it
// absorbed raises the cost of the skill that cast it. Not under the tower shield, and one per icon.
class EffectProtection : public Effect {
public:
    using Effect::Effect;

    // "properties" > "maxHits" (into hitsLeft) and "costIncrease" texts, then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;
    void onEnd() override;
    bool onUnitDamaged(Elemental* unit, Elemental* killer) override;
    bool onTowerHit(Elemental* unit) override;
    bool onPlayerDetached(GamePlayer* player) override;

    int32_t hitsLeft = 1;
    int32_t absorbed = 0;
    float costIncrease = 0.0f;
};
