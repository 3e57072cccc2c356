#pragma once

#include "game/rules/game_basic.h"
#include "game/rules/player_effects.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

// A resource buff the mode file lists for a side: its definition file, read once, and the match
// time at which it is cast.
struct TimedBuffEntry {
    std::string path;
    std::shared_ptr<const tinyxml2::XMLDocument> definition;
    double time = 0;
};

// A buff waiting for its time; the queue owns the effect until it is cast, the match after.
struct TimedBuff {
    std::unique_ptr<EffectResourceMod> effect;
    double time = 0;
};

// The survival mode ("GameEndless" or "GC02"): side 1 holds out against side 2, whose tower is
// shielded, until its own tower falls, which ends the match with result 1 (the time survived
// decides the medal). Timed resource buffs of the mode file are cast on either side as the match
// goes on, at most one per side and frame, each side's in file order.
//
// File: "player" children ("id" 1 or 2; a later one of an id replaces the earlier) holding "buff"
// children ("config": an effect file; "time": seconds of play, 0 when absent).
class GameEndless : public GameBasic {
    TQ_RESOURCE_CLASS(GameEndless)

    // The buff lists, each buff's file read once (a buff whose file or time does not read is
    // skipped with a log line), then the towers.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void clear() override;
    // Both queues built afresh from the lists (a restart casts every buff again), the base's start,
    // side 2's shield, the match time from 0, the time board shown and the red board hidden.
    void start(const std::vector<int32_t>& globalEffects) override;
    // Side 1's score from its tower; the end once it has fallen; else the time and the due buffs.
    void update() override;
    // Not an online mode: nothing forces its end.
    void forceEnd(MatchResult /*result*/) override {}
    // The base's stages, against side 1's tower maximum alone.
    void updateMusic() override;

    // Side 1's and side 2's buffs as the file lists them.
    std::array<std::vector<TimedBuffEntry>, 2> buffLists;
    std::deque<TimedBuff> timedBuffs1;
    std::deque<TimedBuff> timedBuffs2;

private:
    void readPlayer(const tinyxml2::XMLElement* player, std::vector<TimedBuffEntry>& list, tq::ResourceManager* manager);
    void fillQueue(const std::vector<TimedBuffEntry>& list, std::deque<TimedBuff>& queue);
    // The front buff once its time has come, cast by and on the side.
    void castDueBuff(std::deque<TimedBuff>& queue, int side);
};
