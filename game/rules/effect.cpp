#include "game/rules/effect.h"

#include "engine/core/resource_type_registry.h"

TQ_REGISTER_RESOURCE(Effect);

tq::ResourceState Effect::loadForSkill(tq::ResourceManager* /*manager*/, bool /*keepVisual*/) {
    return tq::ResourceState::NotLoaded;
}
