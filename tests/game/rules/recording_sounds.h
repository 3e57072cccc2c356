#pragma once

#include "game/rules/match_sounds.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tq::test {

// What a mode plays, as "cue seconds" (interface sounds as "ui cue"), into the owner's list.
struct RecordingSounds : MatchSounds {
    explicit RecordingSounds(std::vector<std::string>& log) : log(log) {}
    void crossFadeMusic(std::string_view cue, float seconds) override {
        char text[64];
        std::snprintf(text, sizeof text, "%s %g", std::string(cue).c_str(), static_cast<double>(seconds));
        log.push_back(text);
    }
    void playUiSound(std::string_view cue) override { log.push_back("ui " + std::string(cue)); }
    std::vector<std::string>& log;
};

} // namespace tq::test
