#pragma once

#include "game/rules/elemental.h"

#include <cstddef>
#include <cstdint>

class GamePlayer;

// What the computer opponent reads of units.

// A unit's six element values, in the order air, water, fire, earth, weak, strong.
inline constexpr size_t kElementValues = 6;
inline constexpr int32_t Elemental::*kElementMembers[kElementValues] = {
    &Elemental::air, &Elemental::water, &Elemental::fire, &Elemental::earth, &Elemental::weak, &Elemental::strong};

// One bit per element value above 0, in the order of kElementMembers.
uint32_t elementMask(const Elemental& unit);
// Whether the two have one of the six element values above 0 in common.
inline bool shareElement(const Elemental& a, const Elemental& b) { return (elementMask(a) & elementMask(b)) != 0; }
// At or above the rail: the air line; below it the ground line.
inline bool onAirLine(const Elemental& unit, float rail) { return unit.transform.position.y >= rail; }
// The unit's velocity along the lanes' axis; 0 without a body.
float unitSpeed(Elemental& unit);
// Where the side's tower stands along the lanes' axis; 0 without a tower.
float towerX(GamePlayer& side);
