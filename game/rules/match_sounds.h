#pragma once

#include <string>
#include <string_view>

// What a match plays of its sound map: music cross-faded to a cue over some seconds, and a cue
// played once as an interface sound. The sound presentation picks one buffer of the cue with a
// generator of its own, so a headless match (which has none) draws nothing. Game thread only.
class MatchSounds {
public:
    virtual ~MatchSounds() = default;

    virtual void crossFadeMusic(std::string_view cue, float seconds) = 0;
    virtual void playUiSound(std::string_view cue) = 0;
    // The match's music table (the match file's "music" "table"), read at its start; empty: none.
    virtual void useTable(const std::string& /*path*/) {}
    // The match is gone: its music stops.
    virtual void stopMusic() {}
};

// Sounds that play nothing.
class NullSounds : public MatchSounds {
public:
    void crossFadeMusic(std::string_view, float) override {}
    void playUiSound(std::string_view) override {}
};
