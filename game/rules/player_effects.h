#pragma once

#include "game/rules/effect.h"

// Effects on a side: its income, its skills' charges and cooldowns.
class EffectResourceMod : public Effect {
public:
    using Effect::Effect;
};

class EffectPotion : public Effect {
public:
    using Effect::Effect;
};

class EffectTime : public Effect {
public:
    using Effect::Effect;
};

class EffectHack : public Effect {
public:
    using Effect::Effect;
};
