#pragma once

#include "game/rules/effect.h"

// Global effects that spawn, clone or enchant units by themselves.
class GEAutoEffect : public Effect {
public:
    using Effect::Effect;
};

class GEAutoElemental : public Effect {
public:
    using Effect::Effect;
};

class GEAutoClone : public Effect {
public:
    using Effect::Effect;
};

class GEDeathClone : public Effect {
public:
    using Effect::Effect;
};

class GEAutoSpawn : public Effect {
public:
    using Effect::Effect;
};
