#pragma once

#include "game/rules/elemental.h"

#include <cstdint>

// The unit kinds with rules of their own. Each is made by key through the elemental registry and
// keeps every rule of Elemental it does not override. Game thread only.

// A higher-tier unit (203, 206, 207, 406, 412, 504): a hit costs it at most one hit point and never
// staggers it; the hit that leaves it out of points marks it for splitting and makes its tier-1
// parts at once, before the fight asks it to die.
class ElementalT2 : public Elemental {
public:
    using Elemental::Elemental;

    // Refused when either is a ghost or fight-immune, or this unit is out of points; a score of 0
    // is taken and changes nothing.
    bool takeHit(Elemental* attacker, int32_t score) override;
};

// The weak unit (208): never staggered and never fighting by a fight start; a hit costs it its
// point only while it may die.
class ElementalWeak : public Elemental {
public:
    using Elemental::Elemental;

    bool fightStart(Elemental& /*other*/, int32_t /*stage*/) override { return true; }
    bool takeHit(Elemental* attacker, int32_t score) override;
};

// The Snowball (602): freezes what it fights for freezeDuration through the match's freeze (9901),
// rolls faster every frame by acceleration, and is hurt only by Ash and Shadow.
class ElementalSnowball : public Elemental {
public:
    using Elemental::Elemental;

    // Always a Tornado unless skill-immune; never a skill-immune unit, a ghost or a frozen Shadow.
    bool canFightWith(const Elemental& other) const override;
    // Freezes the other unless it is an Ash, a Shadow or a Snowball; never fights itself.
    bool fightStart(Elemental& other, int32_t stage) override;
    bool takeHit(Elemental* attacker, int32_t score) override;
    // Pushes along its walking direction while its body walks; a held body stores no push.
    void tick() override;
    // "properties" / "freeze" ("duration") and "acceleration", then the base. A value that is no
    // finite number keeps the current one.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    float freezeDuration = 0;
    float acceleration = 0;
};

// What a unit with layers keeps: the speed change of each layer lost, and its layers (the
// definition's hit points; the unit itself keeps one).
struct UnitLayers {
    float speedAdd = 0;
    float speedMult = 1.0f;
    int32_t layers = 0;
    int32_t initialLayers = 0;
};

// The Ash (603): every fight against another kind peels a layer, one against an Ash or a Shadow
// (or any scoring hit while frozen) takes its point; each hit changes its speed. Upgraded, it
// finishes a one-point higher-tier unit at the start of the fight.
class ElementalAsh : public Elemental, public UnitLayers {
public:
    using Elemental::Elemental;

    using Elemental::clone;
    // The base clone, with this unit's layers and the speed of the layers it lost.
    Elemental* clone(GamePlayer* player, CloneKind kind, CloneMark mark) override;
    bool fightStart(Elemental& other, int32_t stage) override;
    bool takeHit(Elemental* attacker, int32_t score) override;
    // "properties" / "speedMod" ("add", "mult"), then the base; the hit points become layers.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
};

// The Shadow (607): layers as the Ash (its partner kind), and a hit that takes its point puts it
// in the fight state.
class ElementalShadow : public Elemental, public UnitLayers {
public:
    using Elemental::Elemental;

    using Elemental::clone;
    Elemental* clone(GamePlayer* player, CloneKind kind, CloneMark mark) override;
    bool fightStart(Elemental& other, int32_t stage) override;
    bool takeHit(Elemental* attacker, int32_t score) override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
};

// The Flash (706): captures each checkpoint in passing (its strength at once, no stop), stops
// only for Ash and Shadow, and only they take its point.
class ElementalFlash : public Elemental {
public:
    using Elemental::Elemental;

    bool fightStart(Elemental& other, int32_t stage) override;
    bool takeHit(Elemental* attacker, int32_t score) override;
    // Not while spawning, capturing, landing or grounded.
    bool startCapture(BoardCheckpoint* checkpoint) override;
};

// The Prism (1005): from its entry on the board its owner's income carries its aura (9902) until
// the Prism dies. The aura is named by its serial: it may end on its own and be deleted first.
class ElementalPrism : public Elemental {
public:
    using Elemental::Elemental;

    void enterBoard() override;
    bool fightStart(Elemental& /*other*/, int32_t /*stage*/) override { return true; }
    bool takeHit(Elemental* attacker, int32_t score) override;
    // Out of points: the aura ends while the match still lists it; then the base.
    bool die(Elemental* killer, DeathCause cause) override;

    // The aura's serial; 0 for none.
    uint64_t auraSerial = 0;
};

// The Tempest (501): flying, it strikes a grounded unit below it (within 0.1 in x) with the
// lightning (9903) whenever its cooldown allows, and never fights by elements across heights.
// Its clock is the match clock's single-precision copy.
class ElementalTempest : public Elemental {
public:
    using Elemental::Elemental;

    using Elemental::clone;
    // The base clone, with this unit's lightning cooldown and readiness.
    Elemental* clone(GamePlayer* player, CloneKind kind, CloneMark mark) override;
    bool canFightWith(const Elemental& other) const override;
    bool meet(Elemental& other, bool forced) override;
    // The look shows whether the lightning is ready; then the base.
    void tick() override;
    // "properties" / "lightning" ("cooldown"), then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    float lightningCooldown = 0;
    float lightningReady = 0;

private:
    float nowF() const;
    bool strikes(const Elemental& other, bool forced) const;
};

// The Tornado (405): casts its contact (9904) once on each enemy it touches and never fights or
// loses a point in combat; it is spent on a grounded unit without air that the contact takes,
// and dies when its time to live runs out.
class ElementalTornado : public Elemental {
public:
    using Elemental::Elemental;

    // The expiry from the time to live (none for a negative one); then the base.
    void enterBoard() override;
    bool canFightWith(const Elemental& /*other*/) const override { return hitPoints > 0; }
    // Notes the other as met, so the pair meets once; answers false.
    bool meet(Elemental& other, bool forced) override;
    bool fightStart(Elemental& /*other*/, int32_t /*stage*/) override { return true; }
    bool takeHit(Elemental* /*attacker*/, int32_t /*score*/) override { return true; }
    void tick() override;
    // "properties" / "timeToLive", then the base.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    float expiry = 0;
    float timeToLive = -1.0f;
};
