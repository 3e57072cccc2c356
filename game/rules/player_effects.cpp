/*
 * Applies effects that change a side's resource rates, cooldowns, tower, skill costs and charges,
 * and puts their icons in the bars. Each readXml takes its own elements from "properties" and then
 * leaves the result to Effect::readXml. Resource and cooldown changes are filed under the effect's
 * serial, and the same serial takes them back at the end. EffectHack rewrites the owner's skills
 * at its start and has no end of its own here. EffectTime works through two further effects on the
 * opponent, remembered by serial and expired along with it. Several effects end themselves by
 * setting endTime to a moment already reached.
 */
#include "game/rules/player_effects.h"

#include "game/rules/board.h"
#include "game/rules/board_lane.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect_numbers.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill.h"
#include "game/rules/skill_bar_view.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

using tinyxml2::XMLElement;

// Sides are compared by number, not by pointer. An effect without an owner counts as the other
// side's and so shows as a debuff.
bool sameSide(const GamePlayer* player, const GamePlayer* owner) { return owner && player->side == owner->side; }

// A factor of 0 cannot have been meant to wipe a rate out for good: it leaves the rate alone.
float factorOf(float amount) { return amount == 0 ? 1.0f : amount; }

} // namespace

// A null bar is accepted, so callers can pass on whatever bar a side has.
void iconOn(BuffBarView* bar, const Effect& effect) {
    if (bar)
        bar->addEffect(effect);
}

void iconOff(BuffBarView* bar, const Effect& effect) {
    if (bar)
        bar->removeEffect(effect);
}

void showIconToPlayers(const Effect& effect) {
    for (GamePlayer* player : effect.players()) {
        if (sameSide(player, effect.owner)) {
            iconOn(player->buffBar(), effect);
        } else {
            // An effect from the other side shows twice: as a debuff for the player it rests on
            // and as a buff for its owner.
            iconOn(player->debuffBar(), effect);
            iconOn(effect.owner ? effect.owner->buffBar() : nullptr, effect);
        }
    }
}

void hideIconFromPlayers(const Effect& effect) {
    for (GamePlayer* player : effect.players())
        iconOff(sameSide(player, effect.owner) ? player->buffBar() : player->debuffBar(), effect);
}

// ---------------------------------------------------------------------------------------------
// EffectResourceMod

tq::ResourceState EffectResourceMod::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const XMLElement* properties = element->FirstChildElement("properties");
    if (const XMLElement* mod = properties ? properties->FirstChildElement("resourceMod") : nullptr) {
        const std::pair<const char*, float*> amounts[] = {
            {"air", &air}, {"water", &water}, {"fire", &fire}, {"earth", &earth}, {"uniqueBuffFactor", &uniqueBuffFactor}};
        for (const auto& [name, field] : amounts)
            readFiniteAttribute(mod, name, *field, *this);
        readTowerHp(*mod);
        mod->QueryBoolAttribute("towerhpOnFinish", &towerHpOnFinish);
        mod->QueryBoolAttribute("towerhpCap", &towerHpCap);
        mod->QueryBoolAttribute("modMultiplier", &modMultiplier);
        // Only an amount above 0 marks its resource as a target, so water at -2 leaves
        // `targets.water` false. This must follow the reads above.
        targets.air = air > 0;
        targets.water = water > 0;
        targets.fire = fire > 0;
        targets.earth = earth > 0;
    }
    if (properties)
        readAddMult(properties->FirstChildElement("cooldownMod"), cooldownAdd, cooldownMult, *this);
    return Effect::readXml(element, manager);
}

// Taken back by its negation, so the amount must have one.
void EffectResourceMod::readTowerHp(const XMLElement& mod) {
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    // Read in 64 bits so that a number too large for the field is noticed. -2147483648 is refused
    // as well, since its negation does not fit 32 bits.
    int64_t read = towerHp;
    if (mod.QueryInt64Attribute("towerhp", &read) != tinyxml2::XML_SUCCESS)
        return;
    if (read < -kLargest || read > kLargest) {
        tq::logLine("Effect %s: \"towerhp\" %lld ignored, out of range", getPath().c_str(), static_cast<long long>(read));
        return;
    }
    towerHp = static_cast<int32_t>(read);
}

// A side still carrying the change (its lane passed straight to another owner) gets it back first.
void EffectResourceMod::onStart() {
    // Back to 0 so that changeRates files the plain amounts first; onTick then adds the lane
    // bonus.
    appliedStep = 0;
    if (changed_)
        onEnd();
    if (!owner)
        return;
    GamePlayer& side = *owner;
    changed_ = &side;
    changeRates(side);
    // Called here so that the lane bonus counts from the start. It needs changed_ already set and
    // returns at once without it.
    onTick();
    side.cooldownModifier.change(serial, cooldownAdd, cooldownMult);
    iconOn(iconBar(side), *this);
    if (!towerHpOnFinish && side.tower)
        side.tower->applyDamage(towerHp, HitpointBounds::Free, HitLayer::Played);
}

void EffectResourceMod::changeRates(GamePlayer& side) {
    // The bonus scales the amounts: with a step of 0.5 and a uniqueBuffFactor of 2, k is 2 and an
    // air amount of 3 becomes 6. At step 0, k is 1.
    const float k = appliedStep * uniqueBuffFactor + 1;
    // The multiplying form leaves k out, which is why onTick skips such effects.
    if (modMultiplier)
        side.changeResources(serial, {0, 0, 0, 0}, {factorOf(air), factorOf(water), factorOf(fire), factorOf(earth)});
    else
        side.changeResources(serial, {k * air, k * water, k * fire, k * earth}, {1, 1, 1, 1});
}

void EffectResourceMod::onTick() {
    // The bonus follows only an effect whose lane still belongs to its owner, and whose owner is
    // the side that received the change.
    if (modMultiplier || !changed_ || changed_ != owner || !lane || lane->owner != owner)
        return;
    // A board value of 1 means no bonus: the step is 0, equal to the starting appliedStep, and
    // nothing is filed again.
    const float step = context.board.uniqueLaneBuffs[static_cast<size_t>(owner->side - 1)] - 1;
    if (appliedStep == step)
        return;
    // Stored before changeRates, which reads it. The old rates are undone first, so that one set
    // at a time stands under this serial.
    appliedStep = step;
    owner->undoResources(serial);
    changeRates(*owner);
}

// Only the first end after a start acts: a lane buff whose lane was lost ended at the hand-over.
void EffectResourceMod::onEnd() {
    if (!changed_)
        return;
    // Emptying changed_ makes a second call return above. The side kept there, not `owner`, gets
    // its change back, since the owner may be another by now.
    GamePlayer& side = *std::exchange(changed_, nullptr);
    side.undoResources(serial);
    side.cooldownModifier.undo(serial);
    iconOff(iconBar(side), *this);
    changeTowerAtEnd(side);
}

// An effect without an end time never runs its full time.
void EffectResourceMod::changeTowerAtEnd(GamePlayer& side) {
    if (towerHp == 0 || !side.tower)
        return;
    if (!towerHpOnFinish) {
        // The start's amount negated, with the same free bounds as at the start.
        side.tower->applyDamage(-towerHp, HitpointBounds::Free, HitLayer::Played);
        return;
    }
    // With an end time of 30, an effect ended at 25 leaves the tower alone, while one ended at 30
    // or later applies the amount.
    const bool ranFullTime = endTime >= 0 && context.matchTime() >= endTime;
    if (ranFullTime)
        side.tower->applyDamage(towerHp, towerHpCap ? HitpointBounds::Clamped : HitpointBounds::Free, HitLayer::Played);
}

// A drain (no amount above 0) shows among the side's debuffs.
BuffBarView* EffectResourceMod::iconBar(GamePlayer& side) const {
    const bool drain = air <= 0 && water <= 0 && fire <= 0 && earth <= 0;
    return drain ? side.debuffBar() : side.buffBar();
}

// ---------------------------------------------------------------------------------------------
// EffectHack

tq::ResourceState EffectHack::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* properties = element->FirstChildElement("properties")) {
        readAddMult(properties->FirstChildElement("speedMod"), speedAdd, speedMult, *this);
        readAddMult(properties->FirstChildElement("cooldownSkillMod"), cooldownAdd, cooldownMult, *this);
        readAddMult(properties->FirstChildElement("durationSkillMod"), durationAdd, durationMult, *this);
        readAddMult(properties->FirstChildElement("costSkillMod"), costAdd, costMult, *this);
    }
    return Effect::readXml(element, manager);
}

// The base cost follows: the cost rules that start from it would otherwise undo a change meant to
// last the match.
void EffectHack::onStart() {
    if (!owner)
        return;
    for (const std::unique_ptr<Skill>& skill : owner->skills) {
        if (!skill)
            continue;
        // The addition comes before the factor: a cost of 5 with add 1 and factor 0.5 becomes 3.
        // Another start works on the changed values, so such effects compound.
        skill->cost = (costAdd + skill->cost) * costMult;
        skill->baseCost = skill->cost;
        skill->cooldownTime = (cooldownAdd + skill->cooldownTime) * cooldownMult;
    }
}

// Speed is changed as a unit spawns; onStart does not touch units already on the board.
bool EffectHack::onUnitSpawned(Elemental* unit) {
    unit->modifyMovement(speedAdd, speedMult);
    return false;
}

// ---------------------------------------------------------------------------------------------
// EffectPotion

tq::ResourceState EffectPotion::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const XMLElement* properties = element->FirstChildElement("properties");
    const XMLElement* amount = properties ? properties->FirstChildElement("potion") : nullptr;
    // Starts from the current amount, which stands when the element is missing, unreadable or not
    // finite.
    float read = potion;
    if (amount && amount->QueryFloatText(&read) == tinyxml2::XML_SUCCESS) {
        if (std::isfinite(read))
            potion = read;
        else
            tq::logLine("Effect %s: \"potion\" ignored, not a finite number", getPath().c_str());
    }
    return Effect::readXml(element, manager);
}

// The HUD groups icons, but a side without a skill bar holds one potion too: the side's own list
// is counted.
void EffectPotion::onStart() {
    if (!owner)
        return;
    iconOn(owner->buffBar(), *this);
    // The later potion gives way: an end time of 0 is already reached, so onOwnerSkillCast refuses
    // it even before it expires.
    if (owner->countLiveEffects(key(), this) > 0)
        endTime = 0;
}

void EffectPotion::onEnd() { iconOff(owner ? owner->buffBar() : nullptr, *this); }

// A potion that is due (used up, or a second one) refills nothing before its expiry.
bool EffectPotion::onOwnerSkillCast(Skill* skill) {
    const double now = context.matchTime();
    // Casting the potion's own skill does not use the potion up.
    if (skill->key() == key() || (endTime >= 0 && now >= endTime))
        return false;
    skill->addCharge(potion);
    if (skill->cooldown)
        skill->cooldown->reset();
    // One cast uses it up; a further cast before the expiry fails the test above.
    endTime = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// EffectTime

void EffectTime::onStart() {
    showIconToPlayers(*this);
    // 3 minus the side gives the other one: 2 for side 1, and 1 for side 2.
    GamePlayer* opponent = owner ? context.player(3 - owner->side) : nullptr;
    if (!opponent)
        return;
    // Both effects are set up on the opponent, but the slow belongs to this effect's owner and the
    // drain to the opponent itself.
    slowEffect = startOnOpponent(skill_keys::kTimeSlow, upgraded ? Variant::Upgraded : Variant::Basic, owner, *opponent);
    drainEffect = startOnOpponent(skill_keys::kTimeDrain, Variant::Basic, opponent, *opponent);
}

uint64_t EffectTime::startOnOpponent(SkillKey key, Variant variant, GamePlayer* effectOwner, GamePlayer& opponent) {
    Effect* started = context.world.spawnEffect(key, variant);
    // 0 stands for "nothing started", and expireListed skips it.
    if (!started)
        return 0;
    // The owner comes before setUp and begin, because a start may depend on it, as the onStart
    // methods above do.
    started->owner = effectOwner;
    started->setUp(&opponent, nullptr, nullptr);
    started->begin();
    // A serial is kept instead of a pointer, since the effect may end on its own before this one
    // does.
    return started->serial;
}

void EffectTime::onEnd() {
    if (!owner)
        return;
    hideIconFromPlayers(*this);
    expireListed(slowEffect);
    expireListed(drainEffect);
}

void EffectTime::expireListed(uint64_t started) {
    // Looked up anew at the end; one that is gone or no longer attached is left alone.
    Effect* listed = started != 0 ? context.world.findEffect(started) : nullptr;
    if (listed && listed->isAttached())
        listed->expire();
}

bool EffectTime::onPlayerDetached(GamePlayer* /*player*/) {
    // Makes the effect due as of now instead of ending it inside this call.
    endTime = context.matchTime();
    return true;
}
