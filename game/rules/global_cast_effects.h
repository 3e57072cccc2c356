#pragma once

#include "engine/core/subscription.h"
#include "game/rules/global_spawn_effects.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace tq {
struct Message;
}

// Global effects that cast skill effects for the players by themselves, in waves whose spacing
// shrinks as the match goes on. Paced by the spawn clock (channel 16). Game thread only.

// Casts the definition's spells in turn, one wave each: `count` casts of the wave's effect, one per
// delay, for both sides (or, bouncing, one side at a time) on the target the spell's mode names:
//   0 every lane, 1 the side's home lane, 2 the middle lane, 3 the side's player, 4 the other
//   player, 5 each unit of the side, 6 each unit of the other side; other modes cast nothing.
// Side 2's effects are muted, so each sound plays once. A bounced wave's casts stay with the side
// whose turn it was when the wave came, although the turn passes at once. The deciding machine casts on time and,
// online, tells the other after each cast ("HostGEAutoCast"); the guest casts only when told
// ("ServerGEAutoCast"), one cast per signal. Keys 10022, 10028.
class GEAutoCast : public Effect {
public:
    struct Spell {
        SkillKey id = 0;
        bool enhanced = false;
        int32_t count = 0;
        int32_t mode = 0;
    };

    // A cast waiting, for the side whose turn it was when its wave came (0: both).
    struct PendingCast {
        Spell spell;
        int side = 0;
    };

    using Effect::Effect;

    // "cast": "loop", "minloop", "loopDecay", "delay", "bounceMode"; its first "spell" child, then
    // each following sibling named "elemental" (not "spell").
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Both players attached, the icon on both bars; on the guest, the signal subscribed.
    void onStart() override;
    void onTick() override;
    bool onTowerHit(Elemental* unit) override;

    // At most PendingUnits::kCapacity; casts past it are dropped, said once.
    std::deque<PendingCast> pending;
    float loop = 0;
    float minLoop = 0;
    float loopDecay = 0;
    float delay = 0;
    double nextCast = 0;
    double nextWave = 0;
    BounceTurn bounce;
    // Signals from the deciding machine not yet used: each releases one cast (guest only).
    uint32_t remoteSignals = 0;
    std::vector<Spell> spells;
    uint64_t spellIndex = 0;
    std::vector<tq::Subscription> subscriptions;

protected:
    // "cast" without "bounceMode" (the meteor shower has none), and the spells.
    void readCast(const tinyxml2::XMLElement* element);

private:
    void castFront(double now);
    void startWave(double now);
    void castFor(const Spell& spell, int side);
    // The spell's effect made, muted for side 2 and cast by the side's player on the targets.
    void castOne(const Spell& spell, GamePlayer& caster, GamePlayer* player, BoardLane* lane, Elemental* unit);
    void castOnEveryLane(const Spell& spell, GamePlayer& caster);
    bool onServerAutoCast(const tq::Message& message);

    bool dropNoticed_ = false;
};

// An automatic caster whose casts turn their victims: an internal death clone (every element,
// both heights and sides, inverted) wakes from 1.8 s to 2.5 s after each cast made on time, so
// the units the falling meteors hit come back for the other side. A cast made on a signal does
// not move the window. Key 10020.
class GEMeteorShower : public GEAutoCast {
public:
    using GEAutoCast::GEAutoCast;

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The caster's start, then its death clone made, cast and given to the match.
    void onStart() override;
    void onTick() override;

    // The match's serial of the death clone; 0 before the start.
    uint64_t deathCloneSerial = 0;
    double lastCast = 0;

    // The death clone while the match lists it; null otherwise.
    GEDeathClone* deathClone() const;
};
