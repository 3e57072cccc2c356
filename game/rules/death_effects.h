#pragma once

#include "game/rules/effect.h"

// Effects that kill units: at once, by lightning one after another, or by black magic.
class EffectDeath : public Effect {
public:
    using Effect::Effect;
};

class EffectDeathDelayed : public Effect {
public:
    using Effect::Effect;
};

class EffectBlackMagic : public Effect {
public:
    using Effect::Effect;
};
