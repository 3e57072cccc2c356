#pragma once

#include <cstdint>

namespace tq {
class TweenManager;
}

class MatchWorld;
class VisualLooks;

// What a board look runs on: the tweens that time it (on the match's looks channel, 7), the
// looks' generator and sound gain, and the match world whose drawn effects its model joins (none:
// only the board pass draws it). Given before the look reads its file. Game thread only.
struct LookServices {
    static constexpr uint32_t kLooksChannel = 7;

    tq::TweenManager* tweens = nullptr;
    VisualLooks* looks = nullptr;
    uint32_t channel = kLooksChannel;
    MatchWorld* world = nullptr;
};
