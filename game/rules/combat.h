#pragma once

#include "engine/core/vector.h"
#include "game/rules/skill_key.h"

#include <cstdint>

class Elemental;
class MatchContext;

// What a fight between two units would end in: 0 no fight, 1 nobody dies, 2 the second dies, 3 the
// first dies, 4 both die.
enum class CombatOutcome : int32_t { None = 0, NobodyDies = 1, SecondDies = 2, FirstDies = 3, BothDie = 4 };

// The key a kind preys on (102 -> 103 and round the wheel, likewise the tier-2 kinds); 0 for a
// key without prey.
SkillKey preyOf(SkillKey key);

// What the attacker deals the defender on the element wheel: water beats fire, fire beats earth,
// earth beats water, a kind kills its own, everything kills weak units; air units hurt only air
// units and frozen ones.
int32_t combatScore(const Elemental& attacker, const Elemental& defender);

// The two units fight once, unless they may not (forced: whatever they may). Each takes the
// other's score as a hit, the dead die and are registered, their killers take credit.
void resolveCombat(Elemental& first, Elemental& second, bool forced);

// The outcome the fight would have, changing nothing; any positive score counts as lethal.
CombatOutcome predictCombat(const Elemental& first, const Elemental& second);

// The flash of a fight, shown once at the point between the two.
void showCombatVisual(MatchContext& context, float x, float y);
// The flash of a tower strike at the unit, showing the hit points lost (3 for none); mirrored on
// side 2's tower.
void showTowerHit(MatchContext& context, const tq::Vector3& at, int towerSide, uint32_t picture);
