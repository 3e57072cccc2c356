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
#include <thread>

namespace {

using namespace std::chrono_literals;
using tq::test::WalkShot;
using tq::test::around;
using tq::test::isTeal;
using tq::test::kPlay;

// The profile slots' Reset buttons: orange.
bool isOrange(const uint8_t* bgra) { return bgra[2] > 200 && bgra[1] > 90 && bgra[1] < 170 && bgra[0] < 80; }

// The end screen's experience bar (from x 448 to 832, y 408 to 428): yellow orange.
bool isXpFill(const uint8_t* bgra) { return bgra[2] > 200 && bgra[1] > 130 && bgra[1] < 215 && bgra[0] < 110; }

// Points of the 1280x720 screen: the main menu's Change profile, the first profile slot and its Reset button, the end screen's Menu, the three lanes.
constexpr int kChangeProfile[2] = {640, 396};
constexpr int kFirstSlot[2] = {236, 340};
constexpr int kFirstSlotReset[2] = {236, 554};
constexpr int kEndMenu[2] = {448, 504};
constexpr int kPlayMenuBack[2] = {100, 680};
constexpr int kLanes[3][2] = {{640, 250}, {640, 400}, {640, 550}};

// How the match ended, from its result line: "side 1 won" (1), "side 2 won" (2) or "tie" (0).
struct Ending {
    std::string line;
    int32_t result = -1;
};
Ending endingOf(const std::string& log) {
    const std::string head = "\nMatch ended: ";
    const size_t at = log.find(head);
    if (at == std::string::npos)
        return {};
    Ending ending{.line = log.substr(at + head.size(), log.find('\n', at + 1) - at - head.size())};
    if (ending.line.starts_with("side 1 won"))
        ending.result = 1;
    else if (ending.line.starts_with("side 2 won"))
        ending.result = 2;
    else if (ending.line.starts_with("tie"))
        ending.result = 0;
    return ending;
}

// How long the walk casts between two looks at the screen, and the pause after each key and click
// that lets a slow game's frames take them one by one.
constexpr auto kCastingSpell = 3s;
constexpr auto kBetweenInputs = 120ms;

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
    ASSERT_TRUE(awaitLog("\nZone load finished: MainArea")) << log();
    EXPECT_EQ(log().find("plays without one"), std::string::npos) << "each side has its skill bar and target marker";

    // Player 1 keeps casting as a player does, whatever the screen shows: each skill key in turn,
    // its unit sent down the next lane by a click, a few times a second between two looks at the
    // screen. A press of a skill not yet charged is refused (or fires by itself once charged), so
    // a slow machine costs casts, not the walk. The first shot past the entry countdown is the
    // match's picture; the match ends with its result line.
    const KeySym skills[4] = {XK_1, XK_2, XK_3, XK_4};
    int cast = 0;
    const auto begun = std::chrono::steady_clock::now();
    bool matchKept = false;
    const auto castAWhile = [&] {
        const auto stop = std::chrono::steady_clock::now() + kCastingSpell;
        while (std::chrono::steady_clock::now() < stop && gameRuns()) {
            tap(skills[cast % 4]);
            std::this_thread::sleep_for(kBetweenInputs);
            clickAt(kLanes[cast % 3][0], kLanes[cast % 3][1]);
            std::this_thread::sleep_for(kBetweenInputs);
            ++cast;
        }
    };
    const bool ended = until(castAWhile, [&](const WalkShot& s) {
        if (!matchKept && std::chrono::steady_clock::now() - begun > 5s) {
            matchKept = true;
            keepStage("match");
            EXPECT_LT(s.share(0, 0, WalkShot::kWidth, WalkShot::kHeight, tq::test::isPureBlack), 0.5)
                << "the match is hidden";
        }
        return log().find("\nMatch ended: ") != std::string::npos;
    }, kMatchTimeout);
    std::cout << "The first match took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count()
              << " s and " << cast << " presses" << std::endl;
    reportFrameTimes("Zone load finished: MainArea");
    ASSERT_TRUE(ended);
    const Ending ending = endingOf(log());
    std::cout << "The match ended: " << ending.line << std::endl;

    // The results of a win roll the experience bar up to 90 of level 1's 100 points: filled on
    // both sides of its text, empty in its last tenth. A loss or a tie pays nothing: the bar stays
    // empty.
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
    ASSERT_EQ(water.matches.size(), 1u);
    EXPECT_EQ(water.matches[0].matchResultCode, ending.result);
    EXPECT_EQ(water.pve, ending.result == 1 ? 90u : 0u) << "the first tutorial pays 90 on normal for a win, else nothing";
}

} // namespace
