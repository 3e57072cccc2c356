#pragma once

#include "game/rules/effect.h"

// The four stages of the tutorial match.
class GETutorial1 : public Effect {
public:
    using Effect::Effect;
};

class GETutorial2 : public Effect {
public:
    using Effect::Effect;
};

class GETutorial3 : public Effect {
public:
    using Effect::Effect;
};

class GETutorial4 : public Effect {
public:
    using Effect::Effect;
};
