/*
 * Carries an effect from its XML definition through casting, ticking and ending, and holds the
 * default targeting rules that subclasses build on. A cast sets the owner, attaches units, players
 * or a lane slot, then fixes the end time and runs the subclass's start hook; update ticks it
 * until that time, and expire runs the end hook before letting everything go. The effect's own
 * lists and the lists kept by units and players point at each other, so attaching and detaching
 * must change both sides together. The notify methods pass board events to the rule hooks and to
 * the optional visual, which may outlive the attachments.
 */
#include "game/rules/effect.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "game/rules/board.h"
#include "game/rules/board_fx.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill_bar_view.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>


namespace {

using tinyxml2::XMLElement;

// An attachment reference is a "file://" path; the path is what follows the prefix.
constexpr size_t kFilePrefixLength = 7;

template <class T>
bool lists(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The "friend" and "friendly" attributes set one flag; "friendly" is read last.
constexpr std::pair<const char*, bool EffectTargets::*> kTargetFlags[] = {
    {"air", &EffectTargets::air},       {"water", &EffectTargets::water},   {"fire", &EffectTargets::fire},
    {"earth", &EffectTargets::earth},   {"weak", &EffectTargets::weak},     {"strong", &EffectTargets::strong},
    {"ground", &EffectTargets::ground}, {"aerial", &EffectTargets::aerial}, {"friend", &EffectTargets::friendly},
    {"enemy", &EffectTargets::enemy},   {"friendly", &EffectTargets::friendly}};

} // namespace

// The upgraded definition is chosen only up to kLastSkillCategory; in a higher category an
// upgraded effect still reads effect.xml.
std::string effectXmlPath(int32_t category, int32_t index, Variant variant) {
    const bool plus = variant == Variant::Upgraded && category <= kLastSkillCategory;
    return keyFolder(category, index) + (plus ? "effect+.xml" : "effect.xml");
}

// Gives back the lane slot and the target lists, so that no unit, player or lane is left pointing
// at a destroyed effect. No end or cancel hook runs here.
Effect::~Effect() { detachAll(); }

void Effect::clear() { visual.reset(); }

// ---------------------------------------------------------------------------------------------
// Definition

tq::ResourceState Effect::load(const std::string& path, tq::ResourceManager* manager, EffectVisual keep) {
    const tq::ResourceState read = loadFromFile(path, manager);
    // Reading may have just made a visual, so forgetting it has to come after the read.
    if (keep == EffectVisual::Forget)
        visual.reset();
    return read;
}

tq::ResourceState Effect::loadForSkill(tq::ResourceManager* manager, EffectVisual keep) {
    return load(effectXmlPath(category, index, upgraded ? Variant::Upgraded : Variant::Basic), manager, keep);
}

// A missing section leaves its fields as they were, so values set before the read serve as
// defaults. The element itself must not be null.
tq::ResourceState Effect::readXml(const XMLElement* element, tq::ResourceManager*) {
    if (const XMLElement* properties = element->FirstChildElement("properties"))
        readProperties(properties);
    if (const XMLElement* gfx = element->FirstChildElement("gfx"))
        readGfx(gfx);
    return tq::ResourceState::Loaded;
}

void Effect::readProperties(const XMLElement* properties) {
    readDuration(properties);
    if (const XMLElement* slot = properties->FirstChildElement("slot"))
        readSlot(slot);
    if (const XMLElement* target = properties->FirstChildElement("target"))
        readTargets(target);
}

// A duration that is no finite number would never end or end at once by accident: it is refused.
void Effect::readDuration(const XMLElement* properties) {
    const XMLElement* element = properties->FirstChildElement("duration");
    const char* text = element ? element->GetText() : nullptr;
    double seconds = 0;
    // Missing or unreadable text keeps the earlier duration. The scan also accepts "inf" and "nan"
    // as numbers, which is why the finite check follows.
    if (!text || std::sscanf(text, "%lf", &seconds) != 1)
        return;
    if (!std::isfinite(seconds)) {
        tq::logLine("Effect %s: duration \"%s\" ignored, not a finite number", getPath().c_str(),
                    tq::escapeForLog(text).c_str());
        return;
    }
    duration = seconds;
}

void Effect::readSlot(const XMLElement* slot) {
    bool buff = false;
    bool enchant = false;
    bool instant = false;
    slot->QueryBoolAttribute("buff", &buff);
    slot->QueryBoolAttribute("enchant", &enchant);
    slot->QueryBoolAttribute("instant", &instant);
    // When several flags are set the first in this order wins: buff and enchant together give
    // Buff. A slot element with no flag set gives None, while a missing one leaves the kind alone.
    kind = buff      ? EffectSlotKind::Buff
           : enchant ? EffectSlotKind::Enchant
           : instant ? EffectSlotKind::Instant
                     : EffectSlotKind::None;
}

void Effect::readTargets(const XMLElement* target) {
    // An absent or malformed attribute leaves its flag untouched. With friend="false" and
    // friendly="true" the result is true, because the later entry overwrites the earlier one.
    for (const auto& [name, flag] : kTargetFlags)
        target->QueryBoolAttribute(name, &(targets.*flag));
}

void Effect::readGfx(const XMLElement* gfx) {
    askVisual(gfx);
    const std::pair<const char*, std::string*> paths[] = {{"attachmentFX", &attachmentPath},
                                                          {"attachmentFXPlayer", &playerAttachmentPath}};
    for (const auto& [name, path] : paths) {
        const XMLElement* reference = gfx->FirstChildElement(name);
        if (!reference)
            continue;
        const char* rid = reference->Attribute("rid");
        if (!rid || std::strlen(rid) < kFilePrefixLength) {
            tq::logLine("Effect %s: \"%s\" without a file reference ignored", getPath().c_str(), name);
            continue;
        }
        *path = rid + kFilePrefixLength;
    }
    if (const XMLElement* icon = gfx->FirstChildElement("icon"))
        icon->QueryUnsignedAttribute("id", &iconId);
}

// The presentation makes the effect's visual from the listed ones, picking with a generator of its
// own: the match's draws are the rules' alone.
void Effect::askVisual(const XMLElement* gfx) {
    std::vector<const XMLElement*> listed;
    for (const XMLElement* entry = gfx->FirstChildElement("boardFX"); entry; entry = entry->NextSiblingElement("boardFX"))
        listed.push_back(entry);
    // With nothing listed the current visual stays, so a second read without boardFX entries does
    // not drop it.
    if (listed.empty())
        return;
    visual = context.presentation().makeBoardFX(*this, listed);
}

std::unique_ptr<AttachmentFX> Effect::askAttachment(AttachmentSite site) const {
    return context.presentation().makeAttachment(*this, site);
}

// ---------------------------------------------------------------------------------------------
// Targets

bool Effect::appliesTo(const Elemental* unit) const {
    // Without an owner there is no side to compare with, so every unit is refused.
    if (!owner || !unit)
        return false;
    // A unit without an owner counts as an enemy. Skill immunity is looked at only on the enemy
    // branch, so an immune friendly unit still passes.
    const bool friendly = unit->owner && unit->owner->side == owner->side;
    const bool sidePasses =
        friendly ? targets.friendly : targets.enemy && (!unit->skillinmune || ignoresSkillImmunity);
    return sidePasses && passesElementsAndHeight(*unit);
}

// Grounded is below the match's aerial rail.
bool Effect::passesHeight(const Elemental& unit) const {
    // The comparison is strict: with the rail at 5, a unit at 4.9 is grounded and one at exactly 5
    // is not.
    const bool grounded = unit.transform.position.y < context.settings.aerialRail;
    return grounded == targets.ground;
}

// Each target is optional and they are handled independently, so one cast may name several. The
// owner must be set first, since the filtered attachments depend on it.
void Effect::setUp(GamePlayer* player, BoardLane* targetLane, Elemental* unit) {
    if (player)
        setUpPlayer(*player);
    if (targetLane)
        setUpLane(*targetLane);
    if (unit)
        attachUnit(unit, UnitAttach::Filtered);
}

// An instant takes the player's units of the moment and lists the player on its own side only.
void Effect::setUpPlayer(GamePlayer& player) {
    if (kind != EffectSlotKind::Instant) {
        attachPlayer(&player);
        return;
    }
    for (const std::unique_ptr<Elemental>& unit : player.units())
        attachUnit(unit.get(), UnitAttach::Filtered);
    listPlayerSilently(player);
}

void Effect::setUpLane(BoardLane& target) {
    // An instant records the lane without taking a slot, so the buff and enchant already there
    // stay in place.
    if (kind == EffectSlotKind::Instant) {
        for (Elemental* unit : target.units)
            attachUnit(unit, UnitAttach::Filtered);
        lane = &target;
        return;
    }
    // On a hand-over the lane is already this effect's own. Taking the slot again would find this
    // effect in it and expire it.
    if (&target != lane)
        takeSlot(target);
    // Enchants stop here, holding just the slot. A buff goes on to attach whole sides, which needs
    // an owner to tell them apart.
    if (kind != EffectSlotKind::Buff || !owner)
        return;
    if (targets.friendly)
        attachSide(owner);
    if (targets.enemy)
        attachSide(opponentOf(*owner));
}

// A lane holds one buff and one enchant; an owner holds an enchant of a key on one lane only.
void Effect::takeSlot(BoardLane& target) {
    // An effect still sitting in a slot must be detached before it takes another lane, or the old
    // lane would keep pointing at it.
    TQ_ASSERT(!lane || (lane->laneBuff != this && lane->laneEnchant != this));
    lane = &target;
    // Done before this effect enters the slot, so the lane slots still hold only earlier effects.
    if (kind == EffectSlotKind::Enchant && enchantUnique && target.board)
        target.board->expireLaneEffects(key(), owner);
    if (kind == EffectSlotKind::Buff) {
        // The old buff's expire runs its end hook and empties the slot through detachAll. The new
        // buff goes in afterwards, and the board recounts once it is in place.
        if (target.laneBuff)
            target.laneBuff->expire();
        target.laneBuff = this;
        if (target.board)
            target.board->countUniqueLaneBuffs();
    } else if (kind == EffectSlotKind::Enchant) {
        // On a lane without an owner the displaced enchant is cancelled rather than ended; see
        // expire.
        if (target.laneEnchant)
            target.laneEnchant->expire();
        target.laneEnchant = this;
    }
}

void Effect::attachSide(GamePlayer* side) {
    if (!side)
        return;
    for (const std::unique_ptr<Elemental>& unit : side->units())
        attachUnit(unit.get(), UnitAttach::Filtered);
    attachPlayer(side);
}

GamePlayer* Effect::opponentOf(const GamePlayer& player) const {
    // Sides are numbered 1 and 2, so 3 - 1 gives 2 and 3 - 2 gives 1.
    return context.player(3 - player.side);
}

// Membership is asked of the unit's short list: a buff may carry a whole side.
bool Effect::attachUnit(Elemental* unit, UnitAttach attach) {
    if (!unit || (attach == UnitAttach::Filtered && !appliesTo(unit)))
        return false;
    TQ_ASSERT(lists(unit->effects(), this) == lists(units_, unit));
    // The unit decides whether it takes the effect, and units_ grows only when it does, which
    // keeps both lists in agreement. The result says that the filter let the unit pass, so it is
    // true even when addEffect declines.
    if (unit->addEffect(this))
        units_.push_back(unit);
    return true;
}

void Effect::attachPlayer(GamePlayer* player) {
    // A player already listed is not told again, so repeated set-ups add no duplicate.
    if (!player || lists(players_, player))
        return;
    players_.push_back(player);
    player->addEffect(this);
}

void Effect::listPlayerSilently(GamePlayer& player) {
    if (!lists(players_, &player))
        players_.push_back(&player);
}

// The unit has let go of the effect already, unless asked to here.
void Effect::detachUnit(Elemental* unit, UnitDetach detach) {
    // Quiet, because the removal from units_ and the hook follow right here.
    if (detach == UnitDetach::AlsoFromUnit)
        unit->detachEffect(this, EffectDetach::Quiet);
    TQ_ASSERT(!lists(unit->effects(), this));
    // The hook runs only if the unit was really listed, so detaching the same unit twice reports
    // it once. It runs after the erase and therefore sees the list without the unit.
    const size_t removed = std::erase(units_, unit);
    for (size_t i = 0; i < removed; ++i)
        onUnitDetached(unit);
}

void Effect::detachPlayer(GamePlayer* player) {
    const size_t removed = std::erase(players_, player);
    for (size_t i = 0; i < removed; ++i)
        onPlayerDetached(player);
}

// Quiet drops call nothing back, so the lists stay as they are while they are walked, and keep
// their room for the next attachment (a buff's hand-over lets go of a whole side and takes one).
void Effect::releaseTargets() {
    for (GamePlayer* player : players_)
        player->removeEffect(this, EffectDetach::Quiet);
    players_.clear();
    for (Elemental* unit : units_)
        unit->detachEffect(this, EffectDetach::Quiet);
    units_.clear();
}

// ---------------------------------------------------------------------------------------------
// Life

void Effect::cast(GamePlayer* caster, GamePlayer* player, BoardLane* targetLane, Elemental* unit) {
    // The owner comes first: appliesTo refuses every unit while it is null, and a lane buff would
    // attach no side.
    owner = caster;
    setUp(player, targetLane, unit);
    begin();
}

void Effect::begin() {
    startTime = context.matchTime();
    // The end time is set before onStart so that a subclass can change it there. The visual enters
    // after onStart and the world is told last, so both see the started effect.
    refreshEndTime();
    onStart();
    if (visual)
        visual->enter(*this);
    context.world.notifyEffectCast(*this);
}

// A duration of 5 started at 12 ends at 17, and 0 ends at the first update. A negative duration
// gives a negative end time, which update takes as no time limit.
void Effect::refreshEndTime() { endTime = duration >= 0 ? startTime + duration : duration; }

void Effect::update() {
    if (isAttached()) {
        const double now = context.matchTime();
        // The update that reaches the end time expires the effect without a last tick.
        if (endTime >= 0 && now >= endTime)
            expire();
        else
            onTick();
    }
    // Runs for a detached effect too, so the visual can play out its exit.
    if (visual)
        visual->update();
}

void Effect::expire() {
    // An enchant whose lane has no owner is cancelled, not ended. In both branches the hooks run
    // while owner, lane and targets are still set; detachAll clears them afterwards.
    if (kind == EffectSlotKind::Enchant && lane && !lane->owner) {
        onCancel();
        if (visual)
            visual->cancel();
    } else {
        onEnd();
        if (visual)
            visual->exit();
    }
    detachAll();
}

void Effect::detachAll() {
    owner = nullptr;
    // The lane is forgotten at once but kept in a local for the clean-up. Each slot is emptied
    // only if it still holds this effect, and the board recounts after that. A second call finds
    // nothing left and changes nothing.
    BoardLane* held = std::exchange(lane, nullptr);
    const bool wasBuff = held && held->laneBuff == this;
    if (wasBuff)
        held->laneBuff = nullptr;
    if (held && held->laneEnchant == this)
        held->laneEnchant = nullptr;
    releaseTargets();
    if (wasBuff && held->board)
        held->board->countUniqueLaneBuffs();
}

// The new owner is set before the targets are taken again, so that a buff attaches by the sides
// of whoever holds its lane now.
void Effect::handOver(GamePlayer* newOwner, GamePlayer* previousOwner) {
    // Losing the owner runs the hooks while the targets are still attached, then releases them.
    // The lane and the old owner stay recorded, so the buff keeps its slot and a later hand-over
    // can attach sides again.
    if (!newOwner) {
        onOwnerLost(previousOwner);
        if (visual)
            visual->onOwnerLost(previousOwner);
    }
    releaseTargets();
    if (!newOwner)
        return;
    owner = newOwner;
    // Only the lane is set up again; units or players that were attached in any other way are not
    // taken back.
    setUp(nullptr, lane, nullptr);
    onOwnerGained();
    if (visual)
        visual->onOwnerGained();
}

// Any single link keeps the effect ticking, even if its owner is all that remains.
bool Effect::isAttached() const { return owner || lane || !units_.empty() || !players_.empty(); }

bool Effect::isFinished() const { return !isAttached() && (!visual || visual->isFinished()); }

// ---------------------------------------------------------------------------------------------
// Notices with the visual's hooks

void Effect::notifyUnitEnterLane(Elemental* unit) {
    // The rule hook goes first and its answer decides whether the visual activates on the unit.
    // The visual hears of the event either way.
    const bool acted = onUnitEnterLane(unit);
    if (!visual)
        return;
    visual->onUnitEnteredLane(*unit);
    if (acted)
        visual->activate(*unit);
}

void Effect::notifyUnitLeaveLane(Elemental* unit) {
    const bool acted = onUnitLeaveLane(unit);
    if (!visual)
        return;
    visual->onUnitLeftLane(*unit);
    if (acted)
        visual->deactivate(*unit);
}

void Effect::notifyUnitRemovedFromLane(Elemental* unit) {
    onUnitRemovedFromLane(unit);
    if (visual)
        visual->onUnitLeavingLane(*unit);
}

void Effect::notifyCaptureStart(Elemental* unit) {
    const bool acted = onCaptureStart(unit);
    if (!visual)
        return;
    visual->onCaptureStarted(*unit);
    if (acted)
        visual->activate(*unit);
}

bool Effect::notifyUnitCloned(Elemental* clone) {
    const bool taken = onUnitCloned(clone);
    if (visual) {
        visual->onUnitCloned(*clone);
        if (taken)
            visual->activate(*clone);
    }
    // The hook's answer goes back to the caller whether or not there is a visual.
    return taken;
}

void Effect::notifyUnitHit(Elemental* unit, Elemental* attacker) {
    const bool acted = onUnitHit(unit, attacker);
    if (!visual)
        return;
    visual->onUnitHit(*unit, attacker);
    // The activation is shown on the attacker, not on the unit hit, and is skipped when the hit
    // has no attacker.
    if (acted && attacker)
        visual->activate(*attacker);
}

void Effect::notifyUnitDamaged(Elemental* unit, Elemental* killer) {
    onUnitDamaged(unit, killer);
    if (visual)
        visual->onUnitDamaged(*unit, killer);
}

void Effect::notifyOwnerSkillCast(Skill* skill) {
    // Unlike in the other notices, the visual is told before the rule hook, so it sees the effect
    // as it was before the rules react.
    if (visual)
        visual->onOwnerCast(*skill);
    onOwnerSkillCast(skill);
}

void Effect::notifyUnitSpawned(Elemental* unit) {
    const bool acted = onUnitSpawned(unit);
    if (!visual)
        return;
    visual->onUnitSpawned(*unit);
    if (acted)
        visual->activate(*unit);
}

// ---------------------------------------------------------------------------------------------
// Global effects

void Effect::startGlobally() {
    // Skips begin, so neither onStart nor the cast notice runs. The attached players keep it
    // updating, and the negative end time keeps update from expiring it.
    for (int side = 1; side <= 2; ++side)
        attachPlayer(context.player(side));
    endTime = -1;
    showOnSkillBars();
}

void Effect::attachPlayersSilently() {
    for (int side = 1; side <= 2; ++side) {
        GamePlayer* player = context.player(side);
        // Both players must exist here, since each is dereferenced. They are listed without being
        // told of the effect.
        listPlayerSilently(*player);
    }
}

void Effect::showOnSkillBars() const {
    char token[32];
    // Index 7 gives "@GE_0007_Description@". Even the longest 32-bit index makes 28 characters,
    // which fits the buffer with its terminator.
    std::snprintf(token, sizeof token, "@GE_%04d_Description@", static_cast<int>(index));
    for (GamePlayer& player : context.players) {
        player.skillBar().showGlobalEffect(iconId, token);
    }
}
