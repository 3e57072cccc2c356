#pragma once

#include "engine/core/subscription.h"
#include "game/rules/effect.h"
#include "game/rules/game_basic.h"

#include <cstdint>

// Counts the strength of every unit that strikes its owner's tower. The attack mode makes it
// itself (key 0, no definition) and casts it on side 2, whose tower it lets fall below zero.
class EffectHitCounter : public Effect {
public:
    explicit EffectHitCounter(MatchContext& context) : Effect(context, 0, 0, Variant::Basic) {}

    // The count starts at 0; the owner's tower may go down to -999.
    void onStart() override;
    // Adds the striker's strength, unless the owner is under the protection effect (key 903).
    bool onTowerHit(Elemental* unit) override;

    int32_t total = 0;
};

// The timed attack mode ("GameAttack" or "GC03"): side 1 strikes side 2's tower, which cannot
// fall, for the file's "time" in seconds of play, under a shield of its own; its score is the
// strength of the strikes. The match always ends with result 1: the score decides the medal.
// A healing of side 2's tower takes one point off the score.
class GameAttack : public GameBasic {
    TQ_RESOURCE_CLASS(GameAttack)

    // "time" (seconds, required: the file is refused without a finite number), then the towers.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    // The base's start, the action music, side 1's shield, a new hit counter on side 2, the match
    // time set to count down, the time board shown and the red board hidden, the healing heard.
    void start(const std::vector<int32_t>& globalEffects) override;
    // Side 1's score from the counter; the match ends once the time has run out.
    void update() override;

    // The counter of the current match, while the match lists it; null otherwise.
    EffectHitCounter* hitCounter() const;

    double attackTime = 0;
    // Names the counter in its match (0: none yet); the match owns the counter and deletes it at
    // a restart, so the mode finds it again by this serial rather than keeping its address.
    uint64_t hitCounterSerial = 0;
    tq::Subscription healingSubscription;

private:
    bool onTowerHealing(const tq::Message& message);
};
