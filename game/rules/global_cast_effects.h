#pragma once

#include "game/rules/effect.h"

// Global effects that cast skills by themselves.
class GEAutoCast : public Effect {
public:
    using Effect::Effect;
};

class GEMeteorShower : public GEAutoCast {
public:
    using GEAutoCast::GEAutoCast;
};
