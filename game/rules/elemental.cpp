#include "game/rules/elemental.h"

#include "engine/core/resource_type_registry.h"

TQ_REGISTER_RESOURCE(Elemental);
