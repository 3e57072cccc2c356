#pragma once

// The root of the interface chain that every object placed in a world answers, down to what
// collision detection asks of it. The entity interfaces of the scene continue the chain; lights
// branch off at tq::EventInterface.

class BoardCheckpoint;
class Elemental;
class NeutralObject;
class Tower;

// The game's casts: each game class answers its own with itself, every other object null.
class GameEntityInterface {
public:
    virtual ~GameEntityInterface() = default;
    virtual Elemental* asElemental() { return nullptr; }
    virtual Tower* asTower() { return nullptr; }
    virtual BoardCheckpoint* asBoardCheckpoint() { return nullptr; }
    virtual NeutralObject* asNeutralObject() { return nullptr; }
};

namespace tq {

class Collider;
class PhysicsActor;

class BaseInterface : public GameEntityInterface {};

class EventInterface : public BaseInterface {};

// What collision detection needs of an object.
class CollisionableInterface : public EventInterface {
public:
    // The integrated rigid-body state, or null.
    virtual PhysicsActor* physicsActor() = 0;
    // The bounding collider for collision, or null.
    virtual Collider* collider() = 0;
    // Brings the object's colliders up to date after it moved.
    virtual void updateColliders() = 0;
};

} // namespace tq
