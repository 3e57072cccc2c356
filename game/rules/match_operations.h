#pragma once

#include "game/rules/match_result.h"
#include "game/rules/skill_key.h"

#include <cstdint>

class Elemental;

// What the rules ask of the match module beyond their world: the screen's kicks, the end of the
// match, the strike achievements, the computer players' marks and the online check. The match module implements it;
// a context without one answers with NullMatchOperations. Game thread only.
class MatchOperations {
public:
    virtual ~MatchOperations() = default;

    // The screen's kicks: a fight, and a tower hit (the kick comes after the delay).
    virtual void shakeOnAttack() = 0;
    virtual void shakeOnTowerHit(double delay) = 0;
    // A lone human's unit struck the enemy tower and took hit points (not exactly three): the
    // match's records of weak-only and giant-only strikes and the strike achievements.
    virtual void recordTowerStrike(const Elemental& unit) = 0;
    // The game mode ends the match with its result: play stops, the texts and the end screen
    // follow. What the end reads as on this machine.
    virtual MatchOutcome endMatch(MatchResult result) = 0;
    // Each computer player of the match hears that an effect of the key started (a meteor death
    // leaves its mark on them), and forgets that mark when the effect ends.
    virtual void noteSkillEffect(SkillKey key) = 0;
    virtual void clearSkillEffectMark(SkillKey key) = 0;
    // A live unit died: the online check forgets what it counted against it.
    virtual void forgetUnit(const Elemental& unit) = 0;

    // Offline, stops (or starts again) the match's clocks and sounds and shows (or hides) the
    // pause panel.
    virtual void setPaused(bool value) = 0;
};

// Rules without a match module around them: no shake, no achievements, no computer players; an
// ended match reads as side 1's: its win, its loss or a tie.
class NullMatchOperations : public MatchOperations {
public:
    void shakeOnAttack() override {}
    void shakeOnTowerHit(double) override {}
    void recordTowerStrike(const Elemental&) override {}
    MatchOutcome endMatch(MatchResult result) override { return static_cast<MatchOutcome>(result); }
    void noteSkillEffect(SkillKey) override {}
    void clearSkillEffectMark(SkillKey) override {}
    void forgetUnit(const Elemental&) override {}

    void setPaused(bool) override {}
};
