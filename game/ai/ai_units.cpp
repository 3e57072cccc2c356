#include "game/ai/ai_units.h"

#include "engine/physics/physics_actor.h"

bool shareElement(const Elemental& a, const Elemental& b) {
    for (int32_t Elemental::*element : kElementMembers) {
        if (a.*element > 0 && b.*element > 0)
            return true;
    }
    return false;
}

float unitSpeed(Elemental& unit) {
    const tq::PhysicsActor* actor = unit.physicsActor();
    return actor ? actor->linearVelocity.x : 0.0f;
}
