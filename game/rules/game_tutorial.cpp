/*
 * Runs the basic start, then switches to the middle music without a fade.
 */
#include "game/rules/game_tutorial.h"

#include "engine/core/resource_type_registry.h"

TQ_REGISTER_RESOURCE(GameTutorial, "GC00");

void GameTutorial::start(const std::vector<int32_t>& globalEffects) {
    GameBasic::start(globalEffects);
    crossFade("BGMMid", 0.0f);
}
