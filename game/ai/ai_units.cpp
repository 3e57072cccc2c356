/*
 * Reduces units and towers to plain numbers for the computer opponent's decisions.
 */
#include "game/ai/ai_units.h"

#include "engine/physics/physics_actor.h"
#include "game/rules/game_player.h"
#include "game/rules/tower.h"

// Water and fire alone give 2 + 4 = 6; AIScore numbers its bits differently.
uint32_t elementMask(const Elemental& unit) {
    uint32_t mask = 0;
    for (size_t k = 0; k < kElementValues; ++k)
        mask |= unit.*kElementMembers[k] > 0 ? 1u << k : 0u;
    return mask;
}

float unitSpeed(Elemental& unit) {
    const tq::PhysicsActor* actor = unit.physicsActor();
    return actor ? actor->linearVelocity.x : 0.0f;
}

float towerX(GamePlayer& side) { return side.tower ? side.tower->transform().position.x : 0.0f; }
