#include "game/ai/ai_brain.h"

#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/random.h"
#include "engine/core/resource_type_registry.h"
#include "game/ai/ai_attributes.h"
#include "game/rules/cooldown.h"
#include "game/rules/match_context.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"

#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <vector>

TQ_REGISTER_RESOURCE(AIBrain);

static_assert(AIBrain::kTypeId == MatchBrain::kTypeId, "the match recognises brains by this class's type id");

namespace {

using tinyxml2::XMLElement;

// A tally starts at 0, 1 or 2.
constexpr uint32_t kTallyStarts = 3;
// Global effects that let the spawner action cast without a ready spawner, and the one that
// holds back the lane-control skills.
constexpr int kFreeSpawnerEffects[] = {12, 13, 14};
constexpr int kHoldLaneSkillsEffect = 23;

struct FloatField {
    const char* name;
    float AIBrain::*field;
};

constexpr FloatField kPersonalityFloats[] = {
    {"decisiontime", &AIBrain::decisiontime},     {"aggresiveness", &AIBrain::aggresiveness},
    {"defensiveness", &AIBrain::defensiveness},   {"supportiveness", &AIBrain::supportiveness},
    {"control", &AIBrain::control},               {"attackweight", &AIBrain::attackweight},
    {"defenseweight", &AIBrain::defenseweight},   {"supportweight", &AIBrain::supportweight},
    {"controlweight", &AIBrain::controlweight}};

} // namespace

void AIBrain::seed(tq::Random& random) {
    const auto tallyStart = [&random] { return static_cast<int64_t>(random.u32() % kTallyStarts); };
    // One draw per statement: the order is air, water, fire, earth, special.
    ownTally.air = tallyStart();
    ownTally.water = tallyStart();
    ownTally.fire = tallyStart();
    ownTally.earth = tallyStart();
    ownTally.special = tallyStart();
}

void AIBrain::clear() {
    seen1004Unready = false;
    seen807Unready = false;
    freeSpawners = false;
    readyAt = 0.0f;
    readySlot = -1;
    rallyCounter = 0;
}

tq::ResourceState AIBrain::readXml(const XMLElement* element, tq::ResourceManager* /*manager*/) {
    if (const XMLElement* personality = element->FirstChildElement("personality"))
        readPersonality(*personality);
    if (owner) {
        TQ_ASSERT(match_);
        skills.load(*match_, *owner, element->FirstChildElement("aiskillproperties"), getPath());
    }
    return tq::ResourceState::Loaded;
}

void AIBrain::readPersonality(const XMLElement& personality) {
    const std::string file = getPath();
    type = readSignedAttribute(personality, "type", file).value_or(0);
    for (const FloatField& entry : kPersonalityFloats)
        this->*entry.field = readFloatAttribute(personality, entry.name, file).value_or(0.0f);
    const std::optional<double> drunkAfter = readDoubleAttribute(personality, "drunk", file);
    drunkAt = drunkAfter ? gameTime() + *drunkAfter : std::numeric_limits<double>::max();
}

void AIBrain::bind(const BrainBinding& match, GamePlayer& side) {
    match_ = &match.context;
    mode_ = match.mode;
    owner = &side;
    // The last decision's report belongs to an earlier match, whose units and lanes may be gone.
    report.clear();
    reload(tq::ResourceState::LoadRequested, match.context.resources);
    takeMatchRules(match);
}

void AIBrain::takeMatchRules(const BrainBinding& match) {
    for (int effect : match.globalEffects) {
        const bool freeing = std::find(std::begin(kFreeSpawnerEffects), std::end(kFreeSpawnerEffects), effect) !=
                             std::end(kFreeSpawnerEffects);
        if (freeing || effect == kHoldLaneSkillsEffect) {
            (freeing ? freeSpawners : holdLaneSkills) = true;
            break;
        }
    }
    if (match.difficulty > 0 && match.difficultyShow != 0) {
        drunk = false;
        drunkAt = std::numeric_limits<double>::max();
    }
}

double AIBrain::gameTime() const { return match_ ? match_->clock.channelTime(kClockChannel) : 0.0; }

bool AIBrain::castAt(int32_t slot, Elemental* unit, BoardLane* lane) {
    const Skill* skill = skillAt(slot);
    if (!skill)
        return false;
    switch (skill->targetKind) {
    case EffectTargetKind::Tile:
        if (lane)
            cast({.slot = slot, .lane = lane});
        break;
    case EffectTargetKind::Elemental:
        // An action that found the skill by key alone may hold a unit the skill refuses: the
        // action has not acted, and the decision goes on.
        if (!unit || !canTargetElemental(*match_, *skill, *owner, *unit))
            return false;
        cast({.slot = slot, .unit = unit});
        break;
    case EffectTargetKind::Player:
        cast({.slot = slot, .player = unit && unit->owner ? unit->owner : owner});
        break;
    default:
        cast({.slot = slot});
        break;
    }
    return true;
}

bool AIBrain::castPlain(int32_t slot) {
    const Skill* skill = skillAt(slot);
    if (!skill)
        return false;
    if (skill->targetKind == EffectTargetKind::Player)
        cast({.slot = slot, .player = owner});
    else if (skill->targetKind != EffectTargetKind::Tile)
        cast({.slot = slot});
    return true;
}

Skill* AIBrain::skillAt(int32_t slot) const {
    if (!owner || slot < 0 || static_cast<size_t>(slot) >= owner->skills.size())
        return nullptr;
    return owner->skills[static_cast<size_t>(slot)].get();
}

void AIBrain::cast(const AISkillCast& order) {
    // A companion cast starts the side's global cooldown, which would refuse the action's own cast
    // made on the same frame: that cast is not sent, and a later decision may choose it again.
    if (owner->globalCooldown && owner->globalCooldown->active)
        return;
    if (castSkill) {
        castSkill(*owner, order);
        return;
    }
    const CastResult result = owner->castSkill(order.slot, order.player, order.lane, order.unit, order.force);
    if (result != CastResult::Cast && result != CastResult::SelectionStarted)
        ++refusedCasts;
}

void registerAIBrain() { tq::ResourceTypeRegistry::registerClass<AIBrain>({}); }
