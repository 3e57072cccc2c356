#include "game/rules/stub_elemental_fx.h"

#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"
#include "game/rules/elemental.h"
#include "game/rules/match_context.h"

#include <tinyxml2.h>

#include <cmath>

TQ_REGISTER_RESOURCE(StubElementalFX);

namespace {

bool isFinalState(int32_t state) {
    return state == static_cast<int32_t>(ElementalState::AttackingTower) ||
           state == static_cast<int32_t>(ElementalState::Dead);
}

} // namespace

StubElementalFX::StubElementalFX() { setDefaultHolds(); }

void StubElementalFX::setDefaultHolds() {
    holds.fill(0);
    holds[static_cast<size_t>(ElementalState::Spawning)] = 1.0;
    holds[static_cast<size_t>(ElementalState::Fighting)] = 0.5;
    holds[static_cast<size_t>(ElementalState::AttackingTower)] = 0.5;
    holds[static_cast<size_t>(ElementalState::Dead)] = 1.0;
    holds[static_cast<size_t>(ElementalState::Landing)] = 0.5;
}

void StubElementalFX::clear() { setDefaultHolds(); }

tq::ResourceState StubElementalFX::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* /*manager*/) {
    for (const tinyxml2::XMLElement* hold = element->FirstChildElement("hold"); hold;
         hold = hold->NextSiblingElement("hold")) {
        int stateNumber = 0;
        double seconds = -1;
        hold->QueryIntAttribute("state", &stateNumber);
        hold->QueryDoubleAttribute("seconds", &seconds);
        if (stateNumber < 1 || stateNumber >= kStateCount || !std::isfinite(seconds) || seconds < 0) {
            tq::logLine("StubElementalFX: hold skipped, state %d for %g s", stateNumber, seconds);
            continue;
        }
        holds[static_cast<size_t>(stateNumber)] = seconds;
    }
    return tq::ResourceState::Loaded;
}

double StubElementalFX::now() const { return unit && unit->context ? unit->context->matchTime() : 0.0; }

void StubElementalFX::spawn(Elemental& spawned) {
    unit = &spawned;
    finished = false;
    ++spawns;
}

double StubElementalFX::setState(int32_t newState) {
    state = newState;
    const double hold = newState >= 0 && newState < kStateCount ? holds[static_cast<size_t>(newState)] : 0.0;
    const double end = now() + hold;
    exiting = isFinalState(newState);
    exitTime = end;
    return end;
}

void StubElementalFX::update() {
    if (exiting && now() >= exitTime)
        finished = true;
}
