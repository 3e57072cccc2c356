#pragma once

#include "game/rules/effect.h"

// Effects that change what units are or whom they fight for.
class EffectElementalSwap : public Effect {
public:
    using Effect::Effect;
};

class EffectConfuse : public Effect {
public:
    using Effect::Effect;
};

class EffectOpposed : public Effect {
public:
    using Effect::Effect;
};
