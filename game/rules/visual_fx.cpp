#include "game/rules/visual_fx.h"

#include "engine/core/resource_type_registry.h"

TQ_REGISTER_RESOURCE(VisualFX);
TQ_REGISTER_RESOURCE(CombatPrompt);

void VisualFX::enter(double until) {
    entered = true;
    endTime = until;
}

void VisualFX::setLifetime(double until) { endTime = until; }
