#pragma once

#include "game/rules/effect.h"

// Global effects that change a rule of the match for both sides.
class GEffectResourceMult : public Effect {
public:
    using Effect::Effect;
};

class GEffectZoneCap : public Effect {
public:
    using Effect::Effect;
};

class GEffectSkillMod : public Effect {
public:
    using Effect::Effect;
};

class GEffectSpeedUp : public Effect {
public:
    using Effect::Effect;
};

class GEffectSkillDuration : public Effect {
public:
    using Effect::Effect;
};

class GEffectGiants : public Effect {
public:
    using Effect::Effect;
};

class GEffectSplitT2 : public Effect {
public:
    using Effect::Effect;
};

class GEGlobalEnchants : public Effect {
public:
    using Effect::Effect;
};

class GEFixedZones : public Effect {
public:
    using Effect::Effect;
};

class GEFixedBuffs : public Effect {
public:
    using Effect::Effect;
};
