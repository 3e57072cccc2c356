/*
 * Casts skill effects for the players on a timer, with no input from them. Reading the definition
 * fills the wave timings and the spell list; a tick first casts the front of the pending queue
 * when its time or a signal has come, then may queue a wave of the next spell. The deciding
 * machine paces the queue by nextCast and signals its casts when online, while the guest parks
 * nextCast at kNoCast and uses up counted signals. The meteor shower wraps the same tick and wakes
 * or suspends a death clone according to the time of the last cast.
 */
#include "game/rules/global_cast_effects.h"

#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "game/rules/board.h"
#include "game/rules/board_fx.h"
#include "game/rules/effect_numbers.h"
#include "game/rules/effect_support.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"

#include <tinyxml2.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace {

using tinyxml2::XMLElement;

// The guest's next cast waits for a signal: the largest single-precision time.
constexpr double kNoCast = std::numeric_limits<float>::max();
// The meteor shower's death clone is awake from the first to the second time after a cast.
constexpr double kWakeAfter = 1.8f;
constexpr double kSleepAfter = 2.5;

// The values are the numbers of a spell's "target" attribute, converted without a check, so
// renumbering them would change what existing definitions do.
enum class Mode : int32_t {
    EveryLane = 0,
    HomeLane = 1,
    MiddleLane = 2,
    OwnPlayer = 3,
    OtherPlayer = 4,
    OwnUnits = 5,
    OtherUnits = 6,
};

Variant variantOf(bool upgraded) { return upgraded ? Variant::Upgraded : Variant::Basic; }

// The side's live units as they stand before the casts, which may add or kill some.
std::vector<Elemental*> unitsOf(const GamePlayer* player) {
    // A null player gives an empty list, so the callers' loops need no check of their own.
    std::vector<Elemental*> found;
    if (player) {
        for (const std::unique_ptr<Elemental>& unit : player->units())
            found.push_back(unit.get());
    }
    return found;
}

} // namespace

using global_spawning::property;

// ---------------------------------------------------------------------------------------------
// GEAutoCast

tq::ResourceState GEAutoCast::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    // The bounce flag is read here and not in readCast, which the meteor shower shares without
    // bouncing.
    readCast(element);
    if (const XMLElement* cast = property(element, "cast"))
        cast->QueryBoolAttribute("bounceMode", &bounce.enabled);
    return Effect::readXml(element, manager);
}

void GEAutoCast::readCast(const XMLElement* element) {
    if (const XMLElement* cast = property(element, "cast")) {
        // Cleared first, so an attribute missing from a present "cast" counts as 0, while a
        // definition without "cast" leaves the four values as they were.
        loop = minLoop = loopDecay = delay = 0;
        readFiniteAttribute(cast, "loop", loop, *this);
        readFiniteAttribute(cast, "minloop", minLoop, *this);
        readFiniteAttribute(cast, "loopDecay", loopDecay, *this);
        readFiniteAttribute(cast, "delay", delay, *this);
    }
    const XMLElement* entry = property(element, "spell");
    for (; entry; entry = entry->NextSiblingElement("elemental")) {
        // A failed query leaves the field's default: without "count" the spell queues no cast, and
        // without "target" it goes to every lane.
        Spell spell;
        entry->QueryIntAttribute("target", &spell.mode);
        entry->QueryIntAttribute("count", &spell.count);
        entry->QueryBoolAttribute("enhanced", &spell.enhanced);
        entry->QueryIntAttribute("id", &spell.id);
        spells.push_back(spell);
    }
}

void GEAutoCast::onStart() {
    // Attached to both players, the effect hears of hits on either tower, which bouncing needs to
    // end its wait.
    for (int side = 1; side <= 2; ++side)
        attachPlayer(context.player(side));
    showOnSkillBars();
    if (context.role.authoritative)
        return;
    // Emptied before subscribing, so a repeated start does not count one signal twice.
    subscriptions.clear();
    subscriptions.push_back(context.bus.subscribe(
        "ServerGEAutoCast", tq::kAnySender, [this](const tq::Message& message) { return onServerAutoCast(message); }));
}

bool GEAutoCast::onServerAutoCast(const tq::Message& /*message*/) {
    // Only counts, and onTick casts. A signal that arrives before the guest has queued its wave
    // therefore stays counted and releases a cast once one is waiting.
    ++remoteSignals;
    return true;
}

void GEAutoCast::onTick() {
    const double now = global_spawning::now(context);
    // At most one cast leaves the queue per tick. Because this runs before startWave, a new wave's
    // first cast goes out on a later tick, even with a delay of 0.
    if (!pending.empty() && (now >= nextCast || remoteSignals > 0))
        castFront(now);
    if (now >= nextWave && !spells.empty() && !bounce.waiting())
        startWave(now);
}

void GEAutoCast::castFront(double now) {
    // Copied, because pop_front destroys the queued element while its spell and side are still
    // needed below.
    const PendingCast front = pending.front();
    pending.pop_front();
    for (int side = 1; side <= 2; ++side) {
        if (front.side == 0 || front.side == side)
            castFor(front.spell, side);
    }
    // Counted from the actual tick and not from the time the cast was due, so a late tick pushes
    // the following casts back too.
    nextCast = now + delay;
    if (context.role.authoritative) {
        if (context.role.online)
            context.bus.send(tq::Message("HostGEAutoCast"));
        return;
    }
    // The count is unsigned: taking one from 0 would wrap round and release casts without end.
    remoteSignals -= remoteSignals > 0 ? 1 : 0;
    nextCast = kNoCast;
}

// Queues one wave and sets the time of the next. A spell with a count of 0 adds no cast, yet still
// uses its turn in the list, shrinks the spacing and passes the bounce turn.
void GEAutoCast::startWave(double now) {
    const Spell& spell = spells[spellIndex];
    spellIndex = (spellIndex + 1) % spells.size();
    // With casts still waiting, nextCast keeps its pace and the new casts join behind them. On the
    // guest, kNoCast leaves the signals as the only trigger.
    if (pending.empty())
        nextCast = context.role.authoritative ? now + delay : kNoCast;
    // The side must be read before bounce.pass below hands the turn on; 0 stands for both sides
    // when no side holds it.
    const PendingCast cast = {.spell = spell, .side = bounce.side ? bounce.side->side : 0};
    for (int32_t i = 0; i < spell.count; ++i) {
        if (pending.size() >= PendingUnits::kCapacity) {
            if (!std::exchange(dropNoticed_, true))
                tq::logLine("Effect %s: %zu casts wait already; further casts are dropped", getPath().c_str(),
                            PendingUnits::kCapacity);
            break;
        }
        pending.push_back(cast);
    }
    nextWave = now + loop;
    const float spacing = static_cast<float>(nextWave - now);
    // The decay is a share of the spacing just used, with minLoop as the floor. With loop 10,
    // loopDecay 0.1 and minLoop 8.5, the waves follow after 10, then 9, then 8.5 seconds, since
    // 8.1 would fall below the floor.
    loop = std::max(minLoop, loop - spacing * loopDecay);
    bounce.pass(context);
}

bool GEAutoCast::onTowerHit(Elemental* unit) {
    if (unit)
        bounce.struck(context, *unit);
    return false;
}

void GEAutoCast::castFor(const Spell& spell, int side) {
    GamePlayer* caster = context.player(side);
    GamePlayer* other = otherSide(context, caster);
    if (!caster)
        return;
    std::vector<BoardLane>& lanes = context.board.lanes;
    switch (static_cast<Mode>(spell.mode)) {
    case Mode::EveryLane:
        castOnEveryLane(spell, *caster);
        break;
    case Mode::HomeLane:
        castOne(spell, *caster, nullptr, context.board.laneBySide(side, 0), nullptr);
        break;
    case Mode::MiddleLane:
        // The integer half picks index 2 of five lanes, and also index 2 of four.
        castOne(spell, *caster, nullptr, lanes.empty() ? nullptr : &lanes[lanes.size() / 2], nullptr);
        break;
    case Mode::OwnPlayer:
        castOne(spell, *caster, caster, nullptr, nullptr);
        break;
    case Mode::OtherPlayer:
        castOne(spell, *caster, other, nullptr, nullptr);
        break;
    case Mode::OwnUnits:
    case Mode::OtherUnits:
        for (Elemental* unit : unitsOf(static_cast<Mode>(spell.mode) == Mode::OwnUnits ? caster : other))
            castOne(spell, *caster, nullptr, nullptr, unit);
        break;
    }
}

void GEAutoCast::castOne(const Spell& spell, GamePlayer& caster, GamePlayer* player, BoardLane* lane,
                         Elemental* unit) {
    Effect* made = context.world.spawnEffect(spell.id, variantOf(spell.enhanced));
    if (!made) {
        tq::logLine("Effect %s: key %d makes no effect", getPath().c_str(), spell.id);
        return;
    }
    // Muted before the cast, so that a sound started by casting is already silent for side 2.
    if (made->visual)
        made->visual->setMuted(caster.side == 2);
    made->cast(&caster, player, lane, unit);
}

// One effect per lane, in lane order, each read for the key and taken by the match.
void GEAutoCast::castOnEveryLane(const Spell& spell, GamePlayer& caster) {
    for (BoardLane& lane : context.board.lanes) {
        std::unique_ptr<Effect> made = createEffect(context, spell.id, variantOf(spell.enhanced));
        if (!made) {
            tq::logLine("Effect %s: key %d makes no effect", getPath().c_str(), spell.id);
            // The key and variant are the same for all lanes, so a key without a class would fail
            // on the rest as well; one log line is enough.
            return;
        }
        made->loadForSkill(context.resources, EffectVisual::Keep);
        // The move empties made, so the cast goes through the pointer that the world returns.
        Effect* effect = context.world.addEffect(std::move(made));
        if (effect->visual)
            effect->visual->setMuted(caster.side == 2);
        effect->cast(&caster, nullptr, &lane, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// GEMeteorShower

tq::ResourceState GEMeteorShower::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    readCast(element);
    return Effect::readXml(element, manager);
}

void GEMeteorShower::onStart() {
    GEAutoCast::onStart();
    // The clone belongs to no player and is cast without targets. It starts suspended, and onTick
    // opens its window.
    auto made = std::make_unique<GEDeathClone>(context, 0, 0, Variant::Upgraded);
    made->targets = {.air = true,
                     .water = true,
                     .fire = true,
                     .earth = true,
                     .weak = true,
                     .strong = true,
                     .ground = true,
                     .aerial = true,
                     .friendly = true,
                     .enemy = true};
    made->ignoresSkillImmunity = false;
    made->suspended = true;
    made->cast(nullptr, nullptr, nullptr, nullptr);
    // The serial is kept in place of a pointer, so a clone that the world has dropped is looked up
    // as null and not used after its end.
    deathCloneSerial = context.world.addEffect(std::move(made))->serial;
    showOnSkillBars();
}

GEDeathClone* GEMeteorShower::deathClone() const {
    Effect* found = deathCloneSerial != 0 ? context.world.findEffect(deathCloneSerial) : nullptr;
    return dynamic_cast<GEDeathClone*>(found);
}

void GEMeteorShower::onTick() {
    const double now = global_spawning::now(context);
    if (GEDeathClone* clone = deathClone()) {
        // The order of the two tests matters, as a time past the second limit passes both and must
        // end suspended. After a lone cast at 10 s the clone wakes at 11.8 s and sleeps again from
        // 12.5 s.
        if (now - lastCast >= kWakeAfter)
            clone->suspended = false;
        if (now - lastCast >= kSleepAfter)
            clone->suspended = true;
    }
    // Repeats the timed half of the base tick's condition, and must come before that tick, which
    // pops the cast and moves nextCast. On the guest nextCast is kNoCast while casts wait, so a
    // signal does not pass this test.
    if (!pending.empty() && now >= nextCast)
        lastCast = now;
    GEAutoCast::onTick();
}
