// A side's controls: the named actions that press bar slots, step the key selection and apply it,
// the bar's clicks, the end of a skill's target selection, the retry of a press made too early,
// the target marker and the pointer's face, and side 1's hint for target selection.
#include "game/rules/game_player.h"

#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "game/player/player_profile.h"
#include "game/rules/board_lane.h"
#include "game/rules/cooldown.h"
#include "game/rules/elemental.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill_kinds.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// One press action is bound for each of these numbers, however many skills the side has. A number
// past the skill list is dropped in useSkill, and hasButton keeps the bar from being asked for a
// button it lacks.
constexpr int kBarSlots = 12;
// The bar's apply is offered a press before a running selection's own apply (priority 0).
constexpr uint64_t kApplyPriority = 100;
constexpr const char* kTargetHintPath = "data/ui/TutorialMenus/TutorialStageNTarget.xml";
constexpr float kHintFadeIn = 0.75f;
constexpr float kHintFadeOut = 0.25f;

// `step` is added to the selected slot, and moveSelection wraps it with a single add or subtract
// of the skill count, so its size must not exceed that count.
struct SelectionAction {
    const char* name;
    int step;
    SelectionFilter filter;
};
constexpr SelectionAction kSelectionActions[] = {
    {"NextSelection", 1, SelectionFilter::Any},          {"PrevSelection", -1, SelectionFilter::Any},
    {"NextSelectionFilteredA", 1, SelectionFilter::Ready}, {"PrevSelectionFilteredA", -1, SelectionFilter::Ready},
    {"NextSelectionFilteredB", 1, SelectionFilter::NotReady}, {"PrevSelectionFilteredB", -1, SelectionFilter::NotReady},
};

// A pad drives the pointer: the control selection gives a pad's pointer key bits and no cursor bit.
bool drivenByPad(const tq::UIPointer& pointer) { return pointer.hotKeyMask != 0 && pointer.cursorMask == 0; }

// Whether the skill can fire now, its own state alone (the global cooldown aside).
bool ownReady(const Skill& skill) { return skill.charge >= 1 && !skill.cooldown->active; }

} // namespace

// With the opponent elsewhere the local side listens as player 1 whichever side it plays: side 2
// gets "_Player1" then, and "_Player2" when both play on this machine.
std::string GamePlayer::actionSuffix() const { return "_Player" + std::to_string(opponentNotLocal ? 1 : side); }

// Null means out of range as well as an empty slot. The -1 that stands for "no slot" also ends
// here, so callers may pass activeSlot unchecked.
Skill* GamePlayer::skillAt(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= skills.size())
        return nullptr;
    return skills[static_cast<size_t>(slot)].get();
}

// Asked separately from skillAt, since the bar's button count and the skill list are independent
// of each other.
bool GamePlayer::hasButton(int slot) const { return slot >= 0 && static_cast<size_t>(slot) < skillBar_->buttonCount(); }

// A side without a global cooldown counts as one whose global cooldown is not running.
bool GamePlayer::isReady(int slot) const {
    const Skill* skill = skillAt(slot);
    return skill && !(globalCooldown && globalCooldown->active) && ownReady(*skill);
}

// The pointer's state is the game thread's: the UI manager moves it every frame.
void GamePlayer::beginControls() {
    if (context_.ui) {
        // Sides count from 1 and pointers from 0. With fewer pointers than sides the result is
        // null, hence the pointer tests throughout these methods.
        const auto slot = static_cast<size_t>(side - 1);
        pointer = slot < context_.ui->pointers.size() ? context_.ui->pointers[slot] : nullptr;
    }
    const bool local = !ai && !remote;
    keySelection = pointer && drivenByPad(*pointer);
    if (pointer) {
        // A pointer about to be disabled would otherwise go on naming what it last hovered,
        // pressed or focused.
        if (!local)
            pointer->hoverTarget = pointer->pressTarget = pointer->focusTarget = nullptr;
        pointer->enabled = local;
    }
    targetMarker_->setGamepad(keySelection);
    // A pad starts on slot 0 so that its first apply has something to press; -1 makes
    // applyKeySelection pass the press on.
    selectedSlot = keySelection ? 0 : -1;
    pendingSlot = activeSlot = -1;
    heldCasts.clear();
    interactionEnd.reset();
    bindControls();
    skillBar_->refreshHotkeyTexts(keySelection, online);
    skillBar_->highlightSelection(selectedSlot, side == 2, side == 2 && !opponentNotLocal, false);
}

void GamePlayer::bindControls() {
    // Dropped before the test below, so a repeated call does not bind an action twice, and a side
    // now played by the AI or remotely is left with no listeners.
    actionListeners.clear();
    skillClicked.reset();
    if (ai || remote || !context_.actions)
        return;
    tq::InputActionDispatcher& actions = *context_.actions;
    const std::string suffix = actionSuffix();
    for (int slot = 0; slot < kBarSlots; ++slot) {
        actionListeners.subscribe(actions, "Skill" + std::to_string(slot) + suffix, [this, slot](const tq::InputEvent&) {
            // The button is shown pressed even when useSkill refuses the cast, so the player sees
            // that the key was heard.
            useSkill(slot);
            if (hasButton(slot))
                skillBar_->pressButton(static_cast<size_t>(slot));
            return true;
        });
    }
    for (const SelectionAction& action : kSelectionActions) {
        actionListeners.subscribe(actions, action.name + suffix, [this, action](const tq::InputEvent&) {
            moveSelection(action.step, action.filter);
            return true;
        });
    }
    actionListeners.subscribe(
        actions, "SkillApply" + suffix, [this](const tq::InputEvent&) { return applyKeySelection(); }, kApplyPriority);
    // Cursor actions count from 0 while the player suffix counts from 1: side 2 on a shared
    // machine listens to "Cursor1_Move" and "_Player2".
    const int cursor = opponentNotLocal ? 0 : side - 1;
    actionListeners.subscribe(actions, "Cursor" + std::to_string(cursor) + "_Move", [this](const tq::InputEvent&) {
        leaveKeySelection();
        return true;
    });
    // Clicks are not separated by side here; onSkillClicked compares the side in the payload.
    skillClicked = context_.bus.subscribe("SkillBar_SkillClicked", "GameSkillButton",
                                          [this](const tq::Message& message) { return onSkillClicked(message); });
}

void GamePlayer::endSelection() {
    // With activeSlot at -1 there is no skill to end, so this may be called whether or not a
    // selection runs.
    if (Skill* running = skillAt(activeSlot))
        running->endInteraction(*this);
    activeSlot = -1;
}

// False comes back only for a negative slot or an empty one inside the list. A press outside play,
// one past the list and a refused cast all return true.
bool GamePlayer::useSkill(int slot) {
    if (!context_.isPlaying())
        return true;
    if (slot >= 0 && static_cast<size_t>(slot) >= skills.size())
        return true;
    Skill* skill = skillAt(slot);
    if (!skill)
        return false;
    // Ended before the cast so that two selections are never open together. Using the slot whose
    // selection is running therefore ends it and starts over.
    endSelection();
    const CastResult result = skill->castNow(*this);
    if (result == CastResult::SelectionStarted)
        startedSelection(slot, *skill);
    else if (result == CastResult::Cast)
        castAtOnce(slot, *skill);
    else if (result == CastResult::GlobalCooldown || result == CastResult::NotReady)
        rememberRefusedPress(slot, *skill);
    // Written after the cast, which may have spent charge.
    if (hasButton(slot))
        skillBar_->setProgress(static_cast<size_t>(slot), skill->charge);
    return true;
}

// A press made during the global cooldown, just before the skill's own cooldown ends, or just
// before its charge fills is kept for the retry; it replaces one kept before.
void GamePlayer::rememberRefusedPress(int slot, const Skill& skill) {
    const double now = context_.matchTime();
    const Cooldown& own = *skill.cooldown;
    const bool globalRunning = globalCooldown && globalCooldown->active;
    const double globalDefault = globalCooldown ? globalCooldown->defaultDuration : 0;
    // With a global default of 1 s, a skill whose cooldown ends in 0.6 s keeps the press, and one
    // with 2 s left does not unless the global cooldown is running too. An end time already passed
    // counts as 0 s left.
    const bool ownEndsSoon = own.active && std::max(0.0, own.endTime - now) <= globalDefault;
    const bool nearlyCharged = !own.active && skill.charge > 0.95f;
    if (!globalRunning && !ownEndsSoon && !nearlyCharged)
        return;
    // The slot and its deadline belong together: update drops the slot once match time reaches the
    // deadline.
    pendingSlot = slot;
    retryDeadline = now + retryWindow;
}

void GamePlayer::startedSelection(int slot, Skill& skill) {
    // Set before the subscription below, because onInteractionEnd reads it to learn which skill
    // was selecting.
    activeSlot = slot;
    skillBar_->endButtonInteraction(slot);
    if (keySelection)
        skillBar_->highlightSelection(slot, side == 2, side == 2 && !opponentNotLocal, true);
    const auto* selecting = dynamic_cast<const EffectSkill*>(&skill);
    // The end message is told apart by its sender: an EffectSkill supplies its own sender value,
    // any other skill goes by its address.
    const uint64_t sender = selecting ? selecting->interactionEnd.sender : reinterpret_cast<uint64_t>(&skill);
    interactionEnd = context_.bus.subscribe("SkillInteractionEnd", sender,
                                            [this](const tq::Message& message) { return onInteractionEnd(message); });
    stepTargetHint(0);
}

void GamePlayer::castAtOnce(int slot, Skill& skill) {
    if (context_.role.authoritative)
        hearCast(skill);
    // Tested after the cast: a skill that still has a full charge and no cooldown of its own keeps
    // its ready look. The global cooldown is left out of this test.
    if (hasButton(slot) && !ownReady(skill))
        skillBar_->showNotReady(static_cast<size_t>(slot));
}

void GamePlayer::moveSelection(int step, SelectionFilter filter) {
    if (activeSlot >= 0 || skills.empty())
        return;
    const int count = static_cast<int>(skills.size());
    // Without a selection the walk starts from slot 0. With 5 skills, the unfiltered next action
    // then goes to slot 1, and the previous one goes to -1 and wraps to 4.
    const int start = std::max(selectedSlot, 0);
    selectedSlot = start;
    // At most one round. `continue` jumps to the loop's condition, so empty slots cannot keep it
    // running, and when no slot passes the filter the selection comes back to `start`.
    do {
        selectedSlot += step;
        if (selectedSlot < 0)
            selectedSlot += count;
        else if (selectedSlot >= count)
            selectedSlot -= count;
        // An empty slot is never a stop: it is not ready, and nothing would press it.
        if (!skillAt(selectedSlot))
            continue;
        const bool ready = isReady(selectedSlot);
        // Ready stops where `ready` is true. For NotReady the bracket is false, so it stops where
        // `ready` is false.
        if (filter == SelectionFilter::Any || (filter == SelectionFilter::Ready) == ready)
            break;
    } while (selectedSlot != start);
    skillBar_->highlightSelection(selectedSlot, side == 2, side == 2 && !opponentNotLocal, false);
    if (!keySelection) {
        skillBar_->refreshHotkeyTexts(true, online);
        targetMarker_->setGamepad(true);
    }
    keySelection = true;
    if (pointer)
        pointer->setCursor(pointer->cursor(), true);
}

// Consumes the press when it presses the selected slot; a running selection's own apply takes it
// otherwise.
bool GamePlayer::applyKeySelection() {
    if (selectedSlot < 0 || activeSlot >= 0)
        return true;
    // The press is consumed even when useSkill refuses it, since the selected slot was its target.
    useSkill(selectedSlot);
    if (hasButton(selectedSlot))
        skillBar_->pressButton(static_cast<size_t>(selectedSlot));
    return false;
}

// Runs on each cursor move, so it returns at once when the keys are not in use. selectedSlot keeps
// its value, and the next step goes on from there.
void GamePlayer::leaveKeySelection() {
    if (!keySelection)
        return;
    skillBar_->refreshHotkeyTexts(false, online);
    keySelection = false;
    targetMarker_->setGamepad(false);
}

bool GamePlayer::onSkillClicked(const tq::Message& message) {
    int32_t fields[2] = {0, 0};
    // The payload is two 32-bit integers, the side and then the slot. Both sides may hear the same
    // message, so only side 1 logs a short one.
    if (message.size < sizeof fields) {
        if (side == 1)
            tq::logLine("Skill click dropped: %u bytes, 8 expected", message.size);
        return true;
    }
    std::memcpy(fields, message.payload, sizeof fields);
    const int32_t slot = fields[1];
    if (fields[0] != side)
        return true;
    if (slot < 0) {
        tq::logLine("Skill click of side %d dropped: slot %d", side, slot);
        return true;
    }
    leaveKeySelection();
    if (pointer)
        pointer->setCursor(pointer->cursor(), true);
    // Cleared before the skill is used, so that a target picked for an earlier selection does not
    // become the new one's.
    targetUnit = 0;
    targetLane = nullptr;
    // A click on the slot already selecting lets it run on; useSkill would end it and start again.
    if (activeSlot != slot)
        useSkill(slot);
    skillBar_->highlightSelection(-1, side == 2, side == 2 && !opponentNotLocal, false);
    return true;
}

// Payload -1: cancelled; 0: a target was applied and the skill cast.
bool GamePlayer::onInteractionEnd(const tq::Message& message) {
    // A payload too short to hold an outcome counts as cancelled.
    int32_t outcome = -1;
    if (message.size >= sizeof outcome)
        std::memcpy(&outcome, message.payload, sizeof outcome);
    // Kept aside because activeSlot is cleared first, while the cast still has to be credited to
    // its skill.
    const int ended = activeSlot;
    activeSlot = -1;
    skillBar_->endAllInteractions();
    if (outcome == 0) {
        if (Skill* selecting = skillAt(ended)) {
            if (context_.role.authoritative)
                hearCast(*selecting);
            if (hasButton(ended) && !ownReady(*selecting))
                skillBar_->showNotReady(static_cast<size_t>(ended));
        }
        // This step clears showTargetHint, so the step 1 below then does nothing. After a cancel
        // only step 1 runs, and the hint returns with the next selection.
        stepTargetHint(2);
    }
    interactionEnd.reset();
    if (pointer)
        pointer->setCursorByName("idle", false);
    stepTargetHint(1);
    if (keySelection)
        skillBar_->highlightSelection(selectedSlot, side == 2, side == 2 && !opponentNotLocal, false);
    return false;
}

void GamePlayer::update() {
    retryHeldCasts();
    // Checked before readiness: a skill that becomes ready exactly at the deadline is not retried.
    if (context_.matchTime() >= retryDeadline)
        pendingSlot = -1;
    if (pendingSlot < 0 || !isReady(pendingSlot))
        return;
    const int slot = pendingSlot;
    // Cleared before the retry, because useSkill may refuse again and store the slot anew with a
    // fresh deadline; clearing afterwards would lose it.
    pendingSlot = -1;
    useSkill(slot);
}

void GamePlayer::updateTargetMarker() {
    // Both no selection and a selecting skill of another kind give null here.
    auto* selecting = dynamic_cast<EffectSkill*>(skillAt(activeSlot));
    if (!selecting) {
        // While the pointer hovers something, its face is left as it is.
        if (pointer && pointer->enabled && !pointer->hoverTarget)
            pointer->setCursorByName("idle", false);
        return;
    }
    const bool ready = isReady(activeSlot);
    // A unit already picked goes before the skill's own search.
    Elemental* unit = targetUnit ? context_.world.findElementalById(targetUnit) : selecting->findTargetElemental(*this);
    // Forgetting a dead unit lets the skill's own search take over from the next call; in this one
    // the lane is tried.
    if (unit && unit->hitPoints <= 0) {
        unit = nullptr;
        targetUnit = 0;
    }
    BoardLane* lane = targetLane ? targetLane : selecting->findTargetZone(*this);
    if (unit) {
        markerAt_ = unit->transform.position;
        targetMarker_->placeAt(markerAt_);
        targetMarker_->setSize(unit->transform.scale.x + 0.2f, unit->transform.scale.y + 0.2f);
    } else if (lane) {
        // A lane from x 4 to 8 puts the marker at x 6 with width 4. The depth stays that of the
        // marker's last place.
        markerAt_ = {(lane->xStart + lane->xEnd) / 2, 1.5f, markerAt_.z};
        targetMarker_->placeAt(markerAt_);
        targetMarker_->setSize(lane->xEnd - lane->xStart, 5.0f);
    } else {
        // Returning before draw() leaves the marker undrawn for this call.
        if (pointer)
            pointer->setCursorByName(ready ? "castno" : "castnowait", false);
        return;
    }
    targetMarker_->setState(ready, side);
    targetMarker_->draw();
    if (pointer)
        pointer->setCursorByName(ready ? "cast" : "castwait", false);
}

// Step 0 shows the hint, 1 fades it out, and 2 fades it out and retires it.
void GamePlayer::stepTargetHint(int step) {
    if (!showTargetHint)
        return;
    if (step == 0) {
        if (!targetHint_ && context_.resources && context_.ui) {
            targetHint_ = tq::resourceCast<tq::UIComponent>(
                context_.resources->createInstance(kTargetHintPath, false, tq::ResourceOwnership::Caller));
            // The interface's tree owns it from here on.
            if (targetHint_)
                context_.ui->root.addChild(targetHint_);
        }
        if (targetHint_) {
            // Set to 0 first, so that a hint reused from an earlier selection fades in from
            // nothing again.
            targetHint_->setAlpha(0, true);
            targetHint_->fadeAlpha(kHintFadeIn, true);
        }
        return;
    }
    if (targetHint_)
        targetHint_->fadeAlpha(kHintFadeOut, false);
    if (step == 2)
        hintDone();
}

// Without a profile the hint is retired for this player object only, as nothing records it.
void GamePlayer::hintDone() {
    showTargetHint = false;
    if (PlayerProfile* profile = context_.currentProfile())
        profile->firstTarget = 1;
}
