#pragma once

#include "game/rules/effect.h"

// Effects that stop or move units.
class EffectFreeze : public Effect {
public:
    using Effect::Effect;
};

class EffectPush : public Effect {
public:
    using Effect::Effect;
};

class EffectGust : public Effect {
public:
    using Effect::Effect;
};

class EffectGravity : public Effect {
public:
    using Effect::Effect;
};
