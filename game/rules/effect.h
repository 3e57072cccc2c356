#pragma once

#include "engine/core/resource.h"
#include "game/rules/skill_key.h"

#include <cstdint>

class GamePlayer;

// Kinds of effect: 0 none, 1 instant, 2 lane buff, 3 lane enchant.
enum class EffectSlotKind : int32_t { None = 0, Instant = 1, Buff = 2, Enchant = 3 };

// Base of every rule change a skill, a game mode or a global effect puts on a match. Made by key
// through the effect registry and owned by the match; players, lanes and units only point to it.
// Game thread only, except creation and loading on the match loader task.
class Effect : public tq::Resource {
    TQ_RESOURCE_CLASS_TAG(Effect, "EFFE")

    Effect() : Effect(0, 0, Variant::Basic) {}
    Effect(int32_t category, int32_t index, Variant variant)
        : category(category), index(index), upgraded(variant == Variant::Upgraded) {}

    void clear() override {}

    SkillKey key() const { return makeSkillKey(category, index); }

    // Reads the key's definition; nothing is read yet, so every default stays (not an error for
    // the caller, as a missing file is not).
    tq::ResourceState loadForSkill(tq::ResourceManager* manager, bool keepVisual);

    int32_t category;
    int32_t index;
    bool upgraded;
    EffectSlotKind kind = EffectSlotKind::None;
    // The player who cast it; null once detached.
    GamePlayer* owner = nullptr;
};
