// A match against the computer through the draft, as a player meets it after the three tutorials:
// the play menu preselects the first battle, Normal opens its draft; the draft's first-time hints
// are read and closed, skills are picked with the pointer, Fight; the match is played with the
// number keys and the pointer on the lanes until it ends; the results and the play menu. The
// profile is prepared before the start: the tutorials won, the first battle not yet played.
#include "engine/core/name_id.h"
#include "engine/core/platform_settings.h"
#include "game/player/player_profile.h"
#include "tests/e2e/game_walk.h"
#include "tests/support/working_directory.h"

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

constexpr const char* kTutorials[] = {"data/bralls/campaign/01 - Tutorial.xml", "data/bralls/campaign/02 - Tutorial.xml",
                                      "data/bralls/campaign/03 - Tutorial.xml"};
constexpr const char* kFirstBattle = "data/bralls/campaign/04 - First Battle.xml";

// Points of the 1280x720 screen: the play menu's Normal.
constexpr int kNormal[2] = {960, 466};
// The draft's hint OK, its first four skill tiles (air, water, fire, earth) and Fight.
constexpr int kHintOk[2] = {640, 413};
constexpr int kSkillTiles[4][2] = {{480, 100}, {480, 185}, {480, 270}, {566, 100}};
constexpr int kFight[2] = {1120, 580};
constexpr int kPlayMenuBack[2] = {100, 680};

// The play menu's difficulty buttons: green; the draft's Fight: orange red.
bool isGreen(const uint8_t* bgra) { return bgra[1] > 120 && bgra[2] < 110 && bgra[0] < 120; }
bool isFightRed(const uint8_t* bgra) { return bgra[2] > 150 && bgra[1] < 80 && bgra[0] < 50; }

// A screen past the curtain of a change of screens: mostly not black.
bool isDrawn(const WalkShot& shot) {
    return shot.share(0, 0, WalkShot::kWidth, WalkShot::kHeight, tq::test::isPureBlack) < 0.5;
}

class DraftWalkLongTest : public tq::test::GameWalk {
protected:
    void doubleClickAt(int x, int y) {
        clickAt(x, y);
        clickAt(x, y);
    }
    // The first slot's profile after the three tutorials, each won on normal, the last one played.
    void prepareProfile() {
        writeProfile([](PlayerProfile& profile) {
            for (const char* tutorial : kTutorials)
                profile.setStars(tq::hashTypeName(tutorial), 2);
            profile.pve = 270;
            profile.lastPlayedBrall = static_cast<int32_t>(tq::hashTypeName(kTutorials[2]));
        });
    }
};

TEST_F(DraftWalkLongTest, TheFirstBattleThroughItsDraft) {
    prepareProfile();
    startGame();
    ASSERT_NO_FATAL_FAILURE(reachMainMenu("main-menu"));

    enter("play menu");
    ASSERT_TRUE(until([&] { clickAt(kPlay[0], kPlay[1]); }, [](const WalkShot& s) { return !around(s, kPlay, isTeal); }));
    ASSERT_TRUE(until([] {}, [](const WalkShot& s) { return isDrawn(s) && around(s, kNormal, isGreen); }));
    keepStage("play-menu");

    enter("draft");
    const WalkShot menu = last_;
    ASSERT_TRUE(until([&] { clickAt(kNormal[0], kNormal[1]); }, [&](const WalkShot& s) {
        return isDrawn(s) && around(s, kFight, isFightRed) && s.differenceFrom(menu) > 0.3;
    }));
    keepStage("draft");

    // The draft's first hint asks for skills; each double-clicked tile takes the next slot. The
    // hints that follow close with their OK too, and Fight starts the match once it loads.
    enter("skills picked");
    clickAt(kHintOk[0], kHintOk[1]);
    ASSERT_TRUE(screenshot(last_));
    for (const auto& tile : kSkillTiles) {
        doubleClickAt(tile[0], tile[1]);
        ASSERT_TRUE(screenshot(last_));
    }
    keepStage("draft-picked");
    enter("fight");
    ASSERT_TRUE(until([&] {
        clickAt(kHintOk[0], kHintOk[1]);
        clickAt(kFight[0], kFight[1]);
    }, [&](const WalkShot&) { return log().find("\nZone load finished: MainArea") != std::string::npos; }));

    enter("match");
    ASSERT_TRUE(playMatch("The first battle"));
    const Ending ending = endingOf(log());
    std::cout << "The match ended: " << ending.line << std::endl;
    enter("results");
    ASSERT_TRUE(until([] {}, [](const WalkShot& s) { return around(s, kEndMenu, isTeal); }));
    keepStage("results");
    enter("play menu again");
    ASSERT_TRUE(until([&] { clickAt(kEndMenu[0], kEndMenu[1]); }, [](const WalkShot& s) { return !around(s, kEndMenu, isTeal); }));
    ASSERT_TRUE(until([] {}, isDrawn));
    keepStage("play-menu-again");
    enter("main menu again");
    ASSERT_TRUE(until([&] { clickAt(kPlayMenuBack[0], kPlayMenuBack[1]); },
                      [](const WalkShot& s) { return around(s, kPlay, isTeal); }));
    exitFromMainMenu();
    expectNoFailureLines();

    // The slot keeps the battle's record beside the tutorials' stars; a win on normal pays 180.
    const std::string userFolder = tq::platformSettings().userFolder;
    tq::platformSettings().userFolder = dir_.file("user");
    PlayerProfile water;
    water.loadForUser("Water");
    water.waitForSave();
    tq::platformSettings().userFolder = userFolder;
    ASSERT_EQ(water.matches.size(), 1u);
    EXPECT_EQ(water.matches[0].matchID, tq::hashTypeName(kFirstBattle));
    EXPECT_EQ(water.matches[0].matchResultCode, ending.result);
    EXPECT_EQ(water.pve, ending.result == 1 ? 450u : 270u);
}

} // namespace
