#pragma once

#include "engine/core/subscription.h"
#include "game/rules/effect.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tq {
struct Message;
}

// Effects that summon units or act on a lane. Spawners and graveyards pace their units by the
// spawn clock (channel 16), which pauses with the match; their end times stay on match time.

// Removes a lane's buff and, counted in stacks, refreshes the caster's skills: every stacks-th
// dispel (every one for stacks 0 or 1) ends the marks the others left on the caster and makes each
// of the caster's skills nearly ready. Keys 402, 502.
class EffectDispel : public Effect {
public:
    using Effect::Effect;

    // The fixed keys whose cooldowns an upgraded enchant restarts, "stacks" below "properties",
    // then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // An upgraded enchant on the opponent's lane restarts the opponent's listed skills.
    void onStart() override;
    // Dispels its lane when it is no enchant; a mark takes its icon off.
    void onEnd() override;

    void dispelLane();

    std::unordered_set<SkillKey> cooldownKeys;
    uint32_t stacks = 0;

private:
    void leaveMark();
    void refreshOwnerSkills();
};

// Makes `remaining` units of one kind, the first after firstDelay and then one every delay, at
// `offset` from its lane's end (or at the owner's end of the board), optionally doomed after
// `sentence` seconds and, after the first, nerfed in capturing. Without an owner it makes nothing.
// Keys 505, 506, 508, 511, 604, 605, 608, 609, 611, 701.
class EffectSpawner : public Effect {
public:
    using Effect::Effect;

    // The base, then "spawn" (required: without it the spawner makes nothing) and "cancellist".
    // The duration fits the spawns exactly.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Paces the first unit; an enchant ends the owner's lane effects of the listed keys.
    void onStart() override;
    void onTick() override;
    void onEnd() override;
    void onOwnerLost(GamePlayer* previous) override;
    void onOwnerGained() override;

    // One unit, placed, doomed and nerfed as asked; the pace goes on even when the key makes no
    // unit (one log line). False when no unit was made for an owner.
    bool spawnUnit(bool nerf);

    uint64_t remaining = std::numeric_limits<uint64_t>::max();
    uint64_t spawned = 0;
    float offset = 1.0f;
    float firstDelay = 3.0f;
    float delay = 3.0f;
    // Seconds each unit lives; 0 or less: no limit.
    float sentence = 0;
    // Spawn-clock time of the next unit.
    double nextSpawn = 0;
    int32_t tier = 0;
    int32_t num = 0;
    bool captureNerf = false;
    std::vector<SkillKey> cancelKeys;

private:
    void readSpawn(const tinyxml2::XMLElement* spawn);
    void placeAtStart(Elemental& unit) const;
};

// Raises the lane owner's tower by a share of its maximum when it runs its full time; its
// cooldown is shorter the farther its lane lies from the owner's home. An owner holds one forest.
// Key 801.
class EffectForest : public Effect {
public:
    using Effect::Effect;

    // "healing" and "reduction" below "properties", then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void onStart() override;
    // Heals (and posts "TowerHealing") only at its end time, not on an early end.
    void onEnd() override;
    void onOwnerGained() override;

    float healing = 0.1f;
    double reduction = 0;

private:
    void restartCooldowns();
    void endOtherForests();
    void healTower(GamePlayer& side);
};

// A lane enchant collecting the units that die in its lane: each gives the owner back part of its
// cost, and the first maxSouls of them rise again for the owner, doomed, before it ends. On a
// machine that decides, the raising starts when the time left only just suffices (posted as
// "HostGraveyardSpawn"); elsewhere on "ServerGraveyardSpawn". Key 1108.
class EffectGraveyard : public Effect {
public:
    using Effect::Effect;

    struct Cost {
        int32_t element = 0;
        float amount = 0;
    };
    struct Soul {
        SkillKey key = 0;
        int32_t skin = 0;
        bool upgraded = false;
    };

    // The base, then "recovery" and "undead".
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Sides by the friend and enemy flags (skill immunity aside), elements and height; never a
    // tornado.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    void onTick() override;
    void onEnd() override;
    void onOwnerLost(GamePlayer* previous) override;
    void onOwnerGained() override;
    void onUnitRemovedFromLane(Elemental* unit) override;

    // The guest's start of the raising: a payload of at least 4 bytes whose int32 names this
    // graveyard's lane. Anything else is refused with a log line. True in every case.
    bool onServerGraveyardSpawn(const tq::Message& message);

    float percent = 1.0f;
    float cap = std::numeric_limits<float>::max();
    // Costs read so far, by unit key.
    std::unordered_map<SkillKey, Cost> costCache;
    std::vector<Soul> souls;
    // Souls to collect; 0 or less collects none; -1 once raising has begun.
    int32_t maxSouls = 0;
    float interval = 0.2f;
    float sentence = 4.0f;
    // Spawn-clock time of the next raise.
    float nextRaise = -1.0f;
    // Raises since raising began: where in the lane the next one stands.
    uint32_t raises = 0;
    std::vector<tq::Subscription> subscriptions;

private:
    bool collects(const Elemental& unit) const;
    Cost costOf(const Elemental& unit);
    void refund(const Elemental& unit);
    void showMotes(const Elemental& unit, int32_t element);
    void beginRaising();
    void raiseNext();
    void postRaising();
};
