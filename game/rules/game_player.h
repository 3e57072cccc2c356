#pragma once

#include "engine/core/subscription.h"
#include "engine/input/input_subscription.h"
#include "engine/scene/linear_space.h"
#include "game/rules/attachment_fx.h"
#include "game/rules/effect.h"
#include "game/rules/skill.h"
#include "game/rules/skill_bar_view.h"
#include "game/rules/skill_key.h"
#include "game/rules/stat_block.h"
#include "game/rules/target_marker_view.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq {
struct Message;
class UIComponent;
class UIPointer;
} // namespace tq

class BoardLane;
class Cooldown;
class Elemental;
class MatchContext;
class Tower;

// How a tick shares an element's income among the skills that cost it: evenly, or "smart", where
// what a full skill cannot take flows to the unfilled ones of the same element.
enum class ShareRule : bool { Even, Smart };
// Whether a tick's amounts are rates per second (scaled by the match clock's frame step) or a
// one-time grant.
enum class IncomeScale : bool { Once, PerFrame };

// One amount per element, in the order air, water, fire, earth.
using ElementAmounts = std::array<float, 4>;

// Which skills a selection step stops at: any, the ready ones, or those not ready.
enum class SelectionFilter : uint8_t { Any, Ready, NotReady };

// Whose effects removeEffectsOfKind takes: the player's own, or the other side's.
enum class EffectOwner : bool { Self, Others };

// One side of a match: its skills in bar order, its units and tower, its flags, the effects attached
// to it, the modifier of its skills' cooldowns and its global cooldown. It is the entry through which
// the computer and the replay of a peer's casts cast for the side. A match's context holds two, built
// once with sides 1 and 2 and reused for every match.
//
// Game thread, except the match start's set-up (prepareForMatch, setSkill) on the match loader
// task while the game thread leaves the match alone.
class GamePlayer {
public:
    GamePlayer(MatchContext& context, int side);
    GamePlayer(const GamePlayer&) = delete;
    GamePlayer& operator=(const GamePlayer&) = delete;
    ~GamePlayer();

    // Takes the side's global cooldown from the match's shared cooldowns ("GCDPlayer" + side
    // twice), before its skills load, and clears the per-match counts and the targets.
    void prepareForMatch();
    // Once the skills are set: asks the presentation for the side's skill bar over them.
    void setupSkillBar();

    // The controls (game thread, at every begin of play): takes the side's UI pointer (slot 0
    // for side 1, 1 for side 2), starts key selection when a pad drives it, lets a side nobody
    // plays here drop its pointer's hover, press and focus, and binds the controls.
    void beginControls();
    // Subscribes the side's named actions, when a person plays it at this machine: "Skill0" to
    // "Skill11", the six selection steps, "SkillApply" (priority 100, ahead of a running
    // selection's own) with the suffix "_Player1" for the lone human of the match, else
    // "_Player" + side, and "Cursor" + (0 or side - 1) + "_Move"; and "SkillBar_SkillClicked".
    void bindControls();
    // A press of a bar slot: ends a running selection, casts, or starts the skill's selection;
    // a refused press is remembered for retryWindow when the skill is nearly ready. False only
    // for an empty slot; true, doing nothing, while the match is not playing or past the bar.
    bool useSkill(int slot);
    // Ends a running target selection as a cancel does (the face idle again); afterwards no slot
    // is selecting, whether or not one was.
    void endSelection();
    // Steps the bar's key selection by step (wrapping once round the bar) to the next slot the
    // filter takes, stopping where it started; turns key selection on. Nothing while a target
    // selection runs. Empty slots are never ready.
    void moveSelection(int step, SelectionFilter filter);
    // No global cooldown, a charge of at least 1, no own cooldown; false for an empty or missing
    // slot.
    bool isReady(int slot) const;
    // Once a frame: a remembered press fires when its skill is ready, until its deadline; so does
    // a held cast of the peer's.
    void update();
    // Side 1's hint for target selection: shown (0), faded out (1), done for good (2).
    void stepTargetHint(int step);
    // The suffix of the side's action names.
    std::string actionSuffix() const;
    // Once a frame from the match view before it draws: while a skill's target selection runs,
    // the marker sits on the unit or lane the skill would take (the kept target, else the one
    // under the pointer), lit when the skill can be cast now, and the pointer's face tells
    // "cast"/"castwait", or "castno"/"castnowait" without a target; otherwise the face is
    // "idle" unless the pointer is over the interface. A kept unit that died is dropped.
    void updateTargetMarker();
    // The side's marker: made with the side's first match, kept from match to match.
    TargetMarkerView& targetMarker() const { return *targetMarker_; }
    // Grows the bar to slot + 1 entries (new ones empty), makes the skill of the key and loads it
    // for this side into the slot. A skill whose load fails is dropped, leaving the slot empty;
    // callers treat an empty slot as no skill.
    void setSkill(int32_t category, int32_t index, Variant variant, int32_t skin, int slot);
    // At every match reset: each skill's selection ended, cooldown stopped, previous charge := charge
    // and charge 0; then the global cooldown stopped.
    void resetSkills();
    // Deletes the match's skills, tower visuals, tower and skill bar; clears the targets.
    void clearMatch();
    // From now on the side replays the casts relayed to it as "Player_SkillExecute" {side, key, a,
    // b}: on the deciding machine only a remote side's, tested as any cast; elsewhere forced. A
    // target with bit 31 of a set is the unit of peer id a (else of own id b, both without bit
    // 31), otherwise the lane of index b; refusals are logged.
    void subscribeSkillExecute();

    // Casts the skill of the bar slot on the targets. Only a Cast reaches the effects listed on the
    // side (each once, those a hook adds not); the slot's button plays its press and shows the
    // charge, and its not-ready look after a cast that left the skill unready. A Cast decided here
    // is announced online with its target (postSkillUsed), as the bar's casts are; a relayed one
    // was announced by the machine that decided it.
    CastResult castSkill(int slot, GamePlayer* targetPlayer, BoardLane* targetLane, Elemental* targetUnit,
                         CastForce force, CastOrigin origin = CastOrigin::Here);
    // Online only: sends "ClientSkillUsed" {key (bit 31 for side 2), then the lane index twice, or
    // without a lane (index below 0) both unit ids with bit 31 set}.
    void postSkillUsed(SkillKey key, int32_t laneIndex, uint32_t unitA, uint32_t unitB);

    // The effects attached to the side (the world owns them), each listing the side in turn.
    const std::vector<Effect*>& effects() const { return effects_; }
    // Takes the effect out, keeping the order of the rest: the effect is told when asked, the icon
    // leaves the bars and the tower visual exits.
    void removeEffect(Effect* effect, EffectDetach detach);
    // One frame of the tower's visuals; those that finished go.
    void updateTowerFX();
    // removeEffect, telling the effect, for every effect of the key owned by this player (Self) or
    // by another (Others).
    void removeEffectsOfKind(SkillKey key, EffectOwner owner);
    // The listed effects of the key still running (attached, not due), other than `except`.
    int countLiveEffects(SkillKey key, const Effect* except) const;
    // The side's skill bar on the HUD, made by the presentation for the match; between matches
    // one that shows nothing.
    SkillBarView& skillBar() const { return *skillBar_; }
    // The skill bar's icon bars; null for none.
    BuffBarView* buffBar() const { return skillBar_->buffBar(); }
    BuffBarView* debuffBar() const { return skillBar_->debuffBar(); }
    // A unit of the other side struck this side's tower: the listed effects hear of it.
    void notifyTowerHit(Elemental* unit);

    // Takes a unit the match's world just listed as this side's: the unit's owner, heard of by the
    // listed effects, counted for the match and, on a side that counts for achievements, in the
    // current profile.
    void addElemental(Elemental& unit);
    // The side's live units, in arrival order (the match's world keeps them).
    const std::vector<std::unique_ptr<Elemental>>& units() const;
    // The side's tower: towerGroup holds exactly it, the world's "Effects" group no longer; side
    // 2's turns half a turn about the vertical. The presentation gives it its display.
    void setTower(std::unique_ptr<Tower> made);

    // The income rates (each setter recomputes the four values and writes them to the bar's
    // resource texts): the base terms, added to the add terms, multiplied into the mult terms.
    void setIncomeRates(const ElementAmounts& rates);
    void addResources(const ElementAmounts& amounts);
    void scaleResourceRates(const ElementAmounts& factors);
    // Both at once, kept as the source's change until undoResources takes it back exactly.
    void changeResources(StatSource source, const ElementAmounts& amounts, const ElementAmounts& factors);
    // False when the source changed no rate.
    bool undoResources(StatSource source);
    // Every change forgotten (add 0, mult 1), max the largest float, and value := base without the
    // clamp.
    void resetResourceModifiers();
    // The four effective rates.
    ElementAmounts incomeRates() const;
    // Pours the amounts (per second, scaled by channel 7's frame step; or once) into the charges
    // of the side's skills, by element, in slot order; then drives the bar's buttons and, for the
    // lone human of the match, unlocks "Resources85" on rates of 85 or more. Empty slots are
    // skipped throughout. Single precision, no random draw: equal inputs give equal charges.
    void tickResources(const ElementAmounts& amounts, ShareRule rule, IncomeScale scale);
    // The lone human of the match (neither computer-played nor remote, against the computer or
    // online): what it does counts for achievements.
    bool countsForAchievements() const { return opponentNotLocal && !ai && !remote; }

    // 1 or 2.
    const int side;
    // The other side is the computer or the match is online: this machine has one human.
    bool opponentNotLocal = false;
    bool online = false;
    bool ai = false;
    bool remote = false;
    uint64_t unitsSpawned = 0;
    // Index = bar slot; a slot may be empty.
    std::vector<std::unique_ptr<Skill>> skills;
    std::shared_ptr<Cooldown> globalCooldown;
    // Scales every skill cooldown of the side.
    StatBlock<double> cooldownModifier;
    bool campfire = false;
    // Income per second of air, water, fire and earth.
    std::array<StatBlock<float>, 4> resources;
    // Visuals shown on the tower for listed effects; a pair whose effect left keeps its visual
    // until it has finished.
    std::vector<std::pair<Effect*, std::unique_ptr<AttachmentFX>>> playerFx;
    std::unique_ptr<Tower> tower;
    // The side's cursor (the UI manager's slot 0 for side 1, 1 for side 2); null without one.
    tq::UIPointer* pointer = nullptr;
    // The target selection the side's controls and its target-selecting skills share: the
    // current and the remembered lane and unit (running ids, 0 for none), the remembered unit's
    // x, and whether the player selects with keys or a gamepad rather than with the pointer.
    // The lanes point into the board, so the targets are cleared with every match.
    BoardLane* targetLane = nullptr;
    BoardLane* rememberedLane = nullptr;
    uint64_t targetUnit = 0;
    uint64_t rememberedUnit = 0;
    float rememberedX = 0;
    bool keySelection = false;
    // The controls' state: the bar slot under key selection, the slot of a refused press waiting
    // for its retry until retryDeadline (match time), and the slot whose target selection runs;
    // -1 for none.
    int selectedSlot = -1;
    int pendingSlot = -1;
    int activeSlot = -1;
    float retryWindow = 0.5f;
    double retryDeadline = 0;
    // The peer's casts that the deciding machine found not ready yet, each tried again every frame
    // until its time (match time) is up; at most one a slot.
    struct HeldCast {
        int slot;
        uint32_t a;
        uint32_t b;
        double until;
    };
    std::vector<HeldCast> heldCasts;
    // Side 1: the target-selection hint is still to be shown.
    bool showTargetHint = false;
    // The controls' listeners; "SkillInteractionEnd" of the selecting skill; the bar's clicks.
    tq::InputSubscriptionList actionListeners;
    tq::Subscription interactionEnd;
    tq::Subscription skillClicked;
    // Holds exactly the tower; the match's collision rules test units against it.
    tq::LinearSpace<tq::CollisionableInterface*> towerGroup;
    // "Player_SkillExecute".
    tq::Subscription skillExecute;

private:
    friend class Effect;

    // Lists the effect once (the tower shows its player visual, if it has one); Effect::attachPlayer
    // lists the side on the effect in turn.
    void addEffect(Effect* effect);
    void clearTargets();
    void writeResourceTexts();
    void shareEvenly(const ElementAmounts& amounts);
    void shareSmartly(const ElementAmounts& amounts);
    void refreshButtons();
    void unlockResources85(const ElementAmounts& rates);
    bool onSkillExecute(const tq::Message& message);
    void replayCast(int slot, uint32_t a, uint32_t b);
    CastResult castRelayed(int slot, uint32_t a, uint32_t b);
    void holdRelayedCast(int slot, uint32_t a, uint32_t b);
    void echoRelayedCast(int slot, uint32_t a, uint32_t b);
    void retryHeldCasts();
    // The live unit whose peer id is peerId, else whose own id is ownId; ids of 0 name nobody.
    Elemental* findUnitByNetIds(uint32_t peerId, uint32_t ownId) const;
    void hearCast(Skill& skill);
    // The controls' handlers.
    void rememberRefusedPress(int slot, const Skill& skill);
    void startedSelection(int slot, Skill& skill);
    void castAtOnce(int slot, Skill& skill);
    bool applyKeySelection();
    void leaveKeySelection();
    bool onSkillClicked(const tq::Message& message);
    bool onInteractionEnd(const tq::Message& message);
    void hintDone();
    Skill* skillAt(int slot) const;
    bool hasButton(int slot) const;
    // postSkillUsed for a cast on the unit, else on the lane, else on nothing.
    void announceCast(SkillKey key, const BoardLane* lane, const Elemental* unit);
    void dropIcons(const Effect& effect);

    MatchContext& context_;
    std::unique_ptr<SkillBarView> skillBar_;
    std::unique_ptr<TargetMarkerView> targetMarker_;
    bool madeTargetMarker_ = false;
    // Where the marker was last placed: a lane leaves its depth as it was.
    tq::Vector3 markerAt_{0, 0, 0};
    // The target-selection hint while shown; the interface's tree owns it.
    tq::UIComponent* targetHint_ = nullptr;
    std::vector<Effect*> effects_;
    // Tick scratch: each slot's charge truncated at the start of the tick, and whether its own
    // cooldown was idle at the previous tick (new slots: false).
    std::vector<int> chargeSnapshot_;
    std::vector<uint8_t> ownCooldownIdle_;
    // The number of skills of each element, 0 to 4.
    std::array<int, 5> skillsOfElement_{};
    // The unfilled skills of elements 1 to 4 during smart sharing.
    std::array<std::vector<Skill*>, 4> candidates_;
};
