#include "game/rules/elemental.h"
#include "game/rules/game_capture.h"
#include "game/rules/neutral_object.h"
#include "tests/game/presentation/looks_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using tq::test::LooksHarness;

// A capture-mode match (towers at x -9 and 9) with its looks: the flag placed at the start and
// the goals at the towers, each a picture standing over its object.
class CaptureLooksGlTest : public tq::test::LooksFixture {
protected:
    std::string profilePath() const override { return "data/bralls/test/capture.xml"; }

    GameCapture& mode() { return dynamic_cast<GameCapture&>(*match().gameMode); }
    // The lit pixels of the board's pass around a point.
    int litAt(float x, float y) {
        target.clear();
        looks->lookAt(kCentreX, kCentreY, kHigh, kWidth, kHeight);
        looks->drawBoard();
        return litAround(x, y, 0.3f);
    }
    bool heardSince(size_t frame) const {
        const std::vector<float>& mix = looks->mix;
        return std::any_of(mix.begin() + static_cast<std::ptrdiff_t>(frame * LooksHarness::kAudioPerFrame * 2), mix.end(),
                           [](float sample) { return std::fabs(sample) > 0.01f; });
    }
    size_t mixFrames() const { return looks->mix.size() / 2 / LooksHarness::kAudioPerFrame; }
};

// The goals stand at both towers (a gold ring over a stone base, sampled on the ring's sides and
// its base); the flag appears with its "Entry" sound, and once a unit takes it, it leaves with its
// "Exit" sound and is not seen while carried: the pennant's pixels go, the lane's banner behind it
// stays.
TEST_F(CaptureLooksGlTest, FlagAndGoalsAreSeenAndHeard) {
    ASSERT_EQ(mode().flags.size(), 1u);
    CaptureModeFlag& flag = *mode().flags.front();
    EXPECT_TRUE(heardSince(0) || (frames(2), heardSince(0)));
    frames(70);
    for (float towerX : {-9.0f, 9.0f}) {
        EXPECT_GT(litAt(towerX - 0.7f, 1.2f), 0) << towerX;
        EXPECT_GT(litAt(towerX + 0.7f, 1.2f), 0) << towerX;
        EXPECT_GT(litAt(towerX, 0.25f), 0) << towerX;
    }
    const tq::Vector3 at = flag.transform().world().position;
    const int shown = litAt(at.x, at.y + 0.5f);
    EXPECT_GT(shown, 0);

    Elemental* unit = match().world().createElemental(1, 1, false, 0, match().player(1), true);
    ASSERT_NE(unit, nullptr);
    const size_t takenAt = mixFrames();
    flag.interact(*unit);
    ASSERT_NE(flag.carrier, 0u);
    frames(40);
    EXPECT_TRUE(heardSince(takenAt));
    EXPECT_LT(litAt(at.x, at.y + 0.5f), shown);
}

} // namespace
