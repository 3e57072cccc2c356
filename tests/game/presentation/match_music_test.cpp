/*
 * Tests the choice and order of music cues without listening to any sound. The fixture builds the
 * music object with callbacks that record each request, while the sound table and its buffers are
 * loaded from the real data. Tests then compare the recorded buffers with those looked up through
 * the same resource manager, so equal pointers mean the same cue.
 */
#include "game/presentation/match_music.h"

#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_map.h"

#include "tests/support/log_capture.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class MatchMusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!audio_.ready())
            GTEST_SKIP() << "no loopback audio device";
    }

    // The callbacks capture the fixture and append to its lists, so the returned object must not
    // outlive the test.
    MatchMusic music(uint32_t seed = 1) {
        return MatchMusic({.resources = &resources,
                           .crossFade = [this](tq::SoundBuffer* buffer, float seconds) { fades.emplace_back(buffer, seconds); },
                           .playUi = [this](tq::SoundBuffer* buffer) { uiSounds.push_back(buffer); },
                           .seed = seed});
    }

    // Gives the first variant of a cue, or null if it has none. Comparing it with a played buffer
    // works only where the music picks that first variant.
    tq::SoundBuffer* cue(const char* name) {
        auto* table = tq::resourceCast<tq::SoundMap>(resources.get(kTable));
        const std::vector<tq::SoundBuffer*>& variants = table->lookup(name);
        return variants.empty() ? nullptr : variants.front();
    }

    static constexpr const char* kTable = "data/audio/bgm/match.xml";
    // The audio device is declared before the resources, so it is still there when the sound
    // buffers are destroyed.
    tq::test::LoopbackAudio audio_;
    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::ResourceManager resources;
    std::vector<std::pair<tq::SoundBuffer*, float>> fades;
    std::vector<tq::SoundBuffer*> uiSounds;
};

TEST_F(MatchMusicTest, TheMatchTableHoldsEveryCue) {
    MatchMusic played = music();
    played.useTable(kTable);
    for (const char* name : {"BGMIntro", "BGMMid", "BGMAction", "BGMVictory", "BGMDefeat", "AmbientDay", "AmbientNight"}) {
        // Stops the test on a missing cue, since the next check dereferences it.
        ASSERT_NE(cue(name), nullptr) << name;
        EXPECT_EQ(cue(name)->state(), tq::ResourceState::Loaded) << name;
    }
}

// The music moves from cue to cue at the fades asked; the ambience plays as an interface sound;
// the end of the match silences the music once.
TEST_F(MatchMusicTest, CuesFadeInTurnAndStopAtTheEnd) {
    MatchMusic played = music();
    played.useTable(kTable);
    played.crossFadeMusic("BGMIntro", 1);
    played.crossFadeMusic("BGMMid", 3);
    played.playUiSound("AmbientNight");
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_EQ(fades[0], std::make_pair(cue("BGMIntro"), 1.0f));
    EXPECT_EQ(fades[1], std::make_pair(cue("BGMMid"), 3.0f));
    EXPECT_EQ(played.playing(), "BGMMid");
    EXPECT_EQ(uiSounds, std::vector<tq::SoundBuffer*>{cue("AmbientNight")});
    // A cue the table lacks leaves the music as it is.
    played.crossFadeMusic("BGMNowhere", 1);
    EXPECT_EQ(fades.size(), 2u);
    // Only the first stop records a fade, so the total goes from two to three rather than four.
    played.stopMusic();
    played.stopMusic();
    ASSERT_EQ(fades.size(), 3u);
    // Silence is a null buffer with a fade of 0 seconds. The cast gives the pair the recorded
    // type, as a bare nullptr would deduce another one.
    EXPECT_EQ(fades[2], std::make_pair(static_cast<tq::SoundBuffer*>(nullptr), 0.0f));
    EXPECT_TRUE(played.playing().empty());
}

// Covers two states: no table chosen yet, and a file that loads as something other than a sound
// table. In both, requests are dropped without reaching the callbacks, and stopping records no
// fade because nothing was playing.
TEST_F(MatchMusicTest, WithoutATablePlaysNothing) {
    // The capture must exist before useTable is called, or the logged message would be missed.
    tq::test::LogCapture capture;
    MatchMusic played = music();
    played.crossFadeMusic("BGMIntro", 1);
    played.useTable("data/audio/bgm/menutheme.xml");
    EXPECT_NE(capture.text().find("is no sound table"), std::string::npos);
    played.crossFadeMusic("BGMIntro", 1);
    played.playUiSound("AmbientDay");
    played.stopMusic();
    EXPECT_TRUE(fades.empty());
    EXPECT_TRUE(uiSounds.empty());
}

} // namespace
