#pragma once

#include "game/rules/skill_key.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

class BoardLane;
class Effect;
class Elemental;
class MatchContext;
class GamePlayer;
class Skill;

// Bits of a request's kind mask, one per kind flag of a record; AIKind::LaneTest asks an enchant
// request to leave out enchants already lying on one of the side's lanes.
namespace AIKind {
inline constexpr uint32_t Elemental = 1;
inline constexpr uint32_t Spell = 2;
inline constexpr uint32_t Enchant = 4;
inline constexpr uint32_t Buff = 8;
inline constexpr uint32_t Debuff = 16;
inline constexpr uint32_t Cleanse = 32;
inline constexpr uint32_t UnitBuff = 64;
inline constexpr uint32_t UnitDebuff = 128;
inline constexpr uint32_t LaneTest = 256;
} // namespace AIKind

// Bits of a request's score mask: which scores of a record add up, and whether its target count
// must equal the minimum.
namespace AIScore {
inline constexpr uint32_t Air = 1;
inline constexpr uint32_t Water = 4;
inline constexpr uint32_t Fire = 8;
inline constexpr uint32_t Earth = 16;
inline constexpr uint32_t Weak = 32;
inline constexpr uint32_t Strong = 64;
inline constexpr uint32_t Tier2 = 128;
inline constexpr uint32_t Defense = 256;
inline constexpr uint32_t Attack = 512;
inline constexpr uint32_t Control = 1024;
inline constexpr uint32_t Ground = 2048;
inline constexpr uint32_t TowerAttack = 4096;
inline constexpr uint32_t TowerDefense = 8192;
inline constexpr uint32_t ExactTargets = 16384;
} // namespace AIScore

// The four element bits with the unused bit 2, as the lane and area requests ask them.
inline constexpr uint32_t kAllElements = 31;

// How useful one skill of the side is to the computer: its kinds, the targets it needs and its
// scores per purpose, from the brain file's "skill" element of its key.
struct AISkillProperties {
    SkillKey key = 0;
    // The skill's place in the side's bar.
    int32_t slot = -1;
    Skill* skill = nullptr;
    bool elemental = false;
    bool spell = false;
    bool enchant = false;
    bool buff = false;
    bool debuff = false;
    bool cleanse = false;
    bool unitbuff = false;
    bool unitdebuff = false;
    int32_t targets = 0;
    int32_t airdefense = 0;
    int32_t airattack = 0;
    int32_t aircontrol = 0;
    int32_t grounddefense = 0;
    int32_t groundattack = 0;
    int32_t groundcontrol = 0;
    int32_t waterattack = 0;
    int32_t waterdefense = 0;
    int32_t fireattack = 0;
    int32_t firedefense = 0;
    int32_t earthattack = 0;
    int32_t earthdefense = 0;
    int32_t tier2attack = 0;
    int32_t tier2airdefense = 0;
    int32_t tier2waterdefense = 0;
    int32_t tier2firedefense = 0;
    int32_t tier2earthdefense = 0;
    int32_t towerattack = 0;
    int32_t towerdefense = 0;
};

// What a picker is asked for: the kinds a record must have exactly, the fewest targets, the
// scores that count, and the lane and unit the skill must be able to target (null: no test).
struct AIPickRequest {
    uint32_t kinds = 0;
    int32_t minTargets = 0;
    uint32_t scores = 0;
    BoardLane* lane = nullptr;
    Elemental* unit = nullptr;
};

// The skills the brain file describes among those the side holds, in bar order, and the two
// pickers that choose a castable one. A skill is castable with a charge of 1 or more outside its
// cooldown. Game thread only.
class AISkillTable {
public:
    // Empties the table and takes the match and side; then one record per skill of the bar that
    // the element describes ("skill" with "id" of its key; a later element of the same id is
    // ignored): a skill without one, or an empty slot, gets none. Without the element the table
    // stays empty. `file` is the brain file's path, for log lines.
    void load(MatchContext& match, GamePlayer& owner, const tinyxml2::XMLElement* properties, std::string_view file);

    // The slot of the castable record scoring best for the request (equal positive scores: a later
    // record replaces the chosen one on an even draw of the match's generator); -1 when none scores above
    // 0, and at once for an elemental request while noElementals is set.
    int32_t pick(const AIPickRequest& request) const;
    int32_t pick(uint32_t kinds, int32_t minTargets, uint32_t scores, BoardLane* lane = nullptr,
                 Elemental* unit = nullptr) const {
        return pick({.kinds = kinds, .minTargets = minTargets, .scores = scores, .lane = lane, .unit = unit});
    }
    // The slot of the first record of the key when its skill is castable and can target the lane
    // and the unit given (null: no test); else -1.
    int32_t pickByKey(SkillKey key, BoardLane* lane = nullptr, Elemental* unit = nullptr) const;
    // What the record scores for the request: a buff request's start (10, or 0 for a buff lying on
    // one of the side's lanes) and the scores of the purposes, lines, elements, tier and towers its
    // score mask names.
    int64_t score(const AISkillProperties& record, const AIPickRequest& request) const;

    std::vector<AISkillProperties> records;
    GamePlayer* owner = nullptr;
    // Refuses every elemental request while set.
    bool noElementals = false;

private:
    bool canTarget(const AISkillProperties& record, BoardLane* lane, Elemental* unit) const;
    bool passes(const AISkillProperties& record, const AIPickRequest& request) const;
    // Whether a lane the side holds carries, in that slot (its lane buff or lane enchant), an
    // effect of the key.
    bool ownLaneCarries(SkillKey key, Effect* BoardLane::*slot) const;

    MatchContext* match_ = nullptr;
};

// A charge of 1 or more outside its cooldown.
bool skillCastable(const Skill& skill);

// Whether unitElementBits counts the unit's air value and tier.
enum class AirAndTier : bool { Counted, LeftOut };

// The score-mask bits of the unit's elements: water 4, fire 8, earth 16, weak 32, strong 64, and
// unless left out, tier above 1 128 and air 1.
uint32_t unitElementBits(const Elemental& unit, AirAndTier airAndTier = AirAndTier::Counted);

// Whether the skill's lane flags let the caster cast it on the lane.
bool canTargetZone(MatchContext& match, const Skill& skill, const GamePlayer& caster, BoardLane& lane);
// Whether the skill's effect takes the unit and the skill's lane flags let the caster cast it on
// the lane holding the unit; a unit in no lane is refused.
bool canTargetElemental(MatchContext& match, const Skill& skill, const GamePlayer& caster, const Elemental& unit);
