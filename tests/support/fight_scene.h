#pragma once

#include "engine/core/random.h"
#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "tests/support/match_harness.h"

namespace tq::test {

// A begun combat match (data/bralls/test/combat.xml, read from the working directory) whose towers
// outlast any measure: units drawn near a tower strike it at every step. False when it does not
// begin.
inline bool beginFightMatch(MatchHarness& harness) {
    if (!harness.readProfile("data/bralls/test/combat.xml"))
        return false;
    for (auto& side : harness.profile.players)
        side.towerHp = 1'000'000;
    return harness.startMatch(1) && harness.begin();
}

// Adds count units, half a side, held still at x drawn from a fixed generator over the board: weak
// units, so that touching pairs fight once, survive and keep touching. False when a unit is not
// made.
inline bool addHeldFighters(GameModule& match, int count) {
    Random draw(5);
    for (int i = 0; i < count; ++i) {
        Elemental* unit = match.world().createElemental(1, 3, false, 0, match.player(1 + i % 2), false);
        if (!unit)
            return false;
        unit->fire = 0;
        unit->weak = 1;
        unit->transform.moveTo({-9 + 18 * draw.unit(), 0, unit->transform.position.z});
        // The boxes follow the move before the first detection: left where the units were made,
        // they reach the towers and end the match during set-up.
        unit->updateColliders();
        unit->onStateTimer();
        unit->hold(true);
    }
    match.board.rezoneElementals();
    return true;
}

} // namespace tq::test
