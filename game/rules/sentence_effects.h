#pragma once

#include "game/rules/effect.h"

// Effects that condemn units to die when their time runs out.
class EffectSentence : public Effect {
public:
    using Effect::Effect;
};

class EffectPlague : public EffectSentence {
public:
    using EffectSentence::EffectSentence;
};
