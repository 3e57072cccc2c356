/*
 * Holds one side's part in a match: its tower, skills, listed effects and the casts that arrive
 * from an online peer. A local cast goes through castSkill, which asks the skill, announces a
 * success to the peer and tells the side's effects. A relayed cast arrives as a message, is
 * matched to a slot and goes through the same castSkill without being announced; the deciding
 * machine then echoes it, holds it for a retry or refuses it. Effects are listed here by plain
 * pointer, while their tower visuals are owned separately and may outlast them. The skill bar
 * starts as a null object, so code here calls it without a check.
 */
#include "game/rules/game_player.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/quaternion.h"
#include "engine/scene/world_manager.h"
#include "engine/ui/ui_pointer.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/rules/board.h"
#include "game/rules/cooldown.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/match_presentation.h"
#include "game/rules/skill_kinds.h"
#include "game/rules/tower.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numbers>
#include <string>

namespace {

// Bit 31 of a wire word: side 2 on a key, "a unit" on a target id.
constexpr uint32_t kBit31 = 1u << 31;
// The mask that strips the flag from a wire word, 0x7FFFFFFF.
constexpr uint32_t kLow31 = kBit31 - 1;
// How long a peer's cast that is not ready here yet is held: more than a link's delay.
constexpr double kRelayedCastWait = 1.0;

// A cooldown or charge of this machine that lags the peer's.
bool waitsForReadiness(CastResult result) {
    return result == CastResult::NotReady || result == CastResult::GlobalCooldown;
}

} // namespace

GamePlayer::GamePlayer(MatchContext& context, int side)
    : side(side), context_(context), skillBar_(std::make_unique<NullSkillBar>()),
      targetMarker_(std::make_unique<NullTargetMarker>()) {}

GamePlayer::~GamePlayer() { clearMatch(); }

void GamePlayer::prepareForMatch() {
    const std::string digit = std::to_string(side);
    // The side's digit appears twice in the name: "GCDPlayer11" for side 1, "GCDPlayer22" for side
    // 2.
    globalCooldown = context_.sharedCooldown("GCDPlayer" + digit + digit);
    // The marker is made at the first match and kept for later ones, which just put it back to its
    // initial state.
    if (!madeTargetMarker_) {
        targetMarker_ = context_.presentation().makeTargetMarker(*this);
        madeTargetMarker_ = true;
    }
    targetMarker_->setState(false, side);
    targetMarker_->setSize(1, 1);
    targetMarker_->setGamepad(keySelection);
    unitsSpawned = 0;
    clearTargets();
    const PlayerProfile* progress = context_.currentProfile();
    showTargetHint = side == 1 && progress && progress->firstTarget == 0;
}

void GamePlayer::setupSkillBar() { skillBar_ = context_.presentation().makeSkillBar(*this); }

void GamePlayer::clearTargets() {
    targetLane = rememberedLane = nullptr;
    targetUnit = rememberedUnit = 0;
    rememberedX = 0;
}

void GamePlayer::setSkill(int32_t category, int32_t index, Variant variant, int32_t skin, int slot) {
    // The list grows before the skill is made, so the slot exists even if creation or loading
    // fails. Slot 4 on an empty list gives five entries, the unused ones null; readers of the list
    // have to test for that.
    if (slot >= 0 && static_cast<size_t>(slot) >= skills.size())
        skills.resize(static_cast<size_t>(slot) + 1);
    std::unique_ptr<Skill> skill = createSkill(context_, category, index, variant);
    if (!skill || slot < 0)
        return;
    // Loading comes before the move into the list, so a skill that fails to load is dropped here
    // and is not seen by casts.
    if (!skill->load(side)) {
        tq::logLine("Skill %s not loaded: its slot stays empty", skill->keyText().c_str());
        return;
    }
    skill->skin = skin;
    skills[static_cast<size_t>(slot)] = std::move(skill);
}

// A restart lowers the buttons too: the ticks raise a button only when a charge arrives.
void GamePlayer::resetSkills() {
    for (size_t slot = 0; slot < skills.size(); ++slot) {
        Skill* skill = skills[slot].get();
        if (!skill)
            continue;
        skill->endInteraction(*this);
        skill->restoreDefinitionNumbers();
        skill->cooldown->reset();
        // Taken before the charge is zeroed, so it holds the charge from before the restart.
        skill->previousCharge = skill->charge;
        skill->charge = 0;
        // There can be more skill slots than buttons on the bar, and a null bar may have none at
        // all.
        if (slot < skillBar_->buttonCount())
            skillBar_->showNotReady(slot);
    }
    if (globalCooldown)
        globalCooldown->reset();
}

void GamePlayer::clearMatch() {
    // The visuals go before the tower because addEffect attached them to it and its transform. The
    // tower group is emptied before the tower for the same reason: it was given a plain pointer.
    playerFx.clear();
    skills.clear();
    towerGroup.clear();
    tower.reset();
    skillBar_ = std::make_unique<NullSkillBar>();
    clearTargets();
    actionListeners.clear();
    interactionEnd.reset();
    skillClicked.reset();
    selectedSlot = pendingSlot = activeSlot = -1;
    // The interface's tree keeps a hint shown this match.
    targetHint_ = nullptr;
}

const std::vector<std::unique_ptr<Elemental>>& GamePlayer::units() const { return context_.world.units(side); }

void GamePlayer::addElemental(Elemental& unit) {
    unit.owner = this;
    // A copy is walked because a notified effect may add or remove effects, which would invalidate
    // iterators into the member list.
    const std::vector<Effect*> listed = effects_;
    for (Effect* effect : listed)
        effect->notifyUnitSpawned(&unit);
    // Counted even when achievements are off; prepareForMatch sets it back to 0.
    ++unitsSpawned;
    if (!countsForAchievements())
        return;
    // Tested for equality, so the unlock is asked for at the one unit that reaches the number, not
    // again for those after it.
    if (unitsSpawned == AchievementsControl::kUnitsOfOneMatch && context_.achievements)
        context_.achievements->unlock(AchievementsControl::kElementalsCreate100);
    context_.countInProfile(&ProfileRecord::elementalsCreated, AchievementsControl::kElementalsCreate500);
}

void GamePlayer::notifyTowerHit(Elemental* unit) {
    const std::vector<Effect*> listed = effects_;
    for (Effect* effect : listed)
        effect->onTowerHit(unit);
}

// ---------------------------------------------------------------------------------------------
// Effects

void GamePlayer::addEffect(Effect* effect) {
    TQ_ASSERT(effect);
    // An effect is listed at most once, so adding it again makes no second visual.
    if (std::find(effects_.begin(), effects_.end(), effect) != effects_.end())
        return;
    effects_.push_back(effect);
    std::unique_ptr<AttachmentFX> fx = effect->attachmentFor(AttachmentSite::Tower);
    if (!fx)
        return;
    // Taken before the pointer is moved away; the object itself stays where it is, so the
    // reference remains valid.
    AttachmentFX& shown = *fx;
    playerFx.emplace_back(effect, std::move(fx));
    // Without a tower the visual still enters, but is attached to nothing.
    if (tower) {
        shown.attachToTransform(&tower->transform());
        shown.attach(tower.get());
    }
    shown.enter(nullptr, side, ForceMirror::No);
}

void GamePlayer::removeEffect(Effect* effect, EffectDetach detach) {
    // The effect leaves the list before it is told, so a nested call for the same effect, made
    // while it detaches, stops here.
    if (std::erase(effects_, effect) == 0)
        return;
    if (detach == EffectDetach::TellEffect)
        effect->detachPlayer(this);
    dropIcons(*effect);
    for (auto& [shownFor, fx] : playerFx) {
        if (shownFor != effect)
            continue;
        // The entry stays so that the exit can play out, and updateTowerFX erases it once
        // finished. Its link is cleared because the effect may be deleted before then, and a later
        // effect at the same address must not match it.
        shownFor = nullptr;
        fx->exit();
    }
}

void GamePlayer::updateTowerFX() {
    for (const auto& [effect, fx] : playerFx)
        fx->update();
    std::erase_if(playerFx, [](const auto& entry) { return entry.second->isFinished(); });
}

// The owner shows its effects on its buff bar and the other side's debuff bar; the other side the
// reverse.
void GamePlayer::dropIcons(const Effect& effect) {
    // 3 - side gives the opponent: 2 for side 1, 1 for side 2.
    GamePlayer* other = context_.player(3 - side);
    SkillBarView* ownBar = skillBar_.get();
    SkillBarView* otherBar = other ? other->skillBar_.get() : nullptr;
    const bool owned = effect.owner == this;
    if (ownBar) {
        if (BuffBarView* bar = owned ? ownBar->buffBar() : ownBar->debuffBar())
            bar->removeEffect(effect);
    }
    if (otherBar) {
        if (BuffBarView* bar = owned ? otherBar->debuffBar() : otherBar->buffBar())
            bar->removeEffect(effect);
    }
}

int GamePlayer::countLiveEffects(SkillKey key, const Effect* except) const {
    const double now = context_.matchTime();
    return static_cast<int>(std::count_if(effects_.begin(), effects_.end(), [&](const Effect* effect) {
        // An end time below 0 means no end. An effect ending at 12.0 no longer counts when the
        // match time is 12.0.
        return effect != except && effect->key() == key && effect->isAttached() &&
               (effect->endTime < 0 || effect->endTime > now);
    }));
}

void GamePlayer::removeEffectsOfKind(SkillKey key, EffectOwner owner) {
    // Gathered first, because removeEffect erases from the list being walked.
    std::vector<Effect*> matching;
    for (Effect* effect : effects_) {
        // The two tests are compared with each other: Self picks the effects this side owns, the
        // other choice those it does not.
        if (effect->key() == key && (effect->owner == this) == (owner == EffectOwner::Self))
            matching.push_back(effect);
    }
    for (Effect* effect : matching)
        removeEffect(effect, EffectDetach::TellEffect);
}

// ---------------------------------------------------------------------------------------------
// Casts

CastResult GamePlayer::castSkill(int slot, GamePlayer* targetPlayer, BoardLane* targetLane, Elemental* targetUnit,
                                 CastForce force, CastOrigin origin) {
    if (!context_.isPlaying())
        return CastResult::NotPlaying;
    const auto button = static_cast<size_t>(slot);
    // A slot below 0 turns into a huge unsigned number in the cast above, so the sign is tested
    // before the index is used.
    const bool hasButton = slot >= 0 && button < skillBar_->buttonCount();
    if (hasButton)
        skillBar_->pressButton(button);
    Skill* skill = slot >= 0 && button < skills.size() ? skills[button].get() : nullptr;
    // The button has been pressed by now, so an empty slot still responds on the bar.
    if (!skill)
        return CastResult::NoSkill;
    const CastResult result = skill->castOn(*this, targetPlayer, targetLane, targetUnit, force);
    if (result == CastResult::Cast) {
        // A relayed cast is not announced, otherwise it would go back to the machine it came from.
        if (origin == CastOrigin::Here)
            announceCast(skill->key(), targetLane, targetUnit);
        hearCast(*skill);
        // A skill with charge left and no running cooldown can be cast again at once, so its
        // button stays raised.
        if (hasButton && (skill->charge < 1 || skill->cooldown->active))
            skillBar_->showNotReady(button);
    }
    // Refreshed after a refusal too, as the charge shown may be out of date.
    if (hasButton)
        skillBar_->setProgress(button, skill->charge);
    return result;
}

void GamePlayer::announceCast(SkillKey key, const BoardLane* lane, const Elemental* unit) {
    // A unit takes precedence over a lane. With neither, the lane is -1 and both ids have all bits
    // set.
    if (unit)
        postSkillUsed(key, -1, unit->netId, unit->peerNetId);
    else
        postSkillUsed(key, lane ? static_cast<int32_t>(lane->index) : -1, ~0u, ~0u);
}

// The effects listed when the cast happened, each while it is still listed.
void GamePlayer::hearCast(Skill& skill) {
    // An effect may remove others while it reacts. The search compares addresses without reading
    // through them, so one that has gone is skipped and not called.
    const std::vector<Effect*> listed = effects_;
    for (Effect* effect : listed) {
        if (std::find(effects_.begin(), effects_.end(), effect) != effects_.end())
            effect->notifyOwnerSkillCast(&skill);
    }
}

void GamePlayer::postSkillUsed(SkillKey key, int32_t laneIndex, uint32_t unitA, uint32_t unitB) {
    if (!online)
        return;
    // Side 2's key 5 travels as 0x80000005, side 1's as plain 5.
    const uint32_t word = static_cast<uint32_t>(key) | (side > 1 ? kBit31 : 0);
    // Lane 2 sends 2 in both target words. A unit with ids 7 and 9 sends 0x80000007 and
    // 0x80000009, so bit 31 tells a unit from a lane.
    const std::array<uint32_t, 3> fields =
        laneIndex >= 0 ? std::array<uint32_t, 3>{word, static_cast<uint32_t>(laneIndex), static_cast<uint32_t>(laneIndex)}
                       : std::array<uint32_t, 3>{word, unitA | kBit31, unitB | kBit31};
    tq::Message message("ClientSkillUsed");
    std::memcpy(message.payload, fields.data(), sizeof fields);
    message.size = sizeof fields;
    context_.bus.send(message);
}

void GamePlayer::subscribeSkillExecute() {
    skillExecute = context_.bus.subscribe("Player_SkillExecute", tq::kAnySender,
                                          [this](const tq::Message& message) { return onSkillExecute(message); });
}

// Both sides hear every relayed cast; side 1 speaks for a message that names no side.
bool GamePlayer::onSkillExecute(const tq::Message& message) {
    std::array<int32_t, 4> fields{};
    if (message.size < sizeof fields) {
        if (side == 1)
            tq::logLine("Relayed cast dropped: %u bytes, 16 expected", message.size);
        return true;
    }
    // Copied out bytewise, so the payload needs no particular alignment. Unlike the message sent
    // by postSkillUsed, this one carries the side in a word of its own.
    std::memcpy(fields.data(), message.payload, sizeof fields);
    const int32_t named = fields[0];
    const SkillKey key = fields[1];
    const auto a = static_cast<uint32_t>(fields[2]);
    const auto b = static_cast<uint32_t>(fields[3]);
    if (named != side) {
        // A message for side 2 is left to side 2's own handler; other numbers are logged once, by
        // side 1.
        if (side == 1 && named != 2)
            tq::logLine("Relayed cast dropped: no side %d", named);
        return true;
    }
    // The deciding machine accepts relayed casts for the remote side alone, so a peer cannot cast
    // for the side played here.
    if (context_.role.authoritative && !remote) {
        tq::logLine("Relayed cast of key %d refused: side %d is not the peer's", key, side);
        return true;
    }
    // The message names a key, not a slot; the first slot holding that key is used.
    const auto slot = std::find_if(skills.begin(), skills.end(),
                                   [key](const std::unique_ptr<Skill>& skill) { return skill && skill->key() == key; });
    if (slot == skills.end()) {
        tq::logLine("Relayed cast ignored: side %d has no skill %d", side, key);
        return true;
    }
    replayCast(static_cast<int>(slot - skills.begin()), a, b);
    return true;
}

// The deciding machine tests the peer's cast as any other; a guest replays what was decided.
void GamePlayer::replayCast(int slot, uint32_t a, uint32_t b) {
    const CastResult result = castRelayed(slot, a, b);
    // A guest neither echoes nor holds: it forced the cast through, and the decision was made
    // elsewhere.
    if (!context_.role.authoritative)
        return;
    if (result == CastResult::Cast)
        echoRelayedCast(slot, a, b);
    else if (waitsForReadiness(result))
        holdRelayedCast(slot, a, b);
    else
        tq::logLine("Relayed cast of slot %d of side %d refused: %s", slot, side, castResultName(result));
}

void GamePlayer::echoRelayedCast(int slot, uint32_t a, uint32_t b) {
    context_.castsToEcho.push_back({.side = side, .key = skills[static_cast<size_t>(slot)]->key(), .a = a, .b = b});
}

// The targets are found again at each try: a unit named may have gone meanwhile.
CastResult GamePlayer::castRelayed(int slot, uint32_t a, uint32_t b) {
    Elemental* unit = nullptr;
    BoardLane* lane = nullptr;
    // Bit 31 of the first word chooses the kind of target. A lane index beyond the board, or ids
    // that match no unit, leave both targets null, and the skill judges the cast without one.
    if (a & kBit31) {
        unit = findUnitByNetIds(a & kLow31, b & kLow31);
    } else if ((b & kLow31) < context_.board.lanes.size()) {
        lane = &context_.board.lanes[b & kLow31];
    }
    // A guest forces the cast because its own cooldowns may lag behind a decision already taken.
    const CastForce force = context_.role.authoritative ? CastForce::Normal : CastForce::Forced;
    return castSkill(slot, nullptr, lane, unit, force, CastOrigin::Relayed);
}

// The peer cast when its own cooldowns and charge allowed, and those of its side here started a
// link's delay after its own: a cast refused only for readiness comes ready here a little later.
// Held, it is not lost; a newer one of the slot replaces it.
void GamePlayer::holdRelayedCast(int slot, uint32_t a, uint32_t b) {
    // A cast held at match time 42.5 is retried until 43.5. The deadline is set here and not moved
    // by retries, though a newer cast of the slot brings its own.
    const HeldCast held{.slot = slot, .a = a, .b = b, .until = context_.matchTime() + kRelayedCastWait};
    const auto same = std::ranges::find(heldCasts, slot, &HeldCast::slot);
    if (same != heldCasts.end())
        *same = held;
    else
        heldCasts.push_back(held);
}

void GamePlayer::retryHeldCasts() {
    // The index advances just for casts that stay held; after an erase the next entry has moved
    // into the same place.
    for (size_t i = 0; i < heldCasts.size();) {
        const HeldCast held = heldCasts[i];
        const CastResult result = castRelayed(held.slot, held.a, held.b);
        // A cast past its deadline still gets the try above, and is dropped if that fails. A
        // refusal for another reason drops it at once, since waiting would not help.
        if (waitsForReadiness(result) && context_.matchTime() < held.until) {
            ++i;
            continue;
        }
        if (result == CastResult::Cast)
            echoRelayedCast(held.slot, held.a, held.b);
        else
            tq::logLine("Relayed cast of slot %d of side %d refused: %s", held.slot, side, castResultName(result));
        // Both outcomes end the hold, so a successful cast is echoed once and not repeated.
        heldCasts.erase(heldCasts.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

Elemental* GamePlayer::findUnitByNetIds(uint32_t peerId, uint32_t ownId) const {
    // The member pointer lets one search serve both kinds of id. An id of 0 counts as none, so it
    // finds no unit, and both sides are searched because a cast may aim at either.
    const auto find = [this](uint32_t id, uint32_t Elemental::*field) -> Elemental* {
        if (id == 0)
            return nullptr;
        for (int each = 1; each <= 2; ++each) {
            for (const std::unique_ptr<Elemental>& unit : context_.player(each)->units()) {
                if (unit.get()->*field == id)
                    return unit.get();
            }
        }
        return nullptr;
    };
    // The first id is the sender's own, which this machine keeps as the unit's peer id; the second
    // is tried when that finds nothing.
    Elemental* byPeer = find(peerId, &Elemental::peerNetId);
    return byPeer ? byPeer : find(ownId, &Elemental::netId);
}

void GamePlayer::setTower(std::unique_ptr<Tower> made) {
    tower = std::move(made);
    towerGroup.clear();
    // Passing null removes the tower and leaves the group empty.
    if (!tower)
        return;
    towerGroup.add(tower.get());
    tower->display_ = context_.presentation().makeTowerDisplay(*tower, context_);
    if (context_.worldManager) {
        if (tq::WorldArea::VisibilityGroup* effects = context_.worldManager->area.findVisibilityGroup("Effects"))
            effects->remove(tower.get());
    }
    if (side == 2) {
        tq::Transform& placement = tower->transform();
        // Side 2's tower is turned half a circle about the vertical axis, on top of the rotation
        // it came with.
        placement.rotation = placement.rotation * tq::Quaternion::fromAxisAngle(std::numbers::pi_v<float>, {0, 1, 0}, true);
        // The rotation was written directly into the transform, so its version is raised by hand.
        ++placement.version;
    }
}
