#pragma once

#include "engine/core/random.h"
#include "game/rules/match_sounds.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tq {
class ResourceManager;
class SoundBuffer;
class SoundMap;
} // namespace tq

// What a match music plays through: the application's music, cross-faded to a buffer over some
// seconds (null: silence), and its interface sound.
struct MatchMusicDef {
    tq::ResourceManager* resources = nullptr;
    std::function<void(tq::SoundBuffer*, float)> crossFade;
    std::function<void(tq::SoundBuffer*)> playUi;
    uint32_t seed = 1;
};

// A match's music and ambience from its music table ("data/audio/bgm/match.xml": "BGMIntro",
// "BGMMid", "BGMAction", "BGMVictory", "BGMDefeat", "AmbientDay", "AmbientNight"): a cue plays
// one of its buffers, drawn from a generator of its own. A cue the table lacks (or a match
// without a table) plays nothing and leaves what plays. Game thread, except useTable, which the
// match's start calls on its loader task.
class MatchMusic : public MatchSounds {
public:
    explicit MatchMusic(MatchMusicDef definition);

    void useTable(const std::string& path) override;
    void crossFadeMusic(std::string_view cue, float seconds) override;
    void playUiSound(std::string_view cue) override;
    void stopMusic() override;

    // The cue the music last moved to; empty when none plays.
    const std::string& playing() const { return playing_; }

private:
    tq::SoundBuffer* pick(std::string_view cue);

    MatchMusicDef definition_;
    tq::Random random_;
    tq::SoundMap* table_ = nullptr;
    std::string playing_;
};
