#include "game/rules/effect.h"

#include "engine/core/resource_type_registry.h"
#include "game/rules/board.h"
#include "game/rules/match_context.h"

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

void Effect::detachAll() {
    if (context) {
        for (BoardLane& slot : context->board.lanes) {
            if (slot.laneBuff == this)
                slot.laneBuff = nullptr;
            if (slot.laneEnchant == this)
                slot.laneEnchant = nullptr;
        }
    }
    lane = nullptr;
    owner = nullptr;
}

bool Effect::isFinished() const { return !owner && !lane; }
