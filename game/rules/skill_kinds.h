#pragma once

#include "engine/core/message.h"
#include "engine/input/input_subscription.h"
#include "game/rules/skill.h"

#include <cstdint>
#include <vector>

class MatchWorld;
struct LaneFilter;
struct TargetFilter;

// A skill that spawns a unit of its key on the caster's side.
//
// Game thread only.
class ElementalSkill : public Skill {
public:
    using Skill::Skill;

    // Ready (the global cooldown, then the charge and the own cooldown): the charge is spent, both
    // cooldowns start and, where this machine decides the match, the unit enters its home lane;
    // online the cast is announced. Not ready: GlobalCooldown or NotReady, nothing spent or made.
    CastResult castNow(GamePlayer& player) override;
    // As castNow without the announcement and on any machine (a guest replays what the host
    // decided); Forced skips the readiness tests. The targets are not used.
    CastResult castOn(GamePlayer& caster, GamePlayer* targetPlayer, BoardLane* targetLane, Elemental* targetUnit,
                      CastForce force) override;

private:
    void spawnUnit(GamePlayer& player);
};

// Where the apply of a target selection came from: the apply key, or a click of the pointer.
enum class ApplySource : bool { Key, Pointer };

// A skill that casts the effect of its key, at once (on nobody, or on the players its flags
// name) or on a unit or a lane the player selects. Every skill key without a creator of its own
// makes one.
//
// A target selection runs on ten listeners of the player's selection actions, made at the first
// selection through the match's action dispatcher and kept for the skill's life: idle while they
// are suspended, selecting while they are active. The selection state itself (current and
// remembered targets, key selection) is the player's, shared with its controls. A selection
// spends nothing until its apply; it ends with "SkillInteractionEnd" (sender this skill, one
// signed 32-bit value: -1 cancelled, 0 applied).
//
// Game thread only: the listeners run in the dispatcher's delivery at the start of a frame.
class EffectSkill : public Skill {
public:
    // cycleTarget's side filters: units of both sides, of side 1 only, of side 2 only.
    static constexpr int32_t kBothSides = 0;
    static constexpr int32_t kSide1Units = 1;
    static constexpr int32_t kSide2Units = -1;

    EffectSkill(MatchContext& context, int32_t category, int32_t index, Variant variant);

    // Clears the player's current targets, sends "SkillInteractionEnd" -1 and suspends the
    // listeners.
    void endInteraction(GamePlayer& player) override;
    // Without a target (kinds 0 and 1): ready, the charge is spent, both cooldowns start and, where
    // this machine decides the match, the effect is cast (kind 1 set up first on the players its
    // flags name, own side first); online the cast is announced. Not ready: GlobalCooldown or
    // NotReady, nothing spent or made.
    // On a unit or a lane (kinds 2 and 3): the selection starts (SelectionStarted) whether or not
    // the skill is ready, the apply tests that; a key selection steps onto the remembered target
    // or the next valid one. NotReady while this skill's selection already runs.
    // A key without an effect is refused (NoEffect) before anything else, with one log line.
    CastResult castNow(GamePlayer& player) override;
    // Readiness unless Forced, then the effect and the target (a unit that canTargetElemental
    // takes, a lane that canTargetZone takes) are tested before anything is spent: a refusal
    // (NoEffect, TargetRefused) spends and makes nothing. Then the charge is spent, both
    // cooldowns start and the effect is made and cast on the target; kinds 0 and 1 as castNow
    // casts them.
    CastResult castOn(GamePlayer& caster, GamePlayer* targetPlayer, BoardLane* targetLane, Elemental* targetUnit,
                      CastForce force) override;
    // Steps the player's current target (step -1, 0 or +1) through the valid ones: units in x
    // order (of the sides the filter names), or lanes in board order, wrapping round. Step 0
    // keeps a valid start and otherwise moves on to the next valid one. The chosen target is
    // remembered and key selection set. Nothing while the match is not playing or for kinds 0
    // and 1.
    virtual void cycleTarget(int32_t step, int32_t sideFilter, GamePlayer& player);
    // The apply of a selection: false, nothing done, while the skill is not ready, a click falls
    // on the interface or the match is not playing. Else the current target, when still valid,
    // or the default one under the pointer: none leaves the selection running (true). A target
    // is cast on (a guest's unit cast only announced, the host's echo spends it), and the
    // selection ends with "SkillInteractionEnd" 0 (true).
    bool applyTarget(GamePlayer& player, ApplySource source);

    // The nearest unit under the player's pointer that the skill takes; null for none and for a
    // skill of another kind.
    Elemental* findTargetElemental(GamePlayer& player);
    // The unit stands in a lane the skill's lane flags accept, and the effect takes it.
    bool canTargetElemental(Elemental* unit, const GamePlayer& player);
    // The lane under the player's pointer when the skill takes it; null otherwise.
    BoardLane* findTargetZone(GamePlayer& player);
    // A lane skill that takes the lane.
    bool canTargetZone(BoardLane* lane, const GamePlayer& player);
    // The listeners are active: a selection of this skill runs.
    bool isSelecting() const;

    tq::InputSubscriptionList listeners;
    tq::Message interactionEnd;
    // cycleTarget's scratch: the units it steps through, in x order.
    std::vector<Elemental*> cycleCandidates;

private:
    MatchWorld& world() const;
    TargetFilter targetFilter() const;
    LaneFilter laneFilter() const;
    CastResult refuseWithoutEffect();
    CastResult castAtOnce(GamePlayer& player);
    CastResult startSelection(GamePlayer& player);
    bool takesTarget(const GamePlayer& caster, BoardLane* lane, Elemental* unit);
    // Kind 1 set up on the players of its flags, then every untargeted effect cast.
    void castUntargeted(Effect& effect, GamePlayer& caster);
    void subscribeListeners(GamePlayer& player);
    void finishSelection(int32_t outcome);
    // The current target when still valid, else the default one.
    Elemental* chosenUnit(GamePlayer& player);
    BoardLane* chosenLane(GamePlayer& player);
    bool applyOnUnit(GamePlayer& player);
    bool applyOnLane(GamePlayer& player);
    void cycleUnits(int32_t step, int32_t sideFilter, GamePlayer& player);
    void cycleLanes(int32_t step, GamePlayer& player);
    // The index cycleUnits starts from.
    size_t startIndex(GamePlayer& player);

    bool noEffectLogged_ = false;
};
