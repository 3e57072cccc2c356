// Two games meet in the online draft through the rendezvous service (tests/e2e/online_walk.h), and
// leave it as players do: the chooser's clock run out, or the guest's game killed.
#include "tests/e2e/online_walk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;
using tq::test::OnlineGame;
using tq::test::WalkShot;

// The draft's 45-second clocks run on the interface's channel, which slow frames slow too.
constexpr auto kCountdownTimeout = 240s;
// The line the draft logs as it shows the end of the series.
constexpr const char* kSeriesOver = "\nDraft: the opponent is gone; the series is over (DraftMenu_EndPvP)";
// A point of the end of the series' panel, below its text, that leaves when clicked.
constexpr int kSeriesEndPanel[2] = {640, 420};

// The end of the series' panel, dark slate, over the band of draft slots it covers.
bool isPanelSlate(const uint8_t* bgra) { return bgra[0] > bgra[2] + 10 && bgra[0] < 70 && bgra[1] < 50; }
bool showsSeriesEnd(const WalkShot& s) {
    return tq::test::isDraft(s) && s.share(440, 414, 840, 426, isPanelSlate) > 0.8;
}

class OnlineDraftWalkGlTest : public tq::test::OnlineWalk {
protected:
    // The end of the series shown after its line, and its click back to the play menu.
    static void leaveBySeriesEnd(OnlineGame& game) {
        ASSERT_TRUE(game.awaitLog(kSeriesOver)) << game.log();
        ASSERT_TRUE(game.until([] {}, showsSeriesEnd));
        game.keep("series-end");
        ASSERT_TRUE(game.until([&] { game.clickAt(kSeriesEndPanel[0], kSeriesEndPanel[1]); }, tq::test::isPlayMenu));
        game.keep("play-menu-again");
    }
};

// Both games meet: one slot each, the link's lines in each log, and each window shows the draft.
TEST_F(OnlineDraftWalkGlTest, TwoGamesMeetInTheOnlineDraft) {
    ASSERT_NO_FATAL_FAILURE(reachDraft());
    std::set<std::string> slots;
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        const std::string log = game->log();
        EXPECT_NE(log.find("\nConnected to server."), std::string::npos) << log;
        const std::string assigned = "Player ID assigned: ";
        const size_t at = log.find(assigned);
        ASSERT_NE(at, std::string::npos) << log;
        slots.insert(log.substr(at + assigned.size(), 1));
        EXPECT_TRUE(game->process().running());
    }
    EXPECT_EQ(slots, (std::set<std::string>{"0", "1"}));
}

// The chooser does nothing: each game's clock closes its link and brings it back to the play menu.
// The clocks start as each game hears the draft begin, so the departure of the one whose clock
// ends first may reach the other before its own end: that one shows the end of the series, and
// its button leaves.
TEST_F(OnlineDraftWalkGlTest, BothAreBackAtThePlayMenuWhenTheChoosersClockRunsOut) {
    ASSERT_NO_FATAL_FAILURE(reachDraft());
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        ASSERT_TRUE(game->until([] {}, [&](const WalkShot& s) {
            return tq::test::isPlayMenu(s) || game->log().find(kSeriesOver) != std::string::npos;
        }, kCountdownTimeout)) << game->log();
        if (tq::test::isPlayMenu(game->last))
            game->keep("play-menu-again");
        else
            ASSERT_NO_FATAL_FAILURE(leaveBySeriesEnd(*game));
        EXPECT_TRUE(game->process().running());
    }
    // A game whose own clock closed its link no longer hears of the other's departure.
    EXPECT_LE(tq::test::countOf(ann_->log() + bo_->log(), kSeriesOver), 1u);
}

// The guest's game killed in the draft: within the link's time-out the host shows the end of the
// series, and its button takes the host back to the play menu.
TEST_F(OnlineDraftWalkGlTest, TheHostLeavesByTheSeriesEndWhenTheGuestIsKilledInTheDraft) {
    ASSERT_NO_FATAL_FAILURE(reachDraft());
    OnlineGame& host = this->host();
    guest().process().signal(SIGKILL);
    ASSERT_NO_FATAL_FAILURE(leaveBySeriesEnd(host));
    EXPECT_TRUE(host.process().running());
}

} // namespace
