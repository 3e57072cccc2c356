/*
 * Builds a skill from its XML definition and keeps its charge and cooldowns. load() reads cost,
 * charges, target words and cooldowns in turn, saves the resulting numbers for
 * restoreDefinitionNumbers(), and makes the effect prototype last. After that, addCharge() fills
 * the skill, and startCooldowns() empties it and sets its timers going. The cast methods here only
 * report success.
 */
#include "game/rules/skill.h"

#include "engine/core/assert.h"
#include "engine/core/resource_manager.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>

namespace {

using tinyxml2::XMLElement;

// The order fixes costElement, which is the position plus one: fire gives 3.
constexpr const char* kCostNames[kElementCount] = {"air", "water", "fire", "earth"};

// Sets the flag of each word of the attribute found in the table; other words are ignored.
struct WordFlag {
    const char* word;
    bool Skill::*flag;
};

void readWords(const XMLElement* element, const char* attribute, Skill& skill, std::initializer_list<WordFlag> table) {
    const char* text = element->Attribute(attribute);
    if (!text)
        return;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // The scan goes on after a match, so a word listed twice, such as "nobase", sets both its
        // flags.
        for (const WordFlag& entry : table) {
            if (word == entry.word)
                skill.*entry.flag = true;
        }
    }
}

EffectTargetKind selectorKind(const char* selector) {
    const std::string_view text = selector ? selector : "";
    if (text == "player")
        return EffectTargetKind::Player;
    if (text == "elemental")
        return EffectTargetKind::Elemental;
    if (text == "tile")
        return EffectTargetKind::Tile;
    return EffectTargetKind::None;
}

} // namespace

const char* castResultName(CastResult result) {
    // Indexed by the enumerator's value, so the names must stay in the order of CastResult.
    static constexpr const char* kNames[] = {"cast",    "selection started", "global cooldown", "not ready",
                                             "target refused", "no effect", "no skill", "not playing"};
    return kNames[static_cast<size_t>(result)];
}

Skill::Skill(MatchContext& context, int32_t category, int32_t index, Variant variant)
    : context_(context), category_(category), index_(index), upgraded_(variant == Variant::Upgraded) {}

Skill::~Skill() = default;

const tinyxml2::XMLDocument* Skill::definition() const {
    tq::ResourceManager* manager = context_.resources;
    if (!manager)
        return nullptr;
    const std::string& key = manager->xmlKey();
    const std::string folder = keyFolder(category_, index_);
    const tinyxml2::XMLDocument* doc = nullptr;
    if (upgraded_)
        doc = manager->getXmlDocument(folder + "skill+.xml", key.data(), key.size(), false, false);
    // An upgraded skill for which no document was obtained falls back to the basic definition.
    if (!doc)
        doc = manager->getXmlDocument(folder + "skill.xml", key.data(), key.size(), false, false);
    return doc;
}

const XMLElement* Skill::costElementOf(const tinyxml2::XMLDocument* doc) const {
    const XMLElement* properties = doc ? doc->FirstChildElement("properties") : nullptr;
    return properties ? properties->FirstChildElement("cost") : nullptr;
}

void Skill::readCostAttributes(const XMLElement* costNode) {
    for (int32_t element = 0; element < kElementCount; ++element) {
        const char* value = costNode->Attribute(kCostNames[element]);
        if (!value)
            continue;
        // With air at 0 and fire at 40, air sets cost to 0 and the loop goes on to fire, giving
        // costElement 3. If none is positive, cost keeps the last number parsed, while baseCost
        // and costElement stay as they were.
        std::sscanf(value, "%f", &cost);
        // One element counts: the first with a positive cost.
        if (cost > 0) {
            baseCost = cost;
            costElement = element + 1;
            return;
        }
    }
}

// Rereads the cost alone; the numbers load() saved for restoring are not touched.
bool Skill::readCost() {
    const XMLElement* element = costElementOf(definition());
    if (!element)
        return false;
    readCostAttributes(element);
    return true;
}

bool Skill::load(int playerSide) {
    // Set first, because the cooldown's name and the prototype's owner depend on it.
    side = playerSide;
    const tinyxml2::XMLDocument* doc = definition();
    const XMLElement* costNode = costElementOf(doc);
    if (!costNode)
        return false;
    readCostAttributes(costNode);
    // A cost element was found, so neither the document nor its properties can be null here.
    const XMLElement* properties = doc->FirstChildElement("properties");
    const XMLElement* charges = properties->FirstChildElement("charges");
    // Failing here leaves the cost just read in place.
    if (!charges)
        return false;
    charges->QueryFloatAttribute("initial", &charge);
    charges->QueryFloatAttribute("max", &maxCharge);
    readTarget(properties);
    readCooldowns(properties);
    // Saved after readCooldowns(), so that cooldownTime already holds the default that replaces a
    // negative time.
    definitionCost_ = cost;
    definitionBaseCost_ = baseCost;
    definitionCooldownTime_ = cooldownTime;
    makePrototype();
    return true;
}

// Charge, costElement and the global cooldown time are left as they are.
void Skill::restoreDefinitionNumbers() {
    cost = definitionCost_;
    baseCost = definitionBaseCost_;
    cooldownTime = definitionCooldownTime_;
}

void Skill::readTarget(const XMLElement* properties) {
    const XMLElement* target = properties->FirstChildElement("target");
    if (!target)
        return;
    targetKind = selectorKind(target->Attribute("selector"));
    readWords(target, "elementals", *this, {{"friendly", &Skill::unitsFriendly}, {"enemy", &Skill::unitsEnemy}});
    readWords(target, "tiles", *this,
              {{"friendly", &Skill::lanesFriendly},
               {"enemy", &Skill::lanesEnemy},
               {"neutral", &Skill::lanesNeutral},
               {"middle", &Skill::lanesMiddle},
               {"nobase", &Skill::noOwnBase},
               {"nobase", &Skill::noEnemyBase},
               {"nobaseFriendly", &Skill::noOwnBase},
               {"nobaseEnemy", &Skill::noEnemyBase}});
    readWords(target, "players", *this, {{"friendly", &Skill::playersFriendly}, {"enemy", &Skill::playersEnemy}});
}

void Skill::readCooldowns(const XMLElement* properties) {
    std::string name = "Default";
    if (const XMLElement* own = properties->FirstChildElement("cooldown")) {
        const char* given = own->Attribute("name");
        name = given ? given : "";
        own->QueryDoubleAttribute("time", &cooldownTime);
    }
    // The side is part of the name, which keeps the two sides apart: "Default1" and "Default2". A
    // cooldown element without a name attribute yields the side's number alone.
    cooldown = context_.sharedCooldown(name + std::to_string(side));
    if (cooldownTime < 0)
        cooldownTime = cooldown->defaultDuration;
    if (const XMLElement* gcd = properties->FirstChildElement("gcd"))
        gcd->QueryDoubleAttribute("time", &globalCooldownTime);
    const GamePlayer* player = context_.player(side);
    // Without a player or its global cooldown, a negative time stays negative.
    if (globalCooldownTime < 0 && player && player->globalCooldown)
        globalCooldownTime = player->globalCooldown->defaultDuration;
}

void Skill::makePrototype() {
    prototype = createEffect(context_, key(), upgraded_ ? Variant::Upgraded : Variant::Basic);
    // load() still returns true without a prototype, so code using it must allow for null.
    if (!prototype)
        return;
    prototype->loadForSkill(context_.resources, EffectVisual::Forget);
    prototype->owner = context_.player(side);
}

void Skill::endInteraction(GamePlayer& /*player*/) {}

// Touches neither the charge nor the cooldowns.
CastResult Skill::castNow(GamePlayer& /*player*/) { return CastResult::Cast; }

CastResult Skill::castOn(GamePlayer& /*caster*/, GamePlayer* /*targetPlayer*/, BoardLane* /*targetLane*/,
                         Elemental* /*targetUnit*/, CastForce /*force*/) {
    return CastResult::Cast;
}

float Skill::addCharge(float amount) {
    previousCharge = charge;
    // The division below needs a positive cost; this form of the test also catches NaN. The skill
    // is then simply full and the whole amount goes back to the caller.
    if (!(cost > 0)) {
        charge = maxCharge;
        return amount;
    }
    // Charge is counted in multiples of the cost. With cost 50, maxCharge 2 and charge 1.5, an
    // amount of 40 gives 2.3: charge stops at 2, and 0.3 times 50, or 15, is returned as left
    // over.
    const float filled = charge + amount / cost;
    charge = filled < maxCharge ? filled : maxCharge;
    return filled > maxCharge ? cost * (filled - maxCharge) : 0.0f;
}

void Skill::startCooldowns(GamePlayer& player) {
    TQ_ASSERT(cooldown);
    // All the charge goes, even when maxCharge allows more than one cost's worth.
    charge = 0;
    player.cooldownModifier.setBase(cooldownTime);
    // The player's modifier applies to the skill's own cooldown; the global one starts with its
    // time unmodified.
    cooldown->start(player.cooldownModifier.value);
    if (player.globalCooldown)
        player.globalCooldown->start(globalCooldownTime);
}
