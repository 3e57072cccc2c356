#pragma once

#include <cstdint>

namespace tq {
class TweenManager;
}

class VisualLooks;

// What a board look runs on: the tweens that time it (on the match's looks channel, 7), and the
// looks' generator and sound gain. Given before the look reads its file. Game thread only.
struct LookServices {
    static constexpr uint32_t kLooksChannel = 7;

    tq::TweenManager* tweens = nullptr;
    VisualLooks* looks = nullptr;
    uint32_t channel = kLooksChannel;
};
