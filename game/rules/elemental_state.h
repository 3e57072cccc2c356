#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// A unit's states (6 and 8 are not used).
enum class ElementalState : int32_t {
    Created = 1,
    Spawning = 2,
    Moving = 3,
    Capturing = 4,
    Fighting = 5,
    AttackingTower = 7,
    Frozen = 9,
    Landing = 10,
    Grounded = 11,
    Dead = 12,
};

// Why a unit died: without a killer (an effect, the match's end), by a killer (a fight, or a
// damage with a killer), or by striking a tower.
enum class DeathCause : int32_t { WithoutKiller = 0, ByKiller = 1, TowerStrike = 3 };

// Seconds each state holds a unit still, indexed by the state's number; 0 leaves it untimed.
using StateHolds = std::array<double, 13>;

// What a unit kind holds unless its definition says otherwise: spawning 1 s, fighting, striking a
// tower and landing 0.5 s, dying 1 s.
StateHolds defaultStateHolds();

// The state of a definition's name ("spawning", "fighting", "attackingTower", "landing", "dead",
// ...); none for any other text.
std::optional<ElementalState> stateNamed(std::string_view name);

// Striking a tower and dying end a unit's life: once their hold has passed, the unit is finished.
constexpr bool isFinalState(ElementalState state) {
    return state == ElementalState::AttackingTower || state == ElementalState::Dead;
}
