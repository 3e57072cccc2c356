#pragma once

#include "engine/core/name_id.h"
#include "engine/core/random.h"
#include "game/rules/skill_key.h"

#include <cstdint>
#include <vector>

class GameController;
class GamePlayer;
class MatchContext;

// What a brain is given of the match it plays: the rules' context (board, players, world, clock,
// generator), the game mode, and what the match definition says of the computer sides.
struct BrainBinding {
    MatchContext& context;
    const GameController* mode = nullptr;
    std::vector<int32_t> globalEffects;
    // The match's difficulty and whether the front end offers a choice of it (0 none).
    int difficulty = 0;
    int difficultyShow = 0;
};

// The computer player of one side as the match sees it. The match makes one per side from the
// side's brain file at the start (a resource whose type id is kTypeId), binds it to its side at
// every reset and steps it once a frame while the computer plays that side. Its class lives above
// the match, which knows it only through this. Game thread only, except clear, which the match
// start calls on the loader task.
class MatchBrain {
public:
    // The type id of the resource class a brain file makes.
    static constexpr tq::TypeId kTypeId = tq::hashTypeName("AIBrain");
    // The clock channel of a brain's game time; a pause stops it with the match's own.
    static constexpr uint32_t kClockChannel = 3;

    virtual ~MatchBrain() = default;

    // Forgets what the brain remembered of an earlier match.
    virtual void clear() = 0;
    // Takes the brain's starting draws from the match's generator and keeps it for its later
    // ones, so that a seeded match repeats its computer players too.
    virtual void seed(tq::Random& random) = 0;
    // From now on the brain plays the side in this match: it reads its file again, now with the
    // side's skills, and takes what the match's global effects and difficulty ask of it.
    virtual void bind(const BrainBinding& match, GamePlayer& side) = 0;
    // One frame of play.
    virtual void think() = 0;
    // An effect of the key started in the match, whichever side cast it.
    virtual void noteSkillEffect(SkillKey key) = 0;
    // The effect of the key that left a mark ended: the mark goes. A brain that keeps none ignores it.
    virtual void clearSkillEffectMark(SkillKey /*key*/) {}
};
