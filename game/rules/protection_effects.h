#pragma once

#include "game/rules/effect.h"

// Effects that protect units or a tower.
class EffectShield : public Effect {
public:
    using Effect::Effect;
};

class EffectInmunity : public Effect {
public:
    using Effect::Effect;
};

class EffectProtection : public Effect {
public:
    using Effect::Effect;
};

class EffectGhost : public Effect {
public:
    using Effect::Effect;
};

class EffectInvincible : public Effect {
public:
    using Effect::Effect;
};
