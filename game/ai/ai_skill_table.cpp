/*
 * Keeps one scored record for each of a side's skills that the XML describes, and answers which
 * skill slot best fits a request. load must run first, as it sets the match and owner that the
 * queries dereference, and the records point at the side's own skill objects, so they are valid
 * only as long as those live. pick drops records that fail passes, adds up the rest with score and
 * returns the best slot, or -1. The free functions at the end hold the castability and targeting
 * tests that the table applies.
 */
#include "game/ai/ai_skill_table.h"

#include "engine/core/random.h"
#include "game/ai/ai_attributes.h"
#include "game/rules/match_context.h"
#include "game/rules/board_lane.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"

#include <tinyxml2.h>

#include <utility>

namespace {

using tinyxml2::XMLElement;

// A buff request's start for a buff not lying on one of the side's lanes yet.
constexpr int64_t kFreshBuffPoints = 10;

// Ties an XML attribute name to the record member it fills. passes walks the same table against
// the mask, so reordering its rows changes which kind each bit means.
struct FlagField {
    const char* name;
    bool AISkillProperties::*field;
};

// The kind flags in the order of the kind mask's bits.
constexpr FlagField kKindFlags[] = {
    {"elemental", &AISkillProperties::elemental}, {"spell", &AISkillProperties::spell},
    {"enchant", &AISkillProperties::enchant},     {"buff", &AISkillProperties::buff},
    {"debuff", &AISkillProperties::debuff},       {"cleanse", &AISkillProperties::cleanse},
    {"unitbuff", &AISkillProperties::unitbuff},   {"unitdebuff", &AISkillProperties::unitdebuff}};

// Chooses the attribute reader, signed or unsigned, for each number in the table below.
enum class NumberFormat : bool { Signed, Unsigned };

struct NumberField {
    const char* name;
    int32_t AISkillProperties::*field;
    NumberFormat format;
};

constexpr NumberField kNumbers[] = {
    {"targets", &AISkillProperties::targets, NumberFormat::Signed},
    {"airdefense", &AISkillProperties::airdefense, NumberFormat::Signed},
    {"airattack", &AISkillProperties::airattack, NumberFormat::Signed},
    {"aircontrol", &AISkillProperties::aircontrol, NumberFormat::Signed},
    {"grounddefense", &AISkillProperties::grounddefense, NumberFormat::Signed},
    {"groundattack", &AISkillProperties::groundattack, NumberFormat::Signed},
    {"groundcontrol", &AISkillProperties::groundcontrol, NumberFormat::Signed},
    {"waterattack", &AISkillProperties::waterattack, NumberFormat::Signed},
    {"waterdefense", &AISkillProperties::waterdefense, NumberFormat::Signed},
    {"fireattack", &AISkillProperties::fireattack, NumberFormat::Signed},
    {"firedefense", &AISkillProperties::firedefense, NumberFormat::Signed},
    {"earthattack", &AISkillProperties::earthattack, NumberFormat::Signed},
    {"earthdefense", &AISkillProperties::earthdefense, NumberFormat::Unsigned},
    {"tier2attack", &AISkillProperties::tier2attack, NumberFormat::Signed},
    {"tier2airdefense", &AISkillProperties::tier2airdefense, NumberFormat::Unsigned},
    {"tier2waterdefense", &AISkillProperties::tier2waterdefense, NumberFormat::Unsigned},
    {"tier2firedefense", &AISkillProperties::tier2firedefense, NumberFormat::Unsigned},
    {"tier2earthdefense", &AISkillProperties::tier2earthdefense, NumberFormat::Unsigned},
    {"towerattack", &AISkillProperties::towerattack, NumberFormat::Unsigned},
    {"towerdefense", &AISkillProperties::towerdefense, NumberFormat::Unsigned}};

AISkillProperties recordOf(const XMLElement& element, Skill& skill, int32_t slot, std::string_view file) {
    AISkillProperties record{.key = skill.key(), .slot = slot, .skill = &skill};
    // QueryBoolAttribute leaves its target untouched when the attribute is missing or not a
    // boolean, so such a flag keeps the record's default.
    for (const FlagField& flag : kKindFlags)
        element.QueryBoolAttribute(flag.name, &(record.*flag.field));
    for (const NumberField& number : kNumbers) {
        const std::optional<int32_t> value = number.format == NumberFormat::Signed
                                                 ? readSignedAttribute(element, number.name, file)
                                                 : readUnsignedAttribute(element, number.name, file);
        // A number that yields no value scores 0, which adds nothing to a request.
        record.*number.field = value.value_or(0);
    }
    return record;
}

// The sum of the purposes' scores the mask asks for.
int64_t purposes(uint32_t scores, int32_t defense, int32_t attack, int32_t control) {
    // Asked for defence and control, values of 3, 5 and 2 for defence, attack and control give 3 +
    // 2 = 5; a mask without a purpose gives 0.
    int64_t points = 0;
    points += (scores & AIScore::Defense) ? defense : 0;
    points += (scores & AIScore::Attack) ? attack : 0;
    points += (scores & AIScore::Control) ? control : 0;
    return points;
}

} // namespace

void AISkillTable::load(MatchContext& match, GamePlayer& side, const XMLElement* properties, std::string_view file) {
    // Cleared before the null test, so loading without properties leaves an empty table and every
    // pick answers -1 instead of using the previous side's records.
    records.clear();
    match_ = &match;
    owner = &side;
    if (!properties)
        return;
    std::vector<std::pair<int32_t, const XMLElement*>> described;
    for (const XMLElement* entry = properties->FirstChildElement("skill"); entry;
         entry = entry->NextSiblingElement("skill")) {
        // Entries without a readable id are dropped, as they could not be matched to a skill.
        if (const std::optional<int32_t> id = readUnsignedAttribute(*entry, "id", file))
            described.emplace_back(*id, entry);
    }
    // The index into side.skills is kept as the slot, so empty places are skipped without shifting
    // the later ones. A skill with no matching entry gets no record and is never picked.
    for (size_t slot = 0; slot < side.skills.size(); ++slot) {
        Skill* skill = side.skills[slot].get();
        if (!skill)
            continue;
        for (const auto& [id, entry] : described) {
            if (id != skill->key())
                continue;
            // The first entry in file order wins when an id appears twice.
            records.push_back(recordOf(*entry, *skill, static_cast<int32_t>(slot), file));
            break;
        }
    }
}

// Returns the slot of the highest scoring record that passes, or -1. Since best starts at 0, a
// record scoring zero or less is never chosen, even if it is the only one that fits.
int32_t AISkillTable::pick(const AIPickRequest& request) const {
    if ((request.kinds & AIKind::Elemental) && noElementals)
        return -1;
    int64_t best = 0;
    const AISkillProperties* chosen = nullptr;
    for (const AISkillProperties& record : records) {
        if (!passes(record, request))
            continue;
        const int64_t points = score(record, request);
        // A tie draws from the match's random source, and each later equal replaces the holder
        // half the time. Among three equals the last is taken with chance 1/2 and the first two
        // with 1/4 each.
        if (points > best || (points == best && points > 0 && match_->random.u32() % 2 == 0)) {
            best = points;
            chosen = &record;
        }
    }
    return chosen ? chosen->slot : -1;
}

// Looks a skill up by key without scoring it. The first record with the key decides: if it is not
// castable or cannot reach the target the answer is -1, and later records are not tried.
int32_t AISkillTable::pickByKey(SkillKey key, BoardLane* lane, Elemental* unit) const {
    for (const AISkillProperties& record : records) {
        if (record.key == key)
            return skillCastable(*record.skill) && canTarget(record, lane, unit) ? record.slot : -1;
    }
    return -1;
}

// A null lane or unit means that target is not tested, and a given one is tested only for skills
// of the matching target kind; a lane passed along with a unit skill does not refuse it here.
bool AISkillTable::canTarget(const AISkillProperties& record, BoardLane* lane, Elemental* unit) const {
    const Skill& skill = *record.skill;
    if (lane && skill.targetKind == EffectTargetKind::Tile && !canTargetZone(*match_, skill, *owner, *lane))
        return false;
    return !(unit && skill.targetKind == EffectTargetKind::Elemental && !canTargetElemental(*match_, skill, *owner, *unit));
}

bool AISkillTable::passes(const AISkillProperties& record, const AIPickRequest& request) const {
    if (!skillCastable(*record.skill))
        return false;
    for (size_t bit = 0; bit < std::size(kKindFlags); ++bit) {
        // Each of the eight flags must equal its request bit, so a plain Buff request refuses a
        // skill flagged both buff and debuff. LaneTest lies outside these bits and is handled at
        // the end.
        if (record.*kKindFlags[bit].field != (((request.kinds >> bit) & 1u) != 0))
            return false;
    }
    if (!canTarget(record, request.lane, request.unit))
        return false;
    if (request.kinds == AIKind::Spell && request.unit && request.unit->skillinmune)
        return false;
    const bool exact = (request.scores & AIScore::ExactTargets) != 0;
    // With minTargets 2, a record of 3 targets passes normally but fails under ExactTargets.
    if (record.targets < request.minTargets || (exact && record.targets != request.minTargets))
        return false;
    const bool laneTestedEnchant = (request.kinds & AIKind::Enchant) && (request.kinds & AIKind::LaneTest);
    return !(laneTestedEnchant && record.enchant && ownLaneCarries(record.key, &BoardLane::laneEnchant));
}

// Summed in 64 bits: scores read from a file may be anything a 32-bit number holds.
int64_t AISkillTable::score(const AISkillProperties& record, const AIPickRequest& request) const {
    const uint32_t scores = request.scores;
    const bool tier2Defense = (scores & AIScore::Tier2) && (scores & AIScore::Defense);
    int64_t points = 0;
    // A buff not yet on an own lane can be picked on its 10 points alone. It also beats one
    // already lying there that scores 8, even if its own scores add up to 0.
    if ((request.kinds & AIKind::Buff) && !(request.kinds & AIKind::Spell))
        points = ownLaneCarries(record.key, &BoardLane::laneBuff) ? 0 : kFreshBuffPoints;
    // Each requested element adds its purposes separately, and the tier 2 defence comes on top
    // only when Tier2 and Defense are both asked. With Air, an air defence of 3 and a tier 2 air
    // defence of 2 give 5.
    if (scores & AIScore::Air)
        points += purposes(scores, record.airdefense, record.airattack, record.aircontrol) +
                  (tier2Defense ? record.tier2airdefense : 0);
    if (scores & AIScore::Ground)
        points += purposes(scores, record.grounddefense, record.groundattack, record.groundcontrol);
    // Water, fire and earth have no control score, so a control request gains nothing from them.
    if (scores & AIScore::Water)
        points += purposes(scores, record.waterdefense, record.waterattack, 0) + (tier2Defense ? record.tier2waterdefense : 0);
    if (scores & AIScore::Fire)
        points += purposes(scores, record.firedefense, record.fireattack, 0) + (tier2Defense ? record.tier2firedefense : 0);
    if (scores & AIScore::Earth)
        points += purposes(scores, record.earthdefense, record.earthattack, 0) + (tier2Defense ? record.tier2earthdefense : 0);
    // Tier 2 attack is a single number, added once however many elements are asked.
    if ((scores & AIScore::Tier2) && (scores & AIScore::Attack))
        points += record.tier2attack;
    points += (scores & AIScore::TowerAttack) ? record.towerattack : 0;
    points += (scores & AIScore::TowerDefense) ? record.towerdefense : 0;
    return points;
}

// The member pointer selects which effect of the lane is compared, laneBuff or laneEnchant. It
// reads the board itself rather than the AI's report.
bool AISkillTable::ownLaneCarries(SkillKey key, Effect* BoardLane::*slot) const {
    for (const BoardLane& lane : match_->board.lanes) {
        const Effect* effect = lane.*slot;
        if (lane.owner == owner && effect && effect->key() == key)
            return true;
    }
    return false;
}

// A skill needs a full charge of at least 1.0; having no cooldown object counts as not cooling
// down.
bool skillCastable(const Skill& skill) { return skill.charge >= 1.0f && !(skill.cooldown && skill.cooldown->active); }

uint32_t unitElementBits(const Elemental& unit, AirAndTier airAndTier) {
    uint32_t bits = 0;
    bits |= unit.water > 0 ? AIScore::Water : 0;
    bits |= unit.fire > 0 ? AIScore::Fire : 0;
    bits |= unit.earth > 0 ? AIScore::Earth : 0;
    bits |= unit.weak > 0 ? AIScore::Weak : 0;
    bits |= unit.strong > 0 ? AIScore::Strong : 0;
    // Callers that must not match on air or tier leave both out; a category above 1 is what sets
    // the Tier2 bit.
    if (airAndTier == AirAndTier::Counted) {
        bits |= unit.category > 1 ? AIScore::Tier2 : 0;
        bits |= unit.air > 0 ? AIScore::Air : 0;
    }
    return bits;
}

bool canTargetZone(MatchContext& match, const Skill& skill, const GamePlayer& caster, BoardLane& lane) {
    // The skill's own lane rules become the filter, so the pick and the world's lane check judge
    // by the same flags.
    const LaneFilter filter{.lanesFriendly = skill.lanesFriendly,
                            .lanesNeutral = skill.lanesNeutral,
                            .lanesEnemy = skill.lanesEnemy,
                            .middle = skill.lanesMiddle,
                            .noFriendlyBase = skill.noOwnBase,
                            .noEnemyBase = skill.noEnemyBase};
    return match.world.isValidLane(&lane, caster, filter) != nullptr;
}

bool canTargetElemental(MatchContext& match, const Skill& skill, const GamePlayer& caster, const Elemental& unit) {
    // The effect's own test (side, height, elements, immunities) refuses what the lane test lets by:
    // a cast the skill would refuse must not be picked.
    if (skill.prototype && !skill.prototype->appliesTo(&unit))
        return false;
    // The lane holding the unit must itself be a valid target for the skill; a unit found in no
    // lane cannot be targeted.
    for (BoardLane& lane : match.board.lanes) {
        if (lane.holds(&unit))
            return canTargetZone(match, skill, caster, lane);
    }
    return false;
}
