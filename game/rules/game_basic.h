#pragma once

#include "game/rules/game_controller.h"

#include <string>
#include <string_view>

class GamePlayer;

// Whether a board of the match's world ("TimeBoard", "RedBoard") is shown.
enum class BoardShown : bool { Hidden, Shown };

// The basic rules, the combat mode: a side loses when its tower falls. The base of every mode.
// Its file ("GameBasic" or "GC01") names the two towers' files in "towerp1" and "towerp2".
class GameBasic : public GameController {
    TQ_RESOURCE_CLASS(GameBasic)

    // Reads the two tower paths; both are required.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // Makes a fresh instance of each tower file and gives it to its side.
    bool bindMatch(MatchContext& context) override;
    void prepare() override {}
    // The ambient sound, the music from its start, and the "TimeBoard" hidden.
    void start(const std::vector<int32_t>& globalEffects) override;
    // Match time, the scores the towers show, the music, and the end once a tower has fallen: 1
    // when side 1 still stands, 2 when side 2 does, 0 when neither.
    void update() override;
    // The loser's tower falls (both for a draw); the next update ends the match.
    void forceEnd(MatchResult result) override;
    // The music moves one stage a frame as the towers' total falls below the thresholds.
    virtual void updateMusic();

    // 0 before the first music cue, then 1 to 3.
    int32_t musicStage = 0;
    std::string towerFiles[2];

protected:
    // The end's music: victory when the match's answer was a win, defeat otherwise.
    void playEndMusic(MatchOutcome outcome);
    // The match ends with the result, then the end's music.
    void finish(MatchResult result);
    void crossFade(std::string_view cue, float seconds);
    // One stage a call: the intro, then the middle music once the total falls below the capacity
    // times `mid`, then the action music below the capacity times `end` (each threshold truncated).
    void advanceMusic(double total, float capacity);
    // The side's tower maximum; 0 without a tower.
    float towerMaximum(int side) const;
    void lightCampfires();
    void castGlobalEffects(const std::vector<int32_t>& indices);
    // The modes' tower shield (key 9999) on the player, cast by the player itself.
    void castTowerShield(GamePlayer& player);
    // The first world item of the name; nothing when the world holds none.
    void showBoard(std::string_view name, BoardShown shown);

    MatchContext* context_ = nullptr;
};
