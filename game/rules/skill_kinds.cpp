/*
 * Carries out casts: unit skills spawn a unit, effect skills spawn an effect and cast it. A press
 * that needs no choice of target tests readiness, starts the cooldowns, spawns where this machine
 * is authoritative and announces the cast through the player. A skill aimed at a unit or lane
 * starts a selection instead: its input listeners move the target held in the player, until a
 * click or key applies it or a cancel ends it. The listeners tell whether a selection runs, while
 * the player holds the current and the remembered target. castOn bypasses selection and takes its
 * targets from the caller.
 */
#include "game/rules/skill_kinds.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_pointer.h"
#include "game/rules/board.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The unit ids and lane index of a cast announced without a target.
constexpr int32_t kNoLane = -1;
constexpr uint32_t kNoUnit = ~0u;

// Every cast tests readiness in this order: the player's global cooldown, then the charge and the
// skill's own cooldown.
CastResult readiness(const Skill& skill, const GamePlayer& player) {
    // A skill whose load failed has no cooldown and must not get here. The player's global
    // cooldown may be null and then counts as not running. Since it is tested first, an uncharged
    // skill still reports GlobalCooldown while it runs.
    TQ_ASSERT(skill.cooldown);
    if (player.globalCooldown && player.globalCooldown->active)
        return CastResult::GlobalCooldown;
    if (skill.charge < 1 || skill.cooldown->active)
        return CastResult::NotReady;
    return CastResult::Cast;
}

// One step from index e over count entries, wrapped round once.
size_t wrapStep(size_t e, int32_t step, size_t count) {
    // Signed arithmetic lets index 0 step back to -1 without wrapping the unsigned type. With 5
    // entries, 0 stepped by -1 gives 4, and 4 stepped by 1 gives 0. One correction is enough only
    // while e is below count and the step is no longer than count.
    auto next = static_cast<int64_t>(e) + step;
    const auto n = static_cast<int64_t>(count);
    if (next < 0)
        next += n;
    if (next >= n)
        next -= n;
    return static_cast<size_t>(next);
}

// The wheel's latest displacement is the action's fourth value; a short event counts as none.
int32_t wheelStep(const tq::InputEvent& event) {
    constexpr uint64_t kDisplacement = 3;
    const float value = event.valueCount > kDisplacement && event.values ? event.values[kDisplacement] : 0.0f;
    // The sign alone counts: -0.5 gives -1, while 2.5 and 0 both give 1.
    return value < 0 ? -1 : 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Units

CastResult ElementalSkill::castNow(GamePlayer& player) {
    const CastResult ready = readiness(*this, player);
    if (ready != CastResult::Cast)
        return ready;
    // The cooldowns start and the cast is announced on either role, but the unit is made here only
    // with authority.
    startCooldowns(player);
    if (context_.role.authoritative)
        spawnUnit(player);
    player.postSkillUsed(key(), kNoLane, kNoUnit, kNoUnit);
    return CastResult::Cast;
}

CastResult ElementalSkill::castOn(GamePlayer& caster, GamePlayer* /*targetPlayer*/, BoardLane* /*targetLane*/,
                                  Elemental* /*targetUnit*/, CastForce force) {
    // Forced skips the readiness test but still spends the charge and starts the cooldowns. Unlike
    // castNow, this neither tests authority nor announces the cast, so the caller must decide
    // where it runs.
    if (force == CastForce::Normal) {
        const CastResult ready = readiness(*this, caster);
        if (ready != CastResult::Cast)
            return ready;
    }
    startCooldowns(caster);
    spawnUnit(caster);
    return CastResult::Cast;
}

void ElementalSkill::spawnUnit(GamePlayer& player) {
    context_.world.createElemental({.category = category(),
                                            .index = index(),
                                            .variant = upgraded() ? Variant::Upgraded : Variant::Basic,
                                            .skin = skin,
                                            .player = &player});
}

// ---------------------------------------------------------------------------------------------
// Effects: casts

EffectSkill::EffectSkill(MatchContext& context, int32_t category, int32_t index, Variant variant)
    : Skill(context, category, index, variant) {
    // One message object serves each end of a selection, with only its payload changing. The
    // sender field carries this skill's address, which tells one skill's message from another's.
    interactionEnd.id = tq::hashString("SkillInteractionEnd");
    interactionEnd.sender = reinterpret_cast<uint64_t>(this);
}

MatchWorld& EffectSkill::world() const { return context_.world; }

TargetFilter EffectSkill::targetFilter() const {
    return {.unitsFriendly = unitsFriendly, .unitsEnemy = unitsEnemy, .lanes = laneFilter()};
}

LaneFilter EffectSkill::laneFilter() const {
    return {.lanesFriendly = lanesFriendly,
            .lanesNeutral = lanesNeutral,
            .lanesEnemy = lanesEnemy,
            .middle = lanesMiddle,
            .noFriendlyBase = noOwnBase,
            .noEnemyBase = noEnemyBase};
}

// The prototype is made from the same registry entry as every cast's effect: without it the key
// has no effect, and a cast would spend the charge on nothing.
CastResult EffectSkill::refuseWithoutEffect() {
    // The flag keeps repeated presses of the same skill from filling the log.
    if (!noEffectLogged_)
        tq::logLine("Skill %s not cast: its key makes no effect", keyText().c_str());
    noEffectLogged_ = true;
    return CastResult::NoEffect;
}

CastResult EffectSkill::castNow(GamePlayer& player) {
    // Readiness is not tested before a selection, so one may begin while a cooldown runs;
    // applyTarget tests it when the target is applied.
    if (targetKind == EffectTargetKind::Elemental || targetKind == EffectTargetKind::Tile)
        return startSelection(player);
    return castAtOnce(player);
}

CastResult EffectSkill::castAtOnce(GamePlayer& player) {
    const CastResult ready = readiness(*this, player);
    if (ready != CastResult::Cast)
        return ready;
    if (!prototype)
        return refuseWithoutEffect();
    startCooldowns(player);
    if (context_.role.authoritative) {
        if (Effect* effect = world().spawnEffect(key(), upgraded() ? Variant::Upgraded : Variant::Basic)) {
            // The owner is set before castUntargeted, so that it is in place when setUp and cast
            // run.
            effect->owner = &player;
            castUntargeted(*effect, player);
        }
    }
    player.postSkillUsed(key(), kNoLane, kNoUnit, kNoUnit);
    return CastResult::Cast;
}

void EffectSkill::castUntargeted(Effect& effect, GamePlayer& caster) {
    if (targetKind == EffectTargetKind::Player) {
        // Both flags may be set; the one effect is then set up on both players before its single
        // cast. 3 - side gives the other side: 3 - 1 is 2 and 3 - 2 is 1.
        if (playersFriendly)
            effect.setUp(&caster, nullptr, nullptr);
        if (playersEnemy)
            effect.setUp(context_.player(3 - caster.side), nullptr, nullptr);
    }
    effect.cast(&caster, nullptr, nullptr, nullptr);
}

CastResult EffectSkill::castOn(GamePlayer& caster, GamePlayer* targetPlayer, BoardLane* targetLane,
                               Elemental* targetUnit, CastForce force) {
    // Readiness, effect and target are all tested before the cooldowns start, so a refused cast
    // keeps its charge. Forced drops the first of these tests alone: a forced cast on a wrong
    // target is still refused.
    if (force == CastForce::Normal) {
        const CastResult ready = readiness(*this, caster);
        if (ready != CastResult::Cast)
            return ready;
    }
    if (!prototype)
        return refuseWithoutEffect();
    if (!takesTarget(caster, targetLane, targetUnit))
        return CastResult::TargetRefused;
    startCooldowns(caster);
    Effect* effect = world().spawnEffect(key(), upgraded() ? Variant::Upgraded : Variant::Basic);
    // The charge is already spent at this point, so the result stays Cast even without an effect.
    if (!effect)
        return CastResult::Cast;
    effect->owner = &caster;
    if (targetKind == EffectTargetKind::Elemental || targetKind == EffectTargetKind::Tile)
        effect->cast(&caster, targetPlayer, targetLane, targetUnit);
    else
        castUntargeted(*effect, caster);
    return CastResult::Cast;
}

bool EffectSkill::takesTarget(const GamePlayer& caster, BoardLane* lane, Elemental* unit) {
    // Only unit and lane skills test the given target. For the other kinds it is ignored, and
    // castUntargeted picks the players from the skill's own flags.
    switch (targetKind) {
    case EffectTargetKind::Elemental:
        return canTargetElemental(unit, caster);
    case EffectTargetKind::Tile:
        return canTargetZone(lane, caster);
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------------------------
// Effects: target selection

CastResult EffectSkill::startSelection(GamePlayer& player) {
    if (!prototype)
        return refuseWithoutEffect();
    // The listeners are subscribed once, then only suspended and resumed. An empty list, or a
    // first listener without a dispatcher, calls for new subscriptions, and clearing first keeps
    // old entries from piling up. A press during a running selection leaves that selection as it
    // is.
    if (listeners.size() == 0 || !listeners[0].dispatcher()) {
        listeners.clear();
        subscribeListeners(player);
    } else if (isSelecting()) {
        return CastResult::NotReady;
    }
    listeners.resume();
    // Step 0 retests the starting target and moves on only if it is refused, so a player selecting
    // by keys has a target before pressing a cycle key.
    if (player.keySelection)
        cycleTarget(0, kBothSides, player);
    return CastResult::SelectionStarted;
}

bool EffectSkill::isSelecting() const {
    if (listeners.size() == 0 || !listeners[0].dispatcher())
        return false;
    // The first listener stands for the whole group, because resume and suspend are called on all
    // of them together.
    const tq::InputListener* first = listeners[0].dispatcher()->findListener(listeners[0].id());
    return first && first->active;
}

// One human against the computer or online plays with the first player's bindings.
void EffectSkill::subscribeListeners(GamePlayer& player) {
    tq::InputActionDispatcher* dispatcher = context_.actions;
    if (!dispatcher)
        return;
    const std::string suffix = player.side == 1 || player.opponentNotLocal ? "_Player1" : "_Player2";
    // The callbacks keep raw pointers to this skill and its caster, so both must outlive the
    // subscriptions.
    GamePlayer* caster = &player;
    const struct {
        const char* action;
        int32_t step;
        int32_t filter;
    } cycles[] = {{"NextSelection", 1, kBothSides},           {"PrevSelection", -1, kBothSides},
                  {"NextSelectionFilteredA", 1, kSide1Units}, {"PrevSelectionFilteredA", -1, kSide1Units},
                  {"NextSelectionFilteredB", 1, kSide2Units}, {"PrevSelectionFilteredB", -1, kSide2Units}};
    for (const auto& cycle : cycles) {
        listeners.subscribe(*dispatcher, cycle.action + suffix,
                            [this, caster, step = cycle.step, filter = cycle.filter](const tq::InputEvent&) {
                                cycleTarget(step, filter, *caster);
                                return true;
                            });
    }
    listeners.subscribe(*dispatcher, "SelectionWheelDisplacement" + suffix, [this, caster](const tq::InputEvent& event) {
        cycleTarget(wheelStep(event), kBothSides, *caster);
        return true;
    });
    listeners.subscribe(*dispatcher, "Click" + suffix,
                        [this, caster](const tq::InputEvent&) { return applyTarget(*caster, ApplySource::Pointer); });
    listeners.subscribe(*dispatcher, "SkillApply" + suffix,
                        [this, caster](const tq::InputEvent&) { return applyTarget(*caster, ApplySource::Key); });
    listeners.subscribe(*dispatcher, "SkillCancel" + suffix, [this, caster](const tq::InputEvent&) {
        endInteraction(*caster);
        return true;
    });
}

void EffectSkill::endInteraction(GamePlayer& player) {
    // Only the current target is dropped. The remembered unit, position and lane stay, and a later
    // key selection starts from them.
    player.targetUnit = 0;
    player.targetLane = nullptr;
    finishSelection(-1);
}

void EffectSkill::finishSelection(int32_t outcome) {
    // The outcome travels as the raw bytes of an int32_t: 0 after a cast, -1 from endInteraction.
    // The listeners are suspended rather than removed, so the next selection can resume them.
    std::memcpy(interactionEnd.payload, &outcome, sizeof outcome);
    interactionEnd.size = sizeof outcome;
    context_.bus.send(interactionEnd);
    listeners.suspend();
}

bool EffectSkill::applyTarget(GamePlayer& player, ApplySource source) {
    // A cooldown may be running by now, or may have run since the selection began, so readiness is
    // tested at the moment of applying.
    if (readiness(*this, player) != CastResult::Cast)
        return false;
    // While the pointer has a hover target, a click casts nothing; applying by key does not look
    // at the pointer.
    if (source == ApplySource::Pointer && player.pointer && player.pointer->hoverTarget)
        return false;
    if (!context_.isPlaying())
        return false;
    const bool cast = targetKind == EffectTargetKind::Elemental ? applyOnUnit(player) : applyOnLane(player);
    // Without a valid target nothing is cast and the selection stays open for another try, though
    // the handler still returns true.
    if (cast)
        finishSelection(0);
    return true;
}

// A guest spends nothing here: the host's echo of the announced cast spends it.
bool EffectSkill::applyOnUnit(GamePlayer& player) {
    Elemental* unit = chosenUnit(player);
    if (!unit)
        return false;
    player.postSkillUsed(key(), kNoLane, unit->netId, unit->peerNetId);
    if (!context_.role.authoritative)
        return true;
    startCooldowns(player);
    if (Effect* effect = world().spawnEffect(key(), upgraded() ? Variant::Upgraded : Variant::Basic))
        effect->cast(&player, nullptr, nullptr, unit);
    return true;
}

bool EffectSkill::applyOnLane(GamePlayer& player) {
    BoardLane* lane = chosenLane(player);
    if (!lane)
        return false;
    startCooldowns(player);
    // A lane is announced by its index on the board, with both unit ids set to kNoUnit.
    player.postSkillUsed(key(), static_cast<int32_t>(lane->index), kNoUnit, kNoUnit);
    if (!context_.role.authoritative)
        return true;
    if (Effect* effect = world().spawnEffect(key(), upgraded() ? Variant::Upgraded : Variant::Basic))
        effect->cast(&player, nullptr, lane, nullptr);
    return true;
}

// The current target may have died (the match also finds the dead by id), left its lane, turned
// immune, or its lane changed hands since it was chosen.
Elemental* EffectSkill::chosenUnit(GamePlayer& player) {
    // Id 0 means that no unit is chosen. Looking the unit up by id on each use avoids keeping a
    // pointer to one that may be gone. A choice that no longer holds is replaced by a fresh
    // search, not refused.
    if (player.targetUnit != 0) {
        Elemental* current = world().findElementalById(player.targetUnit);
        if (canTargetElemental(current, player))
            return current;
    }
    return findTargetElemental(player);
}

BoardLane* EffectSkill::chosenLane(GamePlayer& player) {
    // A lane already chosen wins over the one under the cursor for as long as it stays valid.
    if (canTargetZone(player.targetLane, player))
        return player.targetLane;
    return findTargetZone(player);
}

// ---------------------------------------------------------------------------------------------
// Effects: target tests

Elemental* EffectSkill::findTargetElemental(GamePlayer& player) {
    if (targetKind != EffectTargetKind::Elemental || !prototype)
        return nullptr;
    // The list is rebuilt on each search, since its raw pointers may not outlast the units.
    // collectTargets applies the skill's side and lane rules, then the prototype decides, and the
    // first unit it accepts in list order is taken.
    candidates.clear();
    world().collectTargets(player, targetFilter(), candidates);
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [this](const Elemental* unit) { return unit && prototype->appliesTo(unit); });
    return found == candidates.end() ? nullptr : *found;
}

bool EffectSkill::canTargetElemental(Elemental* unit, const GamePlayer& player) {
    if (!unit || !prototype)
        return false;
    // The lane rules are tested against the lane the unit is on now; a unit without a lane cannot
    // be targeted.
    BoardLane* lane = context_.board.laneOf(*unit);
    return lane && world().isValidLane(lane, player, laneFilter()) && prototype->appliesTo(unit);
}

BoardLane* EffectSkill::findTargetZone(GamePlayer& player) {
    if (targetKind != EffectTargetKind::Tile)
        return nullptr;
    // isValidLane returns a lane pointer, null for a refusal, so its result serves here as the
    // target and elsewhere as a yes or no.
    return world().isValidLane(world().laneUnderCursor(player.side), player, laneFilter());
}

bool EffectSkill::canTargetZone(BoardLane* lane, const GamePlayer& player) {
    return targetKind == EffectTargetKind::Tile && world().isValidLane(lane, player, laneFilter());
}

// ---------------------------------------------------------------------------------------------
// Effects: cycling

void EffectSkill::cycleTarget(int32_t step, int32_t sideFilter, GamePlayer& player) {
    // wrapStep corrects a single wrap, and the walks below must visit each entry before they
    // return to their start. A step of 2 over 4 entries would test only half of them.
    TQ_ASSERT(step >= -1 && step <= 1);
    if (!context_.isPlaying())
        return;
    if (targetKind == EffectTargetKind::Elemental)
        cycleUnits(step, sideFilter, player);
    else if (targetKind == EffectTargetKind::Tile)
        cycleLanes(step, player);
}

void EffectSkill::cycleUnits(int32_t step, int32_t sideFilter, GamePlayer& player) {
    // The unit and the lane exclude each other as targets, so cycling units drops the lane.
    player.targetLane = nullptr;
    cycleCandidates.clear();
    for (int side = 1; side <= 2; ++side) {
        // A positive filter leaves out side 2, a negative one side 1, and 0 keeps both. Units are
        // listed whether valid or not; the walk tests them.
        if ((side == 1 && sideFilter < 0) || (side == 2 && sideFilter > 0))
            continue;
        for (const std::unique_ptr<Elemental>& unit : context_.player(side)->units())
            cycleCandidates.push_back(unit.get());
    }
    if (cycleCandidates.empty()) {
        player.targetUnit = 0;
        return;
    }
    // Stable, so that equal positions keep side 1 before side 2 in list order on any library.
    std::stable_sort(cycleCandidates.begin(), cycleCandidates.end(), [](const Elemental* a, const Elemental* b) {
        return a->transform.position.x < b->transform.position.x;
    });
    const size_t d = startIndex(player);
    size_t e = d;
    Elemental* chosen = nullptr;
    // With units at x 2, 5 and 9, only the last one valid, step -1 from the middle tests index 0,
    // wraps to 2 and stops there. Step 0 tests the start itself and, if refused, turns into 1.
    // Coming back to the start ends the walk, with null if the start is refused too.
    for (;;) {
        e = wrapStep(e, step, cycleCandidates.size());
        const bool valid = canTargetElemental(cycleCandidates[e], player);
        if (step == 0 && !valid) {
            step = 1;
        } else if (valid || e == d) {
            chosen = valid ? cycleCandidates[e] : nullptr;
            break;
        }
    }
    if (chosen) {
        // The position is kept beside the id so that the next walk can go on nearby once this unit
        // is no longer a target. A walk that finds nothing leaves both as they were.
        player.rememberedX = chosen->transform.position.x;
        player.targetUnit = player.rememberedUnit = chosen->runningId;
    } else {
        player.targetUnit = 0;
    }
    player.keySelection = true;
}

// The reference unit's place, unless it is still spawning (its x is where it entered, not where
// it stands): then the candidate nearest the remembered position.
size_t EffectSkill::startIndex(GamePlayer& player) {
    Elemental* reference = nullptr;
    // The first walk by key starts from the unit a search would pick, later ones from the
    // remembered unit if it can still be targeted.
    if (!player.keySelection) {
        reference = findTargetElemental(player);
    } else if (player.rememberedUnit != 0) {
        Elemental* remembered = world().findElementalById(player.rememberedUnit);
        reference = canTargetElemental(remembered, player) ? remembered : nullptr;
    }
    if (reference && reference->state != ElementalState::Spawning) {
        const auto at = std::find(cycleCandidates.begin(), cycleCandidates.end(), reference);
        // The side filter may have kept the reference out of the list; the walk then starts from
        // the leftmost unit.
        return at == cycleCandidates.end() ? 0 : static_cast<size_t>(at - cycleCandidates.begin());
    }
    size_t nearest = 0;
    // With units at 2, 5 and 9 and a remembered x of 6, the distances 4, 1 and 3 give index 1. The
    // strict comparison keeps the lower index on a tie.
    for (size_t i = 1; i < cycleCandidates.size(); ++i) {
        if (std::abs(cycleCandidates[i]->transform.position.x - player.rememberedX) <
            std::abs(cycleCandidates[nearest]->transform.position.x - player.rememberedX))
            nearest = i;
    }
    return nearest;
}

void EffectSkill::cycleLanes(int32_t step, GamePlayer& player) {
    std::vector<BoardLane>& lanes = context_.board.lanes;
    if (lanes.empty()) {
        player.targetLane = nullptr;
        return;
    }
    player.targetUnit = 0;
    BoardLane* start = player.keySelection ? player.rememberedLane : findTargetZone(player);
    player.targetLane = start;
    // Without a remembered lane or a valid one under the cursor, the walk starts from lane 0 of
    // the player's side. A lane's index must equal its place in lanes, because it is used here to
    // address the list.
    const size_t d = start ? start->index : context_.board.laneBySide(player.side, 0)->index;
    size_t e = d;
    // This is the same walk as in cycleUnits: step 0 retests the start, then turns into 1 if it is
    // refused. With 5 lanes and a start of 4, step 1 tests lane 0 first.
    for (;;) {
        e = wrapStep(e, step, lanes.size());
        player.targetLane = canTargetZone(&lanes[e], player) ? &lanes[e] : nullptr;
        if (step == 0 && !player.targetLane)
            step = 1;
        else if (e == d || player.targetLane)
            break;
    }
    // A walk that finds nothing stores null here, so the next one by key starts from the side's
    // lane 0 again.
    player.rememberedLane = player.targetLane;
    player.keySelection = true;
}
