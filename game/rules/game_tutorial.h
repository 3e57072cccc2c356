#pragma once

#include "game/rules/game_basic.h"

// The tutorial matches' mode ("GC00"): the basic rules, with the middle music from the first frame
// to the end's. The stages that teach are global effects the match lists.
class GameTutorial : public GameBasic {
    TQ_RESOURCE_CLASS(GameTutorial)

    // The basic start, then the middle music at once.
    void start(const std::vector<int32_t>& globalEffects) override;
    // The music never moves with the towers.
    void updateMusic() override {}
};
