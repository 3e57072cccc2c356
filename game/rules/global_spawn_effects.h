#pragma once

#include "game/rules/effect.h"
#include "game/rules/skill_key.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

// Global effects that make units by themselves: timed waves, a free unit per skill, an effect on
// every new unit, copies of cast units and dying units brought back. They are cast without an
// owner when play starts and end with the match reset. Their pace is the spawn clock (channel 16),
// which pauses with the match. Game thread only.

// A unit waiting in a wave or clone queue.
struct PendingUnit {
    SkillKey key = 0;
    bool upgraded = false;
    int32_t skin = 0;
    GamePlayer* player = nullptr;
    // Waves: made held, moved a step toward the other side, then placed where it stands.
    bool middle = false;
    // Clone queues: the running id of the unit copied.
    uint64_t source = 0;
};

// A queue of pending units that holds at most kCapacity entries: a long match must not let a
// queue outgrow what the effect can ever make. Entries past the bound are dropped, and the
// owning effect says so once.
class PendingUnits {
public:
    static constexpr size_t kCapacity = 128;

    // Appends `count` copies; the queue's time starts over (now + delay) when it was empty.
    void append(const PendingUnit& unit, int32_t count, double due, const Effect& owner);
    // The front entry once it is due; null otherwise. Taken with pop.
    const PendingUnit* due(double now) const { return entries.empty() || now < nextTime ? nullptr : &entries.front(); }
    void pop() { entries.pop_front(); }
    bool holdsSource(uint64_t runningId) const;

    std::deque<PendingUnit> entries;
    double nextTime = 0;

private:
    bool dropNoticed_ = false;
};

// The running ids an effect remembers, kept to those it may still be asked about: the ids of live
// units and of the sources still queued. Trimmed whenever the set has doubled since the last trim,
// so a long match costs no more than a short one per unit.
class RememberedIds {
public:
    template <class StillNeeded>
    void insert(uint64_t runningId, StillNeeded stillNeeded) {
        ids.insert(runningId);
        if (ids.size() < trimAt_)
            return;
        std::erase_if(ids, [&](uint64_t id) { return !stillNeeded(id); });
        trimAt_ = std::max<size_t>(kFirstTrim, 2 * ids.size());
    }
    bool contains(uint64_t runningId) const { return ids.contains(runningId); }
    size_t size() const { return ids.size(); }

    // Membership only: never walked in an order that matters.
    std::unordered_set<uint64_t> ids;

private:
    static constexpr size_t kFirstTrim = 64;
    size_t trimAt_ = kFirstTrim;
};

// Bounce mode of the wave makers: nothing until a unit other than the tornado strikes a tower;
// the struck side then gets the first wave, and the sides take turns.
struct BounceTurn {
    bool enabled = false;
    // The side whose turn it is; null before the first strike.
    GamePlayer* side = nullptr;

    bool waiting() const { return enabled && !side; }
    // Whether the side (1 or 2) takes part in the current wave.
    bool takes(int number) const;
    void struck(MatchContext& context, const Elemental& striker);
    void pass(MatchContext& context);
};

// Timed waves of units for both sides (or, bouncing, one side at a time), each wave an entry of
// the definition's list in turn; a queue per side lets its units out one per delay. The spacing
// of the waves shrinks by loopDecay of each entry's own loop down to minLoop; an entry without a
// loop keeps the one current at its first use. Only the deciding machine makes units; online it
// tells the other of each. Keys 10019, 10027.
class GEAutoSpawn : public Effect {
public:
    struct Wave {
        SkillKey id = 0;
        bool enhanced = false;
        int32_t skin = 0;
        int32_t count = 0;
        bool middle = false;
        // Negative: fixed to the current loop at the entry's first use.
        float loop = -1.0f;
    };

    using Effect::Effect;

    // "spawn": "loop", "minloop", "loopDecay", "delay", "bounceMode"; its "elemental" children.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Both players attached, the icon on both bars; the end time is the definition's.
    void onStart() override;
    void onTick() override;
    bool onTowerHit(Elemental* unit) override;

    PendingUnits queue1;
    PendingUnits queue2;
    float loop = 0;
    float minLoop = 0;
    float loopDecay = 0;
    float delay = 0;
    double nextWave = 0;
    BounceTurn bounce;
    std::vector<Wave> waves;
    uint64_t waveIndex = 0;

private:
    void releaseUnit(PendingUnits& queue, int number, double now);
    void startWave(double now);
};

// A free upgraded unit of an element for each skill of that element either side casts (banned
// skill keys aside). Only the deciding machine makes units. Keys 10016, 10025.
class GEAutoElemental : public Effect {
public:
    using Effect::Effect;

    // "spawn": "air", "water", "fire", "earth" (unit keys); each "ban" with "id" a skill key.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override { startGlobally(); }
    bool onOwnerSkillCast(Skill* skill) override;

    std::unordered_set<SkillKey> banned;
    SkillKey airKey = 0;
    SkillKey waterKey = 0;
    SkillKey fireKey = 0;
    SkillKey earthKey = 0;
};

// Every new unit of the chosen elements gets the effect once, muted: neither clones, split parts
// or replacements, units that earn no kill credit nor, unless tier2, units above tier 1.
// Keys 10012 to 10015.
class GEAutoEffect : public Effect {
public:
    using Effect::Effect;

    // "autoskill": "id", "tier2", "enhanced".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override { startGlobally(); }
    bool onUnitSpawned(Elemental* unit) override;

    SkillKey effectKey = 0;
    bool enhanced = false;
    bool tier2 = true;
    RememberedIds done;

private:
    bool takes(const Elemental& unit) const;
};

// Every newly cast unit (one still in its first state; banned keys aside) is followed by `count`
// copies for its side, one per delay. The copies are not copied again. Key 10017.
class GEAutoClone : public Effect {
public:
    using Effect::Effect;

    // "spawn": "count", "delay"; each "ban" with "id" a unit key.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override { startGlobally(); }
    void onTick() override;
    bool onUnitSpawned(Elemental* unit) override;

    PendingUnits queue;
    std::unordered_set<SkillKey> banned;
    // The copies made, while alive or queued as a source.
    RememberedIds cloned;
    float delay = 0;
    int32_t count = 0;

private:
    // Set while the effect makes a copy, whose spawn it must not queue.
    bool copying_ = false;
};

// Units of the chosen elements that die (or, with skills, survive damage) for the chosen causes
// come back, `count` times, one per delay: for the other side when inverted, and a clone killed
// again comes back for the side the inversion and its clone mark agree on. Without retrofeed its
// own clones do not come back. Each unit is looked at once. Keys 10018, 10026; also the meteor
// shower's own, which it keeps suspended outside a short window after each cast.
class GEDeathClone : public Effect {
public:
    using Effect::Effect;

    // With "spawn": "count" and "delay" (0 when absent), "combat", "skills", "tower" (false when
    // absent), "inverted", "retrofeed" (kept when absent); each "ban" with "id" a unit key.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override { startGlobally(); }
    void onTick() override;
    // The chosen elements and the height rule; no side test.
    bool appliesTo(const Elemental* unit) const override;
    bool onUnitSpawned(Elemental* unit) override;
    bool onUnitDamaged(Elemental* unit, Elemental* killer) override;

    PendingUnits queue1;
    PendingUnits queue2;
    std::unordered_set<SkillKey> banned;
    // The clones made, while alive or queued as a source.
    RememberedIds processed;
    bool combat = false;
    bool skills = true;
    bool tower = false;
    bool inverted = true;
    bool retrofeed = true;
    bool suspended = false;
    float delay = 1.0f;
    int32_t count = 1;

private:
    bool qualifies(const Elemental& unit, const Elemental* killer) const;
    void releaseClone(PendingUnits& queue, double now);
};

// What the wave and clone makers share with the automatic casters.
namespace global_spawning {
// The spawn clock's time: 0 outside a match.
double now(const MatchContext& context);
// "properties" > name, or null.
const tinyxml2::XMLElement* property(const tinyxml2::XMLElement* element, const char* name);
// Each child "ban" of "properties" with "id" joins the set.
void readBans(const tinyxml2::XMLElement* element, std::unordered_set<SkillKey>& banned);
} // namespace global_spawning
