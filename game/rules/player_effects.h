#pragma once

#include "game/rules/effect.h"

// Effects on a side: its income, its skills' charges and cooldowns.
class EffectResourceMod : public Effect {
public:
    using Effect::Effect;

    // The change of each income rate (added, or a factor); a death's penalty scales them.
    float air = 0;
    float water = 0;
    float fire = 0;
    float earth = 0;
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
