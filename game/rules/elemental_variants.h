#pragma once

#include "game/rules/elemental.h"

// The special units: tier-2 units, the weak unit, and the units with rules of their own.
class ElementalT2 : public Elemental {
public:
    using Elemental::Elemental;
};

class ElementalWeak : public Elemental {
public:
    using Elemental::Elemental;
};

class ElementalTornado : public Elemental {
public:
    using Elemental::Elemental;
};

class ElementalTempest : public Elemental {
public:
    using Elemental::Elemental;
};

class ElementalSnowball : public Elemental {
public:
    using Elemental::Elemental;

    // Seconds a unit it meets stays frozen.
    float freezeDuration = 0;
};

class ElementalAsh : public Elemental {
public:
    using Elemental::Elemental;
};

class ElementalShadow : public Elemental {
public:
    using Elemental::Elemental;
};

class ElementalFlash : public Elemental {
public:
    using Elemental::Elemental;
};

class ElementalPrism : public Elemental {
public:
    using Elemental::Elemental;
};
