#pragma once

#include "game/rules/skill.h"

// A skill that spawns a unit of its key on the caster's side.
class ElementalSkill : public Skill {
public:
    using Skill::Skill;
};

// A skill that casts the effect of its key, at once or on a target the player selects. Every
// skill key without a creator of its own makes one.
class EffectSkill : public Skill {
public:
    using Skill::Skill;
};
