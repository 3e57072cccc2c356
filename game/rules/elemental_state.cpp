/*
 * Looks up states by name in a constant table and builds the default hold times, indexed by state
 * number.
 */
#include "game/rules/elemental_state.h"

#include <utility>

namespace {

// Names match exactly, case included: "frozen" is found, "Frozen" is not. A state without a row
// here cannot be named.
constexpr std::pair<std::string_view, ElementalState> kStateNames[] = {
    {"created", ElementalState::Created},     {"spawning", ElementalState::Spawning},
    {"moving", ElementalState::Moving},       {"capturing", ElementalState::Capturing},
    {"fighting", ElementalState::Fighting},   {"attackingTower", ElementalState::AttackingTower},
    {"frozen", ElementalState::Frozen},       {"landing", ElementalState::Landing},
    {"grounded", ElementalState::Grounded},   {"dead", ElementalState::Dead}};

} // namespace

StateHolds defaultStateHolds() {
    // The braces zero the whole array, so states not set below stay untimed. Dead, number 12,
    // takes the last of the 13 slots; a higher state number needs a longer array.
    StateHolds holds{};
    holds[static_cast<size_t>(ElementalState::Spawning)] = 1.0;
    holds[static_cast<size_t>(ElementalState::Fighting)] = 0.5;
    holds[static_cast<size_t>(ElementalState::AttackingTower)] = 0.5;
    holds[static_cast<size_t>(ElementalState::Landing)] = 0.5;
    holds[static_cast<size_t>(ElementalState::Dead)] = 1.0;
    return holds;
}

std::optional<ElementalState> stateNamed(std::string_view name) {
    for (const auto& [text, state] : kStateNames) {
        if (text == name)
            return state;
    }
    return std::nullopt;
}
