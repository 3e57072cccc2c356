#pragma once

#include "engine/core/resource.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/physics/collisionable_interface.h"
#include "game/rules/skill_key.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {
class Collider;
}

class Effect;
class ElementalFX;
class GamePlayer;
class MatchContext;

// A unit's states (6 and 8 are not used).
enum class ElementalState : int32_t {
    Created = 1,
    Spawning = 2,
    Moving = 3,
    Capturing = 4,
    Fighting = 5,
    AttackingTower = 7,
    Frozen = 9,
    Landing = 10,
    Grounded = 11,
    Dead = 12,
};

// A marching unit of a side, made by key through the elemental registry for one match. It is an
// object of the match's world (the collision groups of its side hold it) and a resource read from
// its kind's definition. Live units are owned by their player, dead ones by the match until their
// death has played. Game thread only, except creation on the match loader task.
class Elemental : public tq::CollisionableInterface, public tq::Resource {
    TQ_RESOURCE_CLASS_TAG(Elemental, "ELEM")

    Elemental() : Elemental(0, 0, Variant::Basic) {}
    Elemental(int32_t category, int32_t index, Variant variant);
    ~Elemental() override;

    void clear() override {}

    Elemental* asElemental() override { return this; }
    tq::PhysicsActor* physicsActor() override { return nullptr; }
    tq::Collider* collider() override { return cullingCollider.get(); }
    void updateColliders() override;

    SkillKey key() const { return makeSkillKey(category, index); }

    // Reads the kind's definition.
    tq::ResourceState loadDefinition();
    // Enters the board at its side's end: the look spawns it and it starts spawning.
    virtual int enterBoard();
    // Dies: hit points 0 or below stay, the state becomes dead; the killer (or null) and the cause
    // are kept.
    virtual bool die(Elemental* killer, int32_t cause);
    // One frame of the unit.
    virtual int tick();
    // Dead, and its look (if any) has finished.
    bool isFinished() const;
    // Changes the state, keeping the one before; the look is told.
    void setState(ElementalState next);
    // The box the cursor and targeting test; null without one.
    tq::Collider* cullingBounds();

    int32_t category;
    int32_t index;
    bool upgraded;
    // The match the unit belongs to; set by the registry that made it.
    MatchContext* context = nullptr;
    // Position x along the board (side 1's end low), y height.
    tq::HierarchyTransform transform;
    uint64_t parentRunningId = 0;
    uint64_t runningId = 0;
    // The unit's own network id and the other machine's id for it (0 until known).
    uint32_t netId = 0;
    uint32_t peerNetId = 0;
    ElementalState state = ElementalState::Created;
    ElementalState previousState = ElementalState::Created;
    int32_t hitPoints = 1;
    int32_t strength = 1;
    int32_t deathCause = 0;
    int32_t skin = 0;
    bool skillinmune = false;
    bool special = false;
    bool noKillCredit = false;
    bool isClone = false;
    // The side's player.
    GamePlayer* owner = nullptr;
    // Attached effects (not owned).
    std::vector<Effect*> effects;
    std::unique_ptr<ElementalFX> look;
    std::unique_ptr<tq::Collider> cullingCollider;
};
