#include "game/rules/board_fx.h"
#include "game/rules/stub_elemental_fx.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/match/recording_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Asked = std::vector<std::string>;

// How many times the presentation was asked for the piece.
size_t count(const Asked& asked, const std::string& piece) { return std::count(asked.begin(), asked.end(), piece); }

class MatchPresentationTest : public tq::test::HarnessFixture {
protected:
    std::string captureOn(const std::string& board) {
        return profileFile(matchBody("data/gamemodes/capture.xml", "<board>" + board + "</board>"));
    }
};

// The match asks its presentation for every look it makes: the screens and the players' bars at
// the start, the lanes whenever the board is built, the towers, the capture flags as they come,
// each unit as it is made; a restart on another board asks for that board's lanes.
TEST_F(MatchPresentationTest, EveryLookOfTheMatchComesThroughTheDoor) {
    ASSERT_TRUE(harness.load(captureOn("data/boards/b3.xml"), 1));
    const Asked started = std::exchange(presentation.asked, {});
    for (const char* piece : {"screens", "skill bar 1", "skill bar 2", "lane 0", "lane 1", "lane 2"})
        EXPECT_EQ(count(started, piece), 1u) << piece;
    EXPECT_EQ(count(started, "tower"), 2u);
    ASSERT_TRUE(harness.begin());
    harness.run(2, {{.frame = 0, .side = 1, .key = 103}, {.frame = 1, .side = 2, .key = 101}});
    const Asked played = std::exchange(presentation.asked, {});
    EXPECT_EQ(count(played, "unit 103"), 1u);
    EXPECT_EQ(count(played, "unit 101"), 1u);
    EXPECT_EQ(std::count_if(played.begin(), played.end(), [](const std::string& piece) { return piece.starts_with("flag "); }),
              1);

    harness.unload();
    ASSERT_TRUE(harness.load(captureOn("data/boards/b5.xml"), 1));
    ASSERT_TRUE(harness.begin());
    for (const char* piece : {"lane 0", "lane 1", "lane 2", "lane 3", "lane 4"})
        EXPECT_EQ(count(presentation.asked, piece), 1u) << piece;
}

// Looks that play their own way: a unit look that ignores the times it is given, board visuals of
// the base kind, screens that note what they show.
class PlayingPresentation : public tq::test::RecordingPresentation {
public:
    PlayingPresentation() {
        unitLooks = [](Elemental&) { return std::make_unique<StubElementalFX>(); };
        boardVisuals = [](Effect&, size_t) { return std::make_unique<BoardFX>(); };
        screens = [this] { return std::make_unique<tq::test::RecordingScreens>(shown); };
    }
    std::vector<std::string> shown;
};

// The rules alone time the match: a seeded match of two computers plays frame for frame alike
// with no looks and with looks of every piece.
TEST(MatchPresentationPlayTest, TheSameSeedPlaysAlikeWhateverThePresentation) {
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    const auto play = [](MatchPresentation* presentation) {
        tq::test::MatchHarness harness(presentation);
        EXPECT_TRUE(harness.load("data/bralls/test/ai_vs_ai.xml", 4));
        EXPECT_TRUE(harness.begin());
        return harness.run(2400);
    };
    PlayingPresentation looks;
    const tq::test::HarnessReport headless = play(nullptr);
    EXPECT_EQ(play(&looks), headless);
    EXPECT_FALSE(looks.asked.empty());
}

} // namespace
