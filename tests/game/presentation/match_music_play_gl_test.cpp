#include "game/presentation/game_presentation.h"
#include "game/presentation/match_music.h"
#include "tests/support/duel_script.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/match_harness.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace {

// The test duel (towers of 5) with the game's presentation, whose music cross-fades are recorded.
class MatchMusicPlayGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (!audio_.ready())
            GTEST_SKIP() << "no loopback audio device";
        presentation_ = std::make_unique<GamePresentation>(GamePresentationDef{
            .resources = &musicResources_,
            .crossFadeMusic = [this](tq::SoundBuffer* buffer, float) { fades.push_back(buffer); }});
        harness_ = std::make_unique<tq::test::MatchHarness>(presentation_.get());
        ASSERT_TRUE(harness_->load("data/bralls/test/duel.xml", 17));
        ASSERT_TRUE(harness_->begin());
    }
    // The match and its resources leave before the presentation whose looks they placed in
    // their world, as the looks harness has them leave.
    void TearDown() override {
        if (harness_) {
            harness_->unload();
            harness_->config.unload();
            harness_->resources.clear();
        }
        harness_.reset();
        presentation_.reset();
    }

    const std::string& playing() { return dynamic_cast<MatchMusic&>(presentation_->sounds()).playing(); }
    int towersLeft() { return harness_->context().state.score[0] + harness_->context().state.score[1]; }

    // The buffers the music cross-faded to, null for silence.
    std::vector<tq::SoundBuffer*> fades;
    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::test::LoopbackAudio audio_;
    tq::ResourceManager musicResources_;
    std::unique_ptr<GamePresentation> presentation_;
    std::unique_ptr<tq::test::MatchHarness> harness_;
};

// The intro plays from the first frame; the middle cue takes over on the frame the towers' hit
// points fall below the profile's "mid" share of their whole (0.85 of 10: below 8), not before;
// the unload stops it.
TEST_F(MatchMusicPlayGlTest, TheMusicMovesToTheMiddleAsTheTowersPassMid) {
    harness_->frame();
    EXPECT_EQ(playing(), "BGMIntro");
    const std::vector<tq::test::ScriptedCast> script = tq::test::duelScript();
    const int mid = static_cast<int>(10 * harness_->context().state.mid);
    EXPECT_EQ(mid, 8);
    int left = towersLeft();
    for (int frame = 0; frame < 1600 && playing() == "BGMIntro"; ++frame) {
        EXPECT_GE(left, mid) << frame;
        harness_->cast(script);
        harness_->frame();
        left = towersLeft();
    }
    EXPECT_EQ(playing(), "BGMMid");
    EXPECT_LT(left, mid);
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_NE(fades[1], nullptr);

    // The match's end silences the music.
    harness_->unload();
    EXPECT_TRUE(playing().empty());
    ASSERT_EQ(fades.size(), 3u);
    EXPECT_EQ(fades[2], nullptr);
}

} // namespace
