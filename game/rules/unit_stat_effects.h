#pragma once

#include "game/rules/effect.h"

// Effects that change units' stats.
class EffectStatsMod : public Effect {
public:
    using Effect::Effect;
};

class EffectSpeed : public Effect {
public:
    using Effect::Effect;
};

class EffectFlagHold : public EffectStatsMod {
public:
    using EffectStatsMod::EffectStatsMod;
};
