/*
 * Enters the headless match's unit look in the engine's resource type registry.
 */
#include "game/rules/stub_elemental_fx.h"

#include "engine/core/resource_type_registry.h"

TQ_REGISTER_RESOURCE(StubElementalFX);
