#include "game/rules/effect.h"

#include "engine/core/resource_type_registry.h"

TQ_REGISTER_RESOURCE(Effect);

tq::ResourceState Effect::loadForSkill(tq::ResourceManager* /*manager*/, bool /*keepVisual*/) {
    return tq::ResourceState::NotLoaded;
}

bool Effect::onUnitEnterLane(Elemental* /*unit*/) { return false; }

bool Effect::onUnitLeaveLane(Elemental* /*unit*/) { return false; }

void Effect::onUnitRemovedFromLane(Elemental* /*unit*/) {}

void Effect::notifyUnitEnterLane(Elemental* unit) { onUnitEnterLane(unit); }

void Effect::handOver(GamePlayer* /*newOwner*/, GamePlayer* /*previousOwner*/) {}

void Effect::expire() {}
