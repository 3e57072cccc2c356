#pragma once

#include "game/rules/effect.h"
#include "game/rules/running_id_set.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Dooms units, each with a delayed death of its own that strikes `delay` seconds later: the units
// it is cast on, a lane's units (also those entering or starting to capture there), or the next
// units a targeted player spawns, up to maxKills. As a lane enchant it can also turn the owner's
// units that walked far enough into the lane into giants. Keys 401, 403, 404, 902.
class EffectSentence : public Effect {
public:
    using Effect::Effect;

    // "sentence" ("split", "delay", "maxkills", "costIncrease") and "giant" ("offset",
    // "maxswaps", "tier2") below "properties", then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Sentences its units or its lane's; on players, spares the units they have now and sentences
    // those they spawn later.
    void onStart() override;
    // The giant pass over the pending units.
    void onTick() override;
    void onEnd() override;
    // Sentenced, or else waiting to turn giant (enchants only).
    bool onUnitEnterLane(Elemental* unit) override;
    bool onCaptureStart(Elemental* unit) override;
    void onOwnerLost(GamePlayer* previous) override;
    // An upgraded enchant taken over by another player ends; any other starts again.
    void onOwnerGained() override;
    bool onUnitSpawned(Elemental* unit) override;
    bool onUnitCloned(Elemental* clone) override;

    // Dooms one unit the filter takes, once, within maxKills; the last one ends the sentence.
    bool sentence(Elemental* unit);

    // Added to skill 902's cost per sentenced unit.
    float costIncrease = 0;
    // Negative: no limit.
    int32_t maxKills = -1;
    bool split = false;
    // Seconds from sentence to death.
    float delay = 1.0f;
    // Units sentenced, or spared at the start.
    RunningIdSet sentencedIds;
    // The owner when onStart last ran.
    GamePlayer* startOwner = nullptr;
    // The fraction of the lane a unit walks before it turns giant.
    float giantOffset = 0;
    std::vector<uint64_t> giantPending;
    RunningIdSet giantIds;
    // Giants to make before the sentence ends; 0 none, negative no limit.
    int32_t giantMaxSwaps = 0;
    // Units above tier 1 may turn giant.
    bool tier2 = false;
    int32_t sentencedCount = 0;

private:
    void readOwn(const tinyxml2::XMLElement* properties);
    // The x a pending unit must pass, walking from its side's end of the lane; an effect that is
    // no enchant on an owned lane paces nobody.
    struct GiantLine {
        bool paced = false;
        // 1 for the side that walks towards higher x, -1 for the other: waiting is one sign test.
        float towardsHigh = 1;
        float x = 0;

        bool waits(const Elemental& unit) const;
    };

    bool reachedMaxKills() const { return maxKills >= 0 && sentencedCount >= maxKills; }
    GiantLine giantLine() const;
    // The first pending entry from `from` on whose unit no longer waits (or is gone).
    static size_t firstDue(const MatchContext& context, const std::vector<uint64_t>& pending, size_t from,
                           const GiantLine& line);
    void startOnPlayers();
    void spare(const GamePlayer* side);
    // The unit's water beats a fire target, its fire an earth target, its earth a water target.
    bool beatsTarget(const Elemental& unit) const;
    bool mayTurnGiant(const Elemental& unit) const;
    void turnGiant(Elemental& unit);
    void hideIcons(GamePlayer* player);
};

// A sentence of special units only (a skill-immune weak unit too, unless warded); the units that
// capture its lane are slowed by a stat effect until they finish. Key 1137.
class EffectPlague : public EffectSentence {
public:
    using EffectSentence::EffectSentence;

    bool appliesTo(const Elemental* unit) const override;
    bool onCaptureStart(Elemental* unit) override;
    bool onCaptureEnd(Elemental* unit) override;
};
