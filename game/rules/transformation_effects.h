#pragma once

#include "game/rules/effect.h"

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

// Effects that change what units are or whom they fight for.

// Upgrades, downgrades, splits or replaces units: those it is cast on, a side's, or, as a lane
// enchant, each unit that has walked `offset` of the lane, until maxSwaps units passed the step.
// Keys 308, 309, 310, 312, 904.
class EffectElementalSwap : public Effect {
public:
    using Effect::Effect;

    enum class Operation : int32_t { None = 0, Upgrade = 1, Downgrade = 2, Split = 3, Swap = 4 };

    // "operation" below "properties" ("type", "maxswaps", "tier", "num", "offset",
    // "costIncrease"), then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Owned units always (skill-immune ones only for an upgrade or a split), others unless
    // skill-immune; then elements and height; never a special unit.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    // The pending units that may be transformed now.
    void onTick() override;
    // Prices the key's skills by the units counted.
    void onEnd() override;
    // Enchants only: the unit waits to be transformed.
    bool onUnitEnterLane(Elemental* unit) override;
    void onOwnerLost(GamePlayer* previous) override;
    void onOwnerGained() override { onStart(); }

    // One transformation step; true when a new unit was made. A unit that has not walked far
    // enough into an enchant's lane is not taken yet.
    bool transform(Elemental* unit);

    Operation operation = Operation::None;
    int32_t swapTier = 0;
    int32_t swapNum = 0;
    float offset = 0.8f;
    float costIncrease = 0;
    // Units above tier 1 that passed the step, each counted once.
    int32_t countedUnits = 0;
    std::vector<uint64_t> pendingIds;
    std::set<uint64_t> doneIds;
    uint32_t maxSwaps = std::numeric_limits<uint32_t>::max();

private:
    void readOwn(const tinyxml2::XMLElement* properties);
    bool hasWalkedFarEnough(const Elemental& unit) const;
    bool applyOperation(Elemental& unit);
    void startOnPlayers();
    void startOnSide(GamePlayer* side);
};

// Moves units to the other side for its duration and back at its end; ends early once none of
// them is left. Also the tornado's contact (9904). Keys 802, 9904.
class EffectConfuse : public Effect {
public:
    using Effect::Effect;

    // Takes the lane, and a unit as the one to convert at the start, without filter and without
    // attaching to it; the player is ignored.
    void setUp(GamePlayer* player, BoardLane* targetLane, Elemental* unit) override;
    // The base filter, or a unit it converted.
    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;
    // Sends the surviving converted units back.
    void onEnd() override;
    bool onUnitCloned(Elemental* clone) override;
    bool onUnitDetached(Elemental* unit) override;

    // Moves the unit to the other side: forward a unit not converted yet (the new one carries
    // this effect), back a converted one (dropping its confusions). False when refused, when no
    // clone could be made (the unit stays), and for a converted unit sent forward.
    bool convert(Elemental* unit, bool forward);

    // Running ids of the units it converted, in the order converted.
    std::vector<uint64_t> convertedIds;

private:
    bool isConverted(uint64_t runningId) const;
    void forget(uint64_t runningId);

    Elemental* target_ = nullptr;
};

// Turns units into the kind they prey on. Key 1001.
class EffectOpposed : public Effect {
public:
    using Effect::Effect;

    bool appliesTo(const Elemental* unit) const override;
    void onStart() override;

    // The unit becomes its prey's kind; false when refused.
    bool transform(Elemental* unit);
};
