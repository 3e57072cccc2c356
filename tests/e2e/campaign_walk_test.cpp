// The campaign as a new player meets it: past the intro, the first profile slot chosen, Play,
// which takes a new profile straight into its first match; skills cast with the number keys and
// the pointer on the lanes until the match ends; the results, with the experience the match paid;
// the end screen's Menu to the play menu, Back and the main menu's Exit. The game ends with status
// 0, no dump and no failure in its log, and the slot's profile holds the match and its experience.
#include "engine/core/platform_settings.h"
#include "game/player/player_profile.h"
#include "tests/e2e/game_walk.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using tq::test::WalkShot;
using tq::test::around;
using tq::test::isTeal;
using tq::test::Ending;
using tq::test::endingOf;
using tq::test::kEndMenu;
using tq::test::kPlay;

// The profile slots' Reset buttons: orange.
bool isOrange(const uint8_t* bgra) { return bgra[2] > 200 && bgra[1] > 90 && bgra[1] < 170 && bgra[0] < 80; }

// The end screen's experience bar (from x 448 to 832, y 408 to 428): yellow orange.
bool isXpFill(const uint8_t* bgra) { return bgra[2] > 200 && bgra[1] > 130 && bgra[1] < 215 && bgra[0] < 110; }

// Points of the 1280x720 screen: the main menu's Change profile, the first profile slot and its Reset button.
constexpr int kChangeProfile[2] = {640, 396};
constexpr int kFirstSlot[2] = {236, 340};
constexpr int kFirstSlotReset[2] = {236, 554};
constexpr int kPlayMenuBack[2] = {100, 680};

// How often the walk plays the first match before it gives up winning it.
constexpr size_t kAttempts = 3;

class CampaignWalkGlTest : public tq::test::GameWalk {};

TEST_F(CampaignWalkGlTest, ANewPlayerPlaysTheFirstMatchToItsResults) {
    startGame();
    ASSERT_NO_FATAL_FAILURE(reachMainMenu("main-menu"));

    enter("profile slots");
    ASSERT_TRUE(until([&] { clickAt(kChangeProfile[0], kChangeProfile[1]); },
                      [](const WalkShot& s) { return around(s, kFirstSlotReset, isOrange); }));
    keepStage("profiles");
    ASSERT_TRUE(until([&] { clickAt(kFirstSlot[0], kFirstSlot[1]); },
                      [](const WalkShot& s) { return !around(s, kFirstSlotReset, isOrange) && around(s, kPlay, isTeal); }));

    // Play is answered once the start-up's loading is done: it is pressed until the menu goes.
    enter("first match");
    ASSERT_TRUE(until([&] { clickAt(kPlay[0], kPlay[1]); }, [](const WalkShot& s) { return !around(s, kPlay, isTeal); }));
    // A loss pays nothing, and the play menu takes a profile without experience straight into the
    // first match again: the player plays it again, as often as it takes, up to a few times.
    Ending ending;
    size_t played = 0;
    while (ending.result != 1 && played < kAttempts) {
        ASSERT_TRUE(awaitLogCount("\nZone load finished: MainArea", played + 1)) << log();
        EXPECT_EQ(log().find("plays without one"), std::string::npos) << "each side has its skill bar and target marker";
        enter("match " + std::to_string(played + 1));
        ASSERT_TRUE(playMatch("Match " + std::to_string(played + 1)));
        ++played;
        ending = endingOf(log());
        std::cout << "The match ended: " << ending.line << std::endl;

        // The results of a win roll the experience bar up to 90 of level 1's 100 points: filled
        // on both sides of its text, empty in its last tenth. A loss pays nothing: it stays empty.
        enter("results");
        ASSERT_TRUE(until([] {}, [](const WalkShot& s) { return around(s, kEndMenu, isTeal); }));
        if (ending.result == 1) {
            ASSERT_TRUE(until([] {}, [](const WalkShot& s) {
                return s.share(452, 412, 580, 424, isXpFill) > 0.8 && s.share(700, 412, 780, 424, isXpFill) > 0.8 &&
                       s.share(806, 412, 828, 424, isXpFill) < 0.2;
            })) << "the results show no experience of 90 / 100";
        } else {
            EXPECT_LT(last_.share(452, 412, 828, 424, isXpFill), 0.2) << "the results show experience not paid";
        }
        keepStage("results");
        enter("back from the results");
        ASSERT_TRUE(until([&] { clickAt(kEndMenu[0], kEndMenu[1]); }, [](const WalkShot& s) { return !around(s, kEndMenu, isTeal); }));
    }
    ASSERT_EQ(ending.result, 1) << "the first match lost " << played << " times";
    enter("play menu");
    ASSERT_TRUE(until([] {}, [](const WalkShot& s) {
        return s.share(0, 0, WalkShot::kWidth, WalkShot::kHeight, tq::test::isPureBlack) < 0.5;
    }));
    keepStage("play-menu");

    enter("main menu again");
    ASSERT_TRUE(until([&] { clickAt(kPlayMenuBack[0], kPlayMenuBack[1]); },
                      [](const WalkShot& s) { return around(s, kPlay, isTeal); }));
    exitFromMainMenu();
    EXPECT_TRUE(dir_.exists("user/config/Ostrevane/QuorvicBralls/qboptions"));
    expectNoFailureLines();

    // The slot keeps the match's record and the experience it paid.
    const std::string userFolder = tq::platformSettings().userFolder;
    tq::platformSettings().userFolder = dir_.file("user");
    PlayerProfile water;
    water.loadForUser("Water");
    water.waitForSave();
    tq::platformSettings().userFolder = userFolder;
    ASSERT_EQ(water.matches.size(), played);
    EXPECT_EQ(water.matches.back().matchResultCode, 1);
    EXPECT_EQ(water.pve, 90u) << "the first tutorial pays 90 on normal for a win, a loss nothing";
}

} // namespace
