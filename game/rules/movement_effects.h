#pragma once

#include "game/rules/effect.h"

#include <cstdint>
#include <set>

// Effects that stop or move units.

// Freezes units for a time: at once (the units it was cast on, or the sides it names), or, as a
// lane enchant, each unit of the other side that starts (prefreeze) or finishes capturing the lane,
// through an instant of its own key. It is also the freeze a snowball puts on what it fights.
// A freeze that would last no time freezes nobody: a frozen unit thaws only by a timer.
class EffectFreeze : public Effect {
public:
    using Effect::Effect;

    // The base, then "freeze": "duration" (0 when absent; without the element, the effect's
    // duration) and "prefreeze". A duration that is no finite number is refused with a log line.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The base filter; not a unit it froze already, not a frozen one, not a snowball.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    // Lets go of every unit that has thawed.
    void onTick() override;
    void onEnd() override;
    bool onCaptureStart(Elemental* unit) override;
    bool onCaptureEnd(Elemental* unit) override;
    void onOwnerLost(GamePlayer* previous) override;
    void onOwnerGained() override;
    // A unit let go while still frozen thaws at once.
    bool onUnitDetached(Elemental* unit) override;

    // A snowball's freeze: the match's effect 9901 cast by the player on the unit for the seconds.
    // Null when the unit is gone, frozen, finished, out of hit points or refused by the filter, or
    // when the seconds would freeze it for no time.
    static EffectFreeze* freezeUnit(GamePlayer* player, Elemental* unit, double seconds);

    bool prefreeze = false;
    // Seconds a unit stays frozen; the effect's duration unless the definition says otherwise.
    double freezeDuration = -1.0;
    // The units this effect froze (running ids).
    std::set<uint64_t> frozenIds;

private:
    // Freezes the unit for freezeDuration and records it, when that is a time at all.
    void freezeAndRecord(Elemental& unit);
    void freezeSide(GamePlayer* side);
    // A capture hook's freeze: an instant of this key on the unit.
    void freezeCapturing(Elemental& unit);
};

// Throws every enemy unit back towards its own end: baseDistance everywhere, up to
// extendedDistance more the closer it stands to the caster's tower.
class EffectPush : public Effect {
public:
    using Effect::Effect;

    // The base, then "push": "baseDistance", "extendedDistance" and "delay" (the push's seconds).
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The base filter; neither a special unit nor a flag carrier.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;

    float baseDistance = 1.0f;
    float extendedDistance = 0.0f;
    float pushTime = 1.0f;
};

// A lane enchant that keeps blowing while its lane is owned: the owner's units are pushed forward,
// enemy units near the lane's middle back, each by its current speed times a factor, again as soon
// as its previous push has finished.
class EffectGust : public Effect {
public:
    using Effect::Effect;

    // The base, then "push": "distanceEnemy", "distanceFriend", "delayEnemy", "delayFriend" and
    // "distToMid".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The base filter; not special, not in a push or fall, not a flag carrier.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    void onTick() override;
    void onEnd() override;
    bool onUnitEnterLane(Elemental* unit) override;

    float distanceEnemy = 1.0f;
    float delayEnemy = 1.0f;
    float distanceFriend = 1.0f;
    float delayFriend = 1.0f;
    float distToMid = 2.0f;
};

// Brings the opponent's flying units down to the ground over a second.
class EffectGravity : public Effect {
public:
    using Effect::Effect;

    void onStart() override;
    void onEnd() override;
};
