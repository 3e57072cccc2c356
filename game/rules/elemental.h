#pragma once

#include "engine/core/resource.h"
#include "engine/core/transform.h"
#include "game/rules/skill_key.h"

#include <cstdint>

class GamePlayer;
class MatchContext;

// A marching unit of a side, made by key through the elemental registry and owned by its side.
// Game thread only, except creation on the match loader task.
class Elemental : public tq::Resource {
    TQ_RESOURCE_CLASS_TAG(Elemental, "ELEM")

    Elemental() : Elemental(0, 0, Variant::Basic) {}
    Elemental(int32_t category, int32_t index, Variant variant)
        : category(category), index(index), upgraded(variant == Variant::Upgraded) {}

    void clear() override {}

    SkillKey key() const { return makeSkillKey(category, index); }

    int32_t category;
    int32_t index;
    bool upgraded;
    // The match the object belongs to; set by the registry that made it.
    MatchContext* context = nullptr;
    tq::Transform transform;
    // The side the unit fights for.
    GamePlayer* owner = nullptr;
};
