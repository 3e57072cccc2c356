/*
 * Owns a match's units and effects and moves them through their lives. A unit starts in a side's
 * list, or in held_ until it is placed; death moves it to dead_, and cleanUp deletes it once it
 * has finished. Effects stay in effects_, which is walked by index because callbacks can lengthen
 * it, and finished ones are dropped by cleanUp too. Lanes, players, units and effects refer to
 * each other by plain pointers, so the order in which lists let go matters, above all in reset and
 * clear. The validate method checks those links in debug builds.
 */
#include "game/rules/match_world.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/scene/world_manager.h"
#include "game/rules/board.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/visual_fx.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace {

constexpr float kStaggerStep = 0.01f;
constexpr float kStaggerLast = 0.1f;
// Whole steps are counted past 0.1 by adding 0.01 ten times: the tenth sum lands just above 0.1 in
// single precision, so the offsets cycle 0.01 ... 0.10.
constexpr float kStaggerWrap = kStaggerLast + kStaggerStep / 2;

// Finds the item by address and hands its ownership to the caller, keeping the order of the rest.
// Null means the list does not hold it, which lets callers try one list after another.
template <class T>
std::unique_ptr<T> releaseFrom(std::vector<std::unique_ptr<T>>& list, const T* item) {
    const auto at = std::find_if(list.begin(), list.end(), [item](const std::unique_ptr<T>& held) { return held.get() == item; });
    if (at == list.end())
        return nullptr;
    std::unique_ptr<T> released = std::move(*at);
    list.erase(at);
    return released;
}

template <class T>
bool holds(const std::vector<std::unique_ptr<T>>& list, const T* item) {
    return std::any_of(list.begin(), list.end(), [item](const std::unique_ptr<T>& held) { return held.get() == item; });
}

// A unit with hit points left, or one whose previous state was AttackingTower, is no kill. A unit
// marked noKillCredit still counts in one case: exactly -10 hit points, a category above 1 and not
// special. So a unit of 5 hit points killed with KillCredit::None ends at 0 and does not count.
bool countsAsKill(const Elemental& unit) {
    if (unit.hitPoints > 0 || unit.previousState == ElementalState::AttackingTower)
        return false;
    return !unit.noKillCredit || (unit.hitPoints == -10 && unit.category > 1 && !unit.special);
}

} // namespace

MatchWorld::MatchWorld(MatchContext& context) : kills(context), context_(context) {}

// Uses clear, not reset: at destruction no effect is expired and no unit is put through its death.
MatchWorld::~MatchWorld() { clear(); }

// Null without a world manager; the callers below then skip their collision and visibility work.
tq::WorldArea* MatchWorld::area() const { return context_.worldManager ? &context_.worldManager->area : nullptr; }

// ---------------------------------------------------------------------------------------------
// Units

Elemental* MatchWorld::createElemental(int32_t category, int32_t index, bool upgraded, int32_t skin, GamePlayer* owner,
                                       bool deferred) {
    return createElemental({.category = category,
                            .index = index,
                            .variant = upgraded ? Variant::Upgraded : Variant::Basic,
                            .skin = skin,
                            .player = owner,
                            .placement = deferred ? UnitPlacement::Deferred : UnitPlacement::Placed});
}

// Null when the factory makes nothing or the definition does not load. Ids are taken only after
// both succeeded, so a failed order uses none up.
Elemental* MatchWorld::createElemental(const UnitOrder& order) {
    TQ_ASSERT(order.player);
    std::unique_ptr<Elemental> made = createElementalUnit(context_, order.category, order.index, order.variant);
    if (!made || made->loadDefinition() != tq::ResourceState::Loaded)
        return nullptr;
    Elemental& unit = *made;
    unit.runningId = context_.ids.takeRunningId();
    unit.netId = context_.ids.takeNetId();
    unit.skin = order.skin;
    unit.look().setSkin(order.skin);
    if (order.placement == UnitPlacement::Deferred) {
        // The owner is set by hand because a held unit has not gone through addToSide;
        // placeElemental falls back on it when called without a player.
        unit.owner = order.player;
        held_.push_back(std::move(made));
    } else {
        addToSide(*order.player, std::move(made));
        unit.enterBoard();
        context_.board.placeElemental(unit, order.player->side == 1 ? -1 : 1);
        addToSideGroup(unit, *order.player);
    }
    // Comes after placement, so the offset is added to the depth the unit has by then.
    staggerDepth(unit);
    return &unit;
}

// Uses the current offset, then advances it. After a reset the first unit gets 0.01 and the tenth
// 0.10; the next sum, about 0.11, passes the 0.105 limit, so the eleventh starts at 0.01 again.
void MatchWorld::staggerDepth(Elemental& unit) {
    tq::Vector3 at = unit.transform.position;
    at.z += depthStagger_;
    unit.moveTo(at);
    depthStagger_ += kStaggerStep;
    if (depthStagger_ > kStaggerWrap)
        depthStagger_ = kStaggerStep;
}

// Puts a unit on the board, for the given player or, when null, for its owner. A held unit first
// moves to the side's list; one already there is only placed again.
void MatchWorld::placeElemental(Elemental& unit, GamePlayer* player) {
    GamePlayer& side = player ? *player : *unit.owner;
    if (std::unique_ptr<Elemental> held = releaseFrom(held_, &unit))
        addToSide(side, std::move(held));
    // The unit must by now be in this side's list: passing a player other than the one whose list
    // holds a live unit fails here.
    TQ_ASSERT(holds(units(side.side), &unit));
    context_.board.placeElemental(unit, 0);
    addToSideGroup(unit, side);
    unit.enterBoard();
    // The frame's contacts are found before the integrator moves the colliders: the new unit's
    // collider starts where the unit stands, not where it was made (a flag in the middle would
    // otherwise be taken by every unit entering the board).
    unit.updateColliders();
}

// The reference is taken before the pointer moves away and stays good, since only ownership
// changes hands. Joining the index here means held units, which skip this step, cannot be found by
// running id.
void MatchWorld::addToSide(GamePlayer& side, std::unique_ptr<Elemental> unit) {
    Elemental& added = *unit;
    runningIds_.join(added, side.side == 1 ? RunningIdIndex::List::Side1 : RunningIdIndex::List::Side2);
    units_[sideIndex(side.side)].push_back(std::move(unit));
    side.addElemental(added);
}

// Searches the two sides' lists only; null for a unit that is held, dead or unknown.
std::unique_ptr<Elemental> MatchWorld::releaseLive(const Elemental& unit) {
    for (std::vector<std::unique_ptr<Elemental>>& list : units_) {
        if (std::unique_ptr<Elemental> released = releaseFrom(list, &unit))
            return released;
    }
    return nullptr;
}

void MatchWorld::addToSideGroup(Elemental& unit, const GamePlayer& side) {
    tq::WorldArea* world = area();
    tq::WorldArea::CollisionGroup* group = world ? world->findCollisionGroup(match_groups::kSides[sideIndex(side.side)]) : nullptr;
    if (group)
        world->insertCollisionable(group, &unit);
}

// Returns false when the unit refuses to die, and then nothing is registered.
bool MatchWorld::kill(Elemental& unit, const DeathDesc& death) {
    // A unit already at or below zero keeps its hit points and its credit mark, because
    // countsAsKill reads both: a value of -10 must not be overwritten with 0.
    if (unit.hitPoints > 0) {
        unit.hitPoints = 0;
        unit.noKillCredit = death.credit == KillCredit::None;
    }
    if (!unit.die(death.killer, death.cause))
        return false;
    registerElementalDeath(unit);
    return true;
}

bool MatchWorld::registerElementalDeath(Elemental& unit) {
    context_.owner.claim();
    // A second report of the same death stops here, so the kill is not counted twice.
    if (holds(dead_, &unit))
        return true;
    context_.match().forgetUnit(unit);
    // Must run before the board removes the unit below, while its lane can still be looked up.
    if (countsAsKill(unit))
        kills.count(unit, context_.board.laneOf(unit));
    // The unit joins the dead before the lanes let go of it, so that whatever their effects look
    // up finds it in one list.
    std::unique_ptr<Elemental> owned = releaseLive(unit);
    // A unit can die before it was ever placed; it is then still in held_.
    if (!owned)
        owned = releaseFrom(held_, &unit);
    if (owned) {
        runningIds_.join(unit, RunningIdIndex::List::Dead);
        dead_.push_back(std::move(owned));
    }
    if (tq::WorldArea* world = area())
        world->removeCollisionable(&unit);
    return context_.board.removeElemental(unit);
}

// Looks through side 1, side 2 and then the dead, one unit at a time. Held units are not searched.
// The validate method uses it to check the index.
Elemental* MatchWorld::findElementalByScan(uint64_t runningId) const {
    const auto first = [runningId](const std::vector<std::unique_ptr<Elemental>>& list) -> Elemental* {
        for (const std::unique_ptr<Elemental>& unit : list) {
            if (unit->runningId == runningId)
                return unit.get();
        }
        return nullptr;
    };
    for (const std::vector<std::unique_ptr<Elemental>>& list : units_) {
        if (Elemental* found = first(list))
            return found;
    }
    return first(dead_);
}

// Searches the given side first and then the other; any value but 2 starts with side 1. Zero
// matches nothing, and dead or held units are not found.
Elemental* MatchWorld::findElementalByNetKey(uint32_t peerNetId, int side) const {
    if (peerNetId == 0)
        return nullptr;
    for (int each : {side == 2 ? 2 : 1, side == 2 ? 1 : 2}) {
        for (const std::unique_ptr<Elemental>& unit : units(each)) {
            if (unit->peerNetId == peerNetId)
                return unit.get();
        }
    }
    return nullptr;
}

// Same search order and limits as findElementalByNetKey, but by the unit's netId instead of its
// peerNetId.
Elemental* MatchWorld::findElementalByNetId(uint32_t netId, int side) const {
    if (netId == 0)
        return nullptr;
    for (int each : {side == 2 ? 2 : 1, side == 2 ? 1 : 2}) {
        for (const std::unique_ptr<Elemental>& unit : units(each)) {
            if (unit->netId == netId)
                return unit.get();
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Effects and visuals

Effect* MatchWorld::spawnEffect(SkillKey key, Variant variant) {
    std::unique_ptr<Effect> made = createEffect(context_, key, variant);
    if (!made)
        return nullptr;
    // Loading comes before addEffect, so listeners hear of an effect that has been through its
    // load.
    made->loadForSkill(context_.resources, EffectVisual::Keep);
    return addEffect(std::move(made));
}

// Listeners may add effects while they hear: the list is walked by index, its length read again
// at every step.
Effect* MatchWorld::addEffect(std::unique_ptr<Effect> effect) {
    Effect* added = effect.get();
    // The serial is set before any listener hears, so findEffect can already look the effect up.
    // The new effect is in the list by then and, if it listens, hears of itself too.
    added->serial = context_.ids.takeEffectSerial();
    effects_.push_back(std::move(effect));
    for (size_t i = 0; i < effects_.size(); ++i) {
        if (effects_[i]->listener)
            effects_[i]->onEffectAdded(added);
    }
    return added;
}

// Walked by index like addEffect, since a listener may lengthen the list while it hears.
void MatchWorld::notifyEffectCast(Effect& effect) {
    for (size_t i = 0; i < effects_.size(); ++i) {
        if (effects_[i]->listener)
            effects_[i]->onEffectCast(&effect);
    }
}

Effect* MatchWorld::findEffect(uint64_t serial) const {
    for (const std::unique_ptr<Effect>& effect : effects_) {
        if (effect->serial == serial)
            return effect.get();
    }
    return nullptr;
}

// Takes ownership; the visual lives until the next cleanUp or clear.
void MatchWorld::addTransientFX(std::unique_ptr<VisualFX> fx) { transient_.push_back(std::move(fx)); }

// The list does not own the visual: forgetShown has to run before a tracked visual is deleted, or
// withdrawShown would follow a dangling pointer.
void MatchWorld::trackShown(VisualFX& fx) {
    fx.tracked_ = true;
    shown_.push_back(&fx);
}

void MatchWorld::forgetShown(VisualFX& fx) {
    fx.tracked_ = false;
    std::erase(shown_, &fx);
}

void MatchWorld::withdrawShown() {
    // The list is swapped out first, so a visual that calls forgetShown while it withdraws does
    // not disturb this loop.
    for (VisualFX* fx : std::exchange(shown_, {})) {
        fx->tracked_ = false;
        fx->withdraw();
        if (!fx->isManaged())
            continue;
        // The manager lets go before transient_ takes ownership, so the visual never has two
        // owners. Unmanaged visuals stay with whoever holds them.
        fx->manager()->release(fx);
        transient_.emplace_back(fx);
    }
}

// Does nothing for a null entity, without the world or group, or when the group already contains
// the entity.
void MatchWorld::addToEffectsGroup(tq::EntityInterface* entity) {
    tq::WorldArea* world = area();
    tq::WorldArea::VisibilityGroup* group = world ? world->findVisibilityGroup(match_groups::kEffects) : nullptr;
    if (entity && group && !group->contains(entity))
        world->insertVisible(group, entity);
}

// Without the neutral collision group nothing is added, not even to the effects group for a Shown
// entity.
void MatchWorld::addNeutralCollider(tq::EntityInterface* entity, NeutralVisibility visibility) {
    tq::WorldArea* world = area();
    tq::WorldArea::CollisionGroup* group = world ? world->findCollisionGroup(match_groups::kNeutral) : nullptr;
    if (!entity || !group)
        return;
    world->insertCollisionable(group, entity);
    if (visibility == NeutralVisibility::Shown)
        addToEffectsGroup(entity);
}

// ---------------------------------------------------------------------------------------------
// Frames and resets

void MatchWorld::cleanUp() {
    // Unfinished units keep their order at the front. The finished ones move to a list of their
    // own, so dead_ no longer holds them while they are deleted.
    const auto finished = std::stable_partition(dead_.begin(), dead_.end(),
                                                [](const std::unique_ptr<Elemental>& unit) { return !unit->isFinished(); });
    std::vector<std::unique_ptr<Elemental>> done(std::make_move_iterator(finished), std::make_move_iterator(dead_.end()));
    dead_.erase(finished, dead_.end());
    deleteDead(std::move(done));
    // Runs after the finished units are gone, because deleting a unit tells the effects it carried
    // and those must still exist.
    std::erase_if(effects_, [](const std::unique_ptr<Effect>& effect) { return effect->isFinished(); });
    transient_.clear();
}

// Effects added while stepping are stepped in the same frame.
void MatchWorld::stepEffects() {
    // An update may append to effects_ and reallocate it, which would break an iterator but not an
    // index.
    for (size_t i = 0; i < effects_.size(); ++i)
        effects_[i]->update();
}

void MatchWorld::tickUnits() {
    for (const std::vector<std::unique_ptr<Elemental>>& list : units_)
        tickList(list);
    // The dead come last, so a unit that dies during the two live passes is in this list when it
    // is copied.
    tickList(dead_);
}

// A unit may leave the list while it ticks: the list is walked as it was.
void MatchWorld::tickList(const std::vector<std::unique_ptr<Elemental>>& list) {
    // The copied pointers stay good because death moves a unit to dead_ without deleting it. The
    // scratch list is shared, so tickList must not be called from inside a tick.
    tickScratch_.clear();
    for (const std::unique_ptr<Elemental>& unit : list)
        tickScratch_.push_back(unit.get());
    for (Elemental* unit : tickScratch_)
        unit->tick();
}

// Deleting a unit tells the effects it carried; by then the lists and the index no longer hold it.
void MatchWorld::deleteDead(std::vector<std::unique_ptr<Elemental>> finished) {
    // The list is taken by value: its units are destroyed only once this loop has removed them all
    // from the board and the index.
    for (const std::unique_ptr<Elemental>& unit : finished) {
        context_.board.removeElemental(*unit);
        runningIds_.leave(*unit);
    }
}

// Effects end first, while their units still exist; then the units die. The cleanUp call drops
// what has finished, and the next line deletes the dead that were still playing out. Managed
// visuals withdrawn at the end wait in transient_ for the next cleanUp or clear.
void MatchWorld::reset() {
    kills.reset();
    depthStagger_ = kStaggerStep;
    endEffectsForReset();
    killUnitsForReset();
    cleanUp();
    deleteDead(std::exchange(dead_, {}));
    held_.clear();
    withdrawShown();
}

// Ended effects are deleted here, after their ends ran and nothing points to them any more. An
// effect that has ended already (detached, its visual still playing) does not end twice.
void MatchWorld::endEffectsForReset() {
    // With effects_ emptied first, anything an ending effect adds lands in a fresh list, which
    // killUnitsForReset clears later. Until then findEffect does not find the effects being ended.
    std::vector<std::unique_ptr<Effect>> ending = std::move(effects_);
    effects_.clear();
    for (const std::unique_ptr<Effect>& effect : ending) {
        if (effect->isAttached())
            effect->expire();
        // Players keep plain pointers to effects, so both sides drop theirs before the list is
        // destroyed.
        for (GamePlayer& side : context_.players)
            side.removeEffect(effect.get(), EffectDetach::TellEffect);
    }
}

void MatchWorld::killUnitsForReset() {
    for (std::vector<std::unique_ptr<Elemental>>& list : units_) {
        // Each kill takes a unit out of the list being read, so the loop runs over a copy of the
        // pointers.
        std::vector<Elemental*> live;
        for (const std::unique_ptr<Elemental>& unit : list)
            live.push_back(unit.get());
        // No credit is given, so a unit with hit points left adds nothing to the tally that reset
        // has just cleared.
        for (Elemental* unit : live)
            kill(*unit, {.credit = KillCredit::None});
    }
    // What the dying units set off goes with the match they belonged to.
    for (const std::unique_ptr<Effect>& effect : effects_)
        effect->detachAll();
    effects_.clear();
}

// Drops everything without expiring effects or killing units. Live units leave the index before
// they are deleted, and withdrawShown comes before the last line because it can add to transient_.
void MatchWorld::clear() {
    effects_.clear();
    for (std::vector<std::unique_ptr<Elemental>>& list : units_) {
        for (const std::unique_ptr<Elemental>& unit : list)
            runningIds_.leave(*unit);
        list.clear();
    }
    deleteDead(std::exchange(dead_, {}));
    held_.clear();
    withdrawShown();
    transient_.clear();
}

// Each check is one assertion: a broken link names the line that found it.
void MatchWorld::validate() const {
#ifndef NDEBUG
    const auto lists = [](const auto& list, const auto* item) { return std::find(list.begin(), list.end(), item) != list.end(); };
    std::unordered_set<const Elemental*> live;
    std::unordered_set<uint64_t> liveIds;
    // Links must hold both ways: an effect on a unit lists that unit and is still owned by
    // effects_. The running id index must also give the same unit as the plain scan.
    const auto checkEffectsOf = [&](const Elemental& unit) {
        for (const Effect* effect : unit.effects()) {
            TQ_ASSERT(lists(effect->units(), &unit));
            TQ_ASSERT(findEffect(effect->serial) == effect);
        }
        TQ_ASSERT(findElementalByScan(unit.runningId) == runningIds_.find(unit.runningId));
    };
    for (int side = 1; side <= 2; ++side) {
        for (const std::unique_ptr<Elemental>& unit : units(side)) {
            TQ_ASSERT(unit->owner == context_.player(side));
            // The insert reports false for an id already in the set, so two live units sharing one
            // fail here.
            TQ_ASSERT(liveIds.insert(unit->runningId).second);
            live.insert(unit.get());
            checkEffectsOf(*unit);
        }
    }
    for (const std::unique_ptr<Elemental>& unit : dead_)
        checkEffectsOf(*unit);
    // Lanes may hold live units only, and a unit stands in at most one lane; a second insert of
    // the same unit fails.
    std::unordered_set<const Elemental*> laned;
    for (const BoardLane& lane : context_.board.lanes) {
        for (const Elemental* unit : lane.units) {
            TQ_ASSERT(live.contains(unit));
            TQ_ASSERT(laned.insert(unit).second);
        }
        // An empty slot is fine; a filled one must point back at this lane and be an effect still
        // in the list.
        for (const Effect* slot : {lane.laneBuff, lane.laneEnchant})
            TQ_ASSERT(!slot || (slot->lane == &lane && findEffect(slot->serial) == slot));
    }
    std::unordered_set<uint64_t> serials;
    for (const std::unique_ptr<Effect>& effect : effects_) {
        TQ_ASSERT(serials.insert(effect->serial).second);
        for (const Elemental* unit : effect->units())
            TQ_ASSERT(lists(unit->effects(), effect.get()));
    }
    // The same two-way check for the effects that players carry.
    for (const GamePlayer& player : context_.players) {
        for (const Effect* effect : player.effects()) {
            TQ_ASSERT(lists(effect->players(), &player));
            TQ_ASSERT(findEffect(effect->serial) == effect);
        }
    }
#endif
}
