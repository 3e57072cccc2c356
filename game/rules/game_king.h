#pragma once

#include "engine/core/subscription.h"
#include "game/rules/game_basic.h"

#include <cstdint>

class Effect;

// The zone-control mode ("GameKing" or "GC04"): both towers are shielded, and each side has a
// score of "scoremult" times its tower's hit points, which its tower then shows. Every
// "evaluation" seconds of play the side holding less of the board loses score by the balance of
// lane control (raised to "attenuation") times the gathered time times "scorefeed", and carries
// the drain marker (key 9917). A side whose score reaches 0 loses. A healing of a side's tower
// gives its score back a fraction of its start, never above it. On the guest of a live online
// match the towers, kept by the host, give the scores.
//
// File: "gameplay" holding "evaluation" (seconds, required above 0: the file is refused
// otherwise), "scoremult", "scorefeed" and "attenuation"; an absent or unreadable one keeps its
// default.
class GameKing : public GameBasic {
    TQ_RESOURCE_CLASS(GameKing)

    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The zone-capacity global effect (96) first, the base's start, both shields, the scores
    // from the towers (the towers' hit points and maxima set to them), the match time from 0,
    // no marker yet, the healing heard.
    void start(const std::vector<int32_t>& globalEffects) override;
    // The end once a score is at 0 or below (1 when side 1's is still above, 2 when side 2's,
    // else 0); otherwise the time, and a scoring step once the gathered time reaches the interval.
    void update() override;
    // The loser's score goes to 0 (both for a draw); the next update ends the match.
    void forceEnd(MatchResult result) override;
    // The base's stages on the sum of the two scores.
    void updateMusic() override;

    // The sum of the lanes' capture values in lane order: below 0 side 1 holds more of the board.
    float controlBalance() const;
    // The marker of this match while the match lists it; null otherwise.
    Effect* drainMarker() const;

    double evaluation = 0;
    double evaluationClock = 0;
    double scoreFeed = 0;
    double score1 = 0;
    double score2 = 0;
    double attenuation = 1.0;
    int32_t startScore1 = 0;
    int32_t startScore2 = 0;
    int32_t scoreMult = 10;
    tq::Subscription healingSubscription;
    // Names the marker in its match (0: none). The match deletes an ended marker at its clean-up
    // and every effect at a restart, so the mode finds it by this serial rather than its address.
    uint64_t drainMarkerSerial = 0;

private:
    void readGameplay(const tinyxml2::XMLElement* gameplay);
    // The score the side starts with, its tower showing it.
    int32_t setStartScore(int side);
    // The drain goes to the side holding less of the board, which carries the marker.
    void drain(float balance, double amount);
    void markDrained(int side);
    void expireMarker();
    // The scores, shown as the next whole number up, into the match and onto the towers.
    void writeScores();
    // A guest whose host is still there: the host's towers give the scores.
    bool followsHost() const;
    bool onTowerHealing(const tq::Message& message);
};
