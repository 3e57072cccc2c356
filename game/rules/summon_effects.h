#pragma once

#include "game/rules/effect.h"

// Effects that summon units or act on a lane.
class EffectDispel : public Effect {
public:
    using Effect::Effect;
};

class EffectSpawner : public Effect {
public:
    using Effect::Effect;
};

class EffectForest : public Effect {
public:
    using Effect::Effect;
};

class EffectGraveyard : public Effect {
public:
    using Effect::Effect;
};
