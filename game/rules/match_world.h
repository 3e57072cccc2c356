#pragma once

#include "engine/core/assert.h"
#include "engine/core/vector.h"
#include "game/rules/elemental_state.h"
#include "game/rules/kill_streak.h"
#include "game/rules/running_id_index.h"
#include "game/rules/skill_key.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tq {
class EntityInterface;
class WorldArea;
} // namespace tq

class BoardLane;
class Effect;
class Elemental;
class GamePlayer;
class MatchContext;
class VisualFX;

// Whether a new unit goes on the board at once or waits for the caller to place it.
enum class UnitPlacement : bool { Placed, Deferred };
// Whether a neutral collider is also shown.
enum class NeutralVisibility : bool { Hidden, Shown };

// A unit to make: its key and variant, its skin, its side and where it goes.
struct UnitOrder {
    int32_t category = 0;
    int32_t index = 0;
    Variant variant = Variant::Basic;
    int32_t skin = 0;
    GamePlayer* player = nullptr;
    UnitPlacement placement = UnitPlacement::Placed;
};

// Which lanes isValidLane accepts for a caster.
struct LaneFilter {
    bool lanesFriendly = false;
    bool lanesNeutral = false;
    bool lanesEnemy = false;
    bool middle = false;
    bool noFriendlyBase = false;
    bool noEnemyBase = false;
};

// Which units collectTargets takes: by owner, and by the lanes they stand in.
struct TargetFilter {
    bool unitsFriendly = false;
    bool unitsEnemy = false;
    LaneFilter lanes;
};

// Whether a unit's death counts as a kill.
enum class KillCredit : bool { Counted, None };

// A unit's death: who killed it (or none), why, and whether it counts as a kill.
struct DeathDesc {
    Elemental* killer = nullptr;
    DeathCause cause = DeathCause::WithoutKiller;
    KillCredit credit = KillCredit::Counted;
};

// The world groups of a match: what the visuals show in, each side's units, the neutral objects.
namespace match_groups {
constexpr const char* kEffects = "Effects";
constexpr const char* kUnitEffects = "ElementalEffects";
constexpr const char* kSides[2] = {"ElementalsPlayer1", "ElementalsPlayer2"};
constexpr const char* kNeutral = "NeutralColliders";
} // namespace match_groups

// Everything a match holds on its board, and every way in and out of it: the live units of each
// side, the dead units still showing their deaths, the units made for their maker to place, the
// effects, the short visuals, and the kill window their deaths feed. Units and effects enter and
// leave only through here, so the lists, the running-id index, the lanes and the world's groups
// always agree (validate checks it). The match's context holds one; rules objects reach it through
// their context. Game thread only, except what the match start does on its loader task while the
// game thread leaves the match alone.
class MatchWorld {
public:
    explicit MatchWorld(MatchContext& context);
    MatchWorld(const MatchWorld&) = delete;
    MatchWorld& operator=(const MatchWorld&) = delete;
    // The effects go first, then the units, then whatever they showed.
    ~MatchWorld();

    // A new unit with the next running id, its definition read; placed in its side's home lane
    // (it enters the board), or held by the world until placeElemental. Null for a key without a
    // unit or whose definition does not read.
    Elemental* createElemental(const UnitOrder& order);
    // The named form.
    Elemental* createElemental(int32_t category, int32_t index, bool upgraded, int32_t skin, GamePlayer* owner,
                               bool deferred);
    // Puts a held or live unit on the board in the lane holding its x: its player (the given one,
    // else its own) takes it, it joins its side's collision group and enters the board.
    void placeElemental(Elemental& unit, GamePlayer* player);
    // The one way a unit ends: out of hit points (a live unit takes the death's kill credit), it
    // dies (its effects hear of it first, and one that gives a hit point back keeps it alive) and,
    // dead, is registered. Whether it died.
    bool kill(Elemental& unit, const DeathDesc& death);
    // The dead unit leaves the live lists, the world and the lanes and joins the dead; counted
    // deaths feed the kill window. False when no lane held it (it joins the dead all the same).
    // Twice changes nothing.
    bool registerElementalDeath(Elemental& unit);
    // The live unit with the running id, else the dead one; null for none. Read from the index in
    // place, as passes over many ids each frame do; debug builds check each answer against a walk
    // over the lists.
    Elemental* findElementalById(uint64_t runningId) const {
        Elemental* found = runningIds_.find(runningId);
        TQ_ASSERT(found == findElementalByScan(runningId));
        return found;
    }
    // The walk the index stands in for: side 1's list, then side 2's, then the dead.
    Elemental* findElementalByScan(uint64_t runningId) const;
    // The live unit the other machine knows by the id (its peer network id), or whose own network
    // id it is: the side's units first, then the other side's; null for none, and for 0.
    Elemental* findElementalByNetKey(uint32_t peerNetId, int side) const;
    Elemental* findElementalByNetId(uint32_t netId, int side) const;

    // A new effect of the key, read (with its visual) and added; null for a key without an effect.
    Effect* spawnEffect(SkillKey key, Variant variant);
    // The world takes the effect and gives it the next serial; every listening effect, the new
    // one included, hears of it.
    Effect* addEffect(std::unique_ptr<Effect> effect);
    // Every listening effect hears of the cast.
    void notifyEffectCast(Effect& effect);
    // The effect of the serial while the world lists it; null once it is deleted.
    Effect* findEffect(uint64_t serial) const;
    // Deleted at the next clean-up.
    void addTransientFX(std::unique_ptr<VisualFX> fx);
    // A visual made for the match, which its resource manager holds until its removal hands it
    // over; forgotten once handed over or destroyed.
    void trackShown(VisualFX& fx);
    void forgetShown(VisualFX& fx);
    // Every visual still held for the match leaves the screen at once and is handed over: the
    // next match and the menus keep none, and none waits for a time of this match's clock.
    void withdrawShown();
    // The world's "Effects" group shows the entity (once).
    void addToEffectsGroup(tq::EntityInterface* entity);
    // The "NeutralColliders" group takes the entity; Shown: "Effects" too.
    void addNeutralCollider(tq::EntityInterface* entity, NeutralVisibility visibility);

    // Where the side's pointer points on the board (the board plane, z 0), through the match
    // camera; the origin without a pointer.
    tq::Vector2 cursorPoint(int side) const;
    // The units under the caster's cursor that the filter takes, appended nearest first;
    // skill-immune enemies left out.
    void collectTargets(GamePlayer& caster, const TargetFilter& filter, std::vector<Elemental*>& out);
    // The lane under the side's cursor; null outside the board or between lanes.
    BoardLane* laneUnderCursor(int side) const;
    // The lane when the filter allows the caster to target it; null otherwise (and for null).
    BoardLane* isValidLane(BoardLane* lane, const GamePlayer& caster, const LaneFilter& filter) const;

    // The parts of a frame: the dead whose death has played, the effects attached to nothing and
    // the transient visuals are deleted; every effect steps (those added meanwhile too); the
    // units of side 1, of side 2 and the dead tick (each list walked as it was).
    void cleanUp();
    void stepEffects();
    void tickUnits();
    // The match's reset: every effect ends (cancelled or ended) and goes; every live unit dies
    // without kill credit; whatever their deaths set off goes too; every dead and held unit is
    // deleted. The kill window and the depth stagger start again.
    void reset();
    // Every unit and effect deleted, for the unload.
    void clear();
    // Debug builds: the lists, the index, the lanes and the links between units, effects and
    // players agree (asserted); nothing in release builds.
    void validate() const;

    // Side 1's or side 2's live units, in arrival order.
    const std::vector<std::unique_ptr<Elemental>>& units(int side) const { return units_[sideIndex(side)]; }
    // Units that died and still show their death.
    const std::vector<std::unique_ptr<Elemental>>& deadUnits() const { return dead_; }
    // Units made for their maker to place later.
    const std::vector<std::unique_ptr<Elemental>>& heldUnits() const { return held_; }
    // Every effect, in the order added.
    const std::vector<std::unique_ptr<Effect>>& effects() const { return effects_; }
    const std::vector<std::unique_ptr<VisualFX>>& transientFX() const { return transient_; }

    // The area the match's entities join; null without a world manager.
    tq::WorldArea* area() const;

    // Counted deaths and their prompts.
    KillStreak kills;

private:
    static size_t sideIndex(int side) { return side == 2 ? 1 : 0; }
    // The unit joined the side's live list (its index entry first, so that whoever hears of the new
    // unit finds it), and its player took it.
    void addToSide(GamePlayer& side, std::unique_ptr<Elemental> unit);
    std::unique_ptr<Elemental> releaseLive(const Elemental& unit);
    void addToSideGroup(Elemental& unit, const GamePlayer& side);
    void staggerDepth(Elemental& unit);
    void tickList(const std::vector<std::unique_ptr<Elemental>>& list);
    // The dead units taken out of the list and the index, deleted once the list is whole again.
    void deleteDead(std::vector<std::unique_ptr<Elemental>> finished);
    void endEffectsForReset();
    void killUnitsForReset();
    // collectTargets' step for the unit's lane; -1 when its lane is not taken.
    int targetStep(const Elemental& unit, const GamePlayer& caster, const LaneFilter& filter) const;

    MatchContext& context_;
    std::array<std::vector<std::unique_ptr<Elemental>>, 2> units_;
    std::vector<std::unique_ptr<Elemental>> dead_;
    std::vector<std::unique_ptr<Elemental>> held_;
    std::vector<std::unique_ptr<Effect>> effects_;
    std::vector<std::unique_ptr<VisualFX>> transient_;
    std::vector<VisualFX*> shown_;
    // Which live or dead unit answers for each running id.
    RunningIdIndex runningIds_;
    // Added to the depth of each new unit, cycling 0.01 to 0.10.
    float depthStagger_ = 0.01f;
    // The units a tick pass walks; collectTargets' units under the cursor, each with its step.
    std::vector<Elemental*> tickScratch_;
    std::vector<std::pair<int, Elemental*>> targetScratch_;
};
