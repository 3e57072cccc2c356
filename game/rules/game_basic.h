#pragma once

#include "game/rules/game_controller.h"

#include <string>

// The basic rules, the combat mode: a side loses when its tower falls. The base of every mode.
// Its file ("GameBasic" or "GC01") names the two towers' files in "towerp1" and "towerp2".
class GameBasic : public GameController {
    TQ_RESOURCE_CLASS(GameBasic)

    // Reads the two tower paths; both are required.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Makes a fresh instance of each tower file and gives it to its side.
    bool bindMatch(MatchContext& context) override;
    void prepare() override {}
    void start(const std::vector<int32_t>& globalEffects) override;
    void update() override;
    void forceEnd(int32_t winner) override;

    // 0 before the first music cue, then 1 to 3.
    int32_t musicStage = 0;
    std::string towerFiles[2];

protected:
    MatchContext* context_ = nullptr;
};
