#pragma once

#include <cstdint>

// How a match ended, as the game modes decide it: side 1 won, side 2 won, or a tie.
enum class MatchResult : int32_t { Tie = 0, Side1Won = 1, Side2Won = 2 };

// What the end reads as on this machine: a win (a lone human won, or, between two humans or two
// computers, someone won), a lone human's loss, or a tie.
enum class MatchOutcome : int32_t { Tie = 0, Win = 1, Loss = 2 };

// Side 1 wins while it still stands, else side 2 while it does; neither standing is a tie.
constexpr MatchResult resultOfStanding(bool side1Stands, bool side2Stands) {
    return side1Stands ? MatchResult::Side1Won : side2Stands ? MatchResult::Side2Won : MatchResult::Tie;
}

// The side the result names the winner of; 0 for a tie.
constexpr int winnerOf(MatchResult result) {
    return result == MatchResult::Side1Won ? 1 : result == MatchResult::Side2Won ? 2 : 0;
}
