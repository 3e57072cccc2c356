#pragma once

#include "engine/scene/entity.h"

#include <cstdint>

// A side's tower: the entity at its end of the board whose hit points are the side's life. World
// data and game modes create it by the class name "Tower" or the alias "PTWR"; a player owns the
// tower of its side. Game thread only, except reading on the match loader task.
class Tower : public tq::Entity {
    TQ_RESOURCE_CLASS(Tower)

    Tower* asTower() override { return this; }

    // The entity's reader, then "properties" > "hitpoints" (current and maximum). The entity's
    // state is kept: a tower without a renderable reads as incomplete, which the match accepts.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Current and maximum hit points := hp.
    void setHitpoints(int32_t hp);

    int32_t hitpoints = 100;
    int32_t maxHitpoints = 100;
    int32_t floorHitpoints = 0;
    int32_t previousHitpoints = 0;
};
