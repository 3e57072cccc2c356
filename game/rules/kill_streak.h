#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class BoardLane;
class CombatPrompt;
class Elemental;
class MatchContext;

// The match's kill window and its two prompts: the counted deaths of each side's units since the
// last quiet gap of more than two seconds, the kill counter that opens at `entry` kills in a
// window and the kill message of each listed stage (the fifth unlocks the kill-streak
// achievement), and the current profile's count of enemy units the lone human killed. Prompts and
// counts only while the match is in progress. Game thread only.
class KillStreak {
public:
    // The window closes after this many quiet seconds.
    static constexpr double kWindow = 2.0;
    // Stages past this many are not looked at.
    static constexpr size_t kMessages = 5;
    // The achievement of the fifth kill message.
    static constexpr uint32_t kStreakAchievement = 12;

    explicit KillStreak(MatchContext& context);
    ~KillStreak();

    // A counted death of the unit, which stood in the lane (null: none).
    void count(const Elemental& unit, const BoardLane* lane);
    // A new match's window, with neither prompt showing.
    void reset();

    // Deaths of side 1's and of side 2's units inside the current window.
    std::array<uint64_t, 2> recentKills{};
    double lastKillTime = 0;
    // "killsmessage": kills that open the counter, the stages that show a message, and how long
    // the counter and a message stay.
    uint32_t entry = 3;
    std::vector<uint32_t> stages;
    double counterDuration = 2.0;
    double messageDuration = 2.0;
    // The prompts: the world's own, read in place at every load, never handed to the transient
    // list.
    std::unique_ptr<CombatPrompt> counter;
    std::unique_ptr<CombatPrompt> message;

private:
    void showPrompts(const BoardLane* lane, uint64_t kills, double now);

    MatchContext& context_;
};
