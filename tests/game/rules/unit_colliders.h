#pragma once

#include "engine/physics/collider.h"
#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"

#include <cstdint>
#include <vector>

namespace tq::test {

// Units whose collider the next contact pass would find elsewhere than where they stand: the
// collider's kept world place against the one its transform gives now (which it then keeps).
inline std::vector<uint64_t> unitsWithStaleColliders(GameModule& match) {
    std::vector<uint64_t> stale;
    for (int side = 1; side <= 2; ++side) {
        for (const auto& unit : match.player(side)->units()) {
            tq::Collider& collider = *unit->collider();
            const tq::Vector3 kept = collider.cachedWorldTransform().position;
            const tq::Vector3 now = collider.worldTransform().position;
            if (kept.x != now.x || kept.y != now.y || kept.z != now.z)
                stale.push_back(unit->runningId);
        }
    }
    return stale;
}

} // namespace tq::test
