// Two players at one machine, as they meet the game: a second master pointer stands for the second
// player's mouse. From the main menu's Versus, each pointer claims its tower in the control
// selection; Play; through the draft to the match, where each side casts with its own device:
// player 1 the number keys and the first mouse, player 2 its skill bar's buttons and the lanes
// with the second mouse. The profile is prepared before the start with Versus open.
#include "engine/core/platform_settings.h"
#include "game/player/player_profile.h"
#include "tests/e2e/game_walk.h"
#include "tests/engine/platform/x_input_driver.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tq::test::WalkShot;
using tq::test::around;
using tq::test::isTeal;

constexpr int kVersus[2] = {640, 329};
// The control selection's towers and its Play; a new device pointer starts where the menus' pointer
// was (Versus) and moves 1.28 pixels a count at the starting speed of 16.
constexpr int kBlueTower[2] = {358, 370};
constexpr int kRedTower[2] = {921, 370};
constexpr int kBlueBattlements[2] = {358, 262};
constexpr int kRedBattlements[2] = {921, 262};
constexpr int kSelectionPlay[2] = {793, 647};
constexpr double kPixelsPerCount = 1.28;

// A claimed tower's colours.
bool isClaimedBlue(const uint8_t* bgra) { return bgra[0] > 120 && bgra[2] < 90; }
bool isClaimedRed(const uint8_t* bgra) { return bgra[2] > 120 && bgra[0] < 90; }

// A tower nobody has claimed: grey.
bool isFreeTower(const uint8_t* bgra) { return bgra[0] == 0x71 && bgra[1] == 0x71 && bgra[2] == 0x71; }

// Whose turn the draft shows, from the band below its skill tiles: 0 blue, 1 red, -1 neither yet.
bool isRedBand(const uint8_t* bgra) { return bgra[2] > bgra[0] + 20; }
bool isBlueBand(const uint8_t* bgra) { return bgra[0] > bgra[2] + 20; }
int turnOf(const WalkShot& shot) {
    if (shot.share(430, 346, 450, 366, isRedBand) > 0.9)
        return 1;
    return shot.share(430, 346, 450, 366, isBlueBand) > 0.9 ? 0 : -1;
}

// Relative motion, as a mouse moves, in small steps from `from` to `to`.
template <typename From>
void moveBy(Display* display, const From& from, const int (&to)[2]) {
    const int countsX = static_cast<int>((to[0] - from[0]) / kPixelsPerCount);
    const int countsY = static_cast<int>((to[1] - from[1]) / kPixelsPerCount);
    constexpr int kSteps = 20;
    for (int i = 0; i < kSteps; ++i) {
        XTestFakeRelativeMotionEvent(display, countsX / kSteps, countsY / kSteps, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(30ms);
    }
    XTestFakeRelativeMotionEvent(display, countsX % kSteps, countsY % kSteps, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(200ms);
}

void press(Display* display) {
    for (const Bool down : {True, False}) {
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(80ms);
    }
}

template <typename From>
void moveAndClick(Display* display, const From& from, const int (&to)[2]) {
    moveBy(display, from, to);
    press(display);
}

template <typename From>
void moveAndDoubleClick(Display* display, const From& from, const int (&to)[2]) {
    moveBy(display, from, to);
    press(display);
    press(display);
}

// The pointers' fills, as arrow and as hand: player 1's blue, player 2's red.
using Fills = std::array<std::array<uint8_t, 3>, 2>;
constexpr Fills kBluePointer = {{{0xff, 0xb2, 0x73}, {0xc0, 0x9d, 0x73}}};
constexpr Fills kRedPointer = {{{0x66, 0x73, 0xff}, {0x4d, 0x65, 0xff}}};
// Player 2's skill bar along the top: its first two buttons.
constexpr int kP2Buttons[2][2] = {{288, 43}, {352, 43}};

using Point = std::array<int, 2>;

// Where a pointer's tip is, near enough to hit a button: its fill's top left, inside the outline.
std::optional<Point> pointerTip(const WalkShot& shot, const Fills& fills) {
    size_t left = WalkShot::kWidth, top = WalkShot::kHeight, n = 0;
    for (size_t y = 0; y < WalkShot::kHeight; ++y)
        for (size_t x = 0; x < WalkShot::kWidth; ++x) {
            const uint8_t* p = shot.at(x, y);
            const auto same = [p](const std::array<uint8_t, 3>& fill) { return std::equal(fill.begin(), fill.end(), p); };
            if (!same(fills[0]) && !same(fills[1]))
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            ++n;
        }
    if (n < 20 || n > 600)
        return std::nullopt;
    return Point{static_cast<int>(left) - 3, static_cast<int>(top) - 3};
}

// Two lanes' tiles of the board, one for each player's clicks.
// Below the end screen's buttons, which take the place of the board once the match ends.
constexpr int kLanes[2][2] = {{560, 545}, {720, 545}};
constexpr int kCombat[2] = {480, 253};
// The game choice's Combat, above its label, and the first of the global effects offered.
constexpr int kCombatTop[2] = {480, 240};
constexpr int kFirstGlobalEffect[2] = {320, 227};
// Its Finish, back to the main menu.
constexpr int kFinish[2] = {800, 333};
bool isChoiceButton(const uint8_t* bgra) { return bgra[0] == 0x75 && bgra[1] == 0x4c && bgra[2] == 0x33; }
// The share of pixels that may still change on a settled screen: its pointers and glows.
constexpr double kSettled = 0.01;
constexpr int kAir[2] = {480, 100};
constexpr int kEarth[2] = {566, 100};
constexpr int kFight[2] = {1120, 580};
constexpr int kFightAnyway[2] = {553, 406};

// A bar's first button with its ring of charge: side 1's bar along the bottom, side 2's along the
// top. The ring goes when the charge is spent.
constexpr int kBarButtons[3][2] = {{0, 0}, {288, 677}, {288, 43}};
bool isChargeRing(const uint8_t* bgra) { return bgra[0] == 0x16 && bgra[1] == 0xb3 && bgra[2] == 0xff; }
bool barsCharged(const WalkShot& shot, int side) {
    const size_t x = static_cast<size_t>(kBarButtons[side][0]), y = static_cast<size_t>(kBarButtons[side][1]);
    return shot.share(x - 14, y - 36, x + 14, y - 30, isChargeRing) > 0.3;
}

// A screen past the curtain of a change of screens: mostly not black.
bool isDrawn(const WalkShot& shot) {
    return shot.share(0, 0, WalkShot::kWidth, WalkShot::kHeight, tq::test::isPureBlack) < 0.5;
}

class TwoPlayersWalkLongTest : public tq::test::GameWalk {
protected:
    void prepareProfile() {
        writeProfile([](PlayerProfile& profile) {
            profile.pve = 270;
            profile.arcadeUnlocked = true;
        });
    }
    // The second player's mouse: a master pointer of its own, driven from a connection of its own.
    void addSecondMouse() {
        second_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(second_, nullptr);
        master_ = std::make_unique<tq::test::SecondMaster>(second_, "Player two");
        ASSERT_TRUE(master_->made());
        master_->drive(true);
    }
    void TearDown() override {
        master_.reset();
        if (second_)
            XCloseDisplay(second_);
        GameWalk::TearDown();
    }
    // Waits for a drawn screen that shows what is awaited and has stopped changing: two shots in a
    // row alike, past the fades of a change of screens.
    bool awaitSettled(const std::function<bool(const WalkShot&)>& shows) {
        WalkShot before = last_;
        return until([] {}, [&](const WalkShot& s) {
            const bool settled = s.differenceFrom(before) < kSettled;
            before = s;
            return settled && isDrawn(s) && shows(s);
        });
    }

    // The side that drafts first is drawn by lot; the band below the skill tiles takes its colour
    // once the banner that names it has gone. The other player's pointer stands still meanwhile.
    // Each drafts two elementals, leaves the other slots empty and confirms; the match loads once
    // both have.
    void draftBothSides() {
        Display* const players[2] = {driver_, second_};
        Point at[2] = {Point{kFirstGlobalEffect[0], kFirstGlobalEffect[1]}, Point{kRedTower[0], kRedTower[1]}};
        int drafted = -1;
        for (int turn = 0; turn < 2; ++turn) {
            enter("draft, turn " + std::to_string(turn + 1));
            int side = -1;
            ASSERT_TRUE(awaitSettled([&](const WalkShot& s) {
                side = turnOf(s);
                return side >= 0 && side != drafted;
            }));
            keepStage("draft-side-" + std::to_string(side + 1));
            Display* player = players[side];
            moveAndDoubleClick(player, at[side], kAir);
            moveAndDoubleClick(player, kAir, kEarth);
            moveBy(player, kEarth, kFight);
            ASSERT_TRUE(screenshot(last_));
            const WalkShot picked = last_;
            press(player);
            ASSERT_TRUE(until([] {}, [&](const WalkShot& s) { return s.differenceFrom(picked) > 0.02; }));
            moveAndClick(player, kFight, kFightAnyway);
            at[side] = Point{kFightAnyway[0], kFightAnyway[1]};
            drafted = side;
        }
    }

    // Until the match ends: player 1 presses its number keys and clicks a lane with its mouse;
    // player 2 clicks its bar's buttons and then a lane. Each side's first spent charge is seen on
    // its bar. Prints how long the match took and the frame times.
    bool playBothSides() {
        enter("match played");
        const size_t endedBefore = tq::test::countOf(log(), "\nMatch ended: ");
        const auto begun = std::chrono::steady_clock::now();
        Point red = pointerTip(last_, kRedPointer).value_or(Point{kVersus[0], kVersus[1]});
        Point blue = pointerTip(last_, kBluePointer).value_or(Point{kVersus[0], kVersus[1]});
        int rounds = 0;
        const auto over = [&] { return tq::test::countOf(log(), "\nMatch ended: ") > endedBefore; };
        const bool ended = until([&] {
            for (const KeySym key : {XK_1, XK_2}) {
                tap(key);
                std::this_thread::sleep_for(kBetweenInputs);
            }
            if (over())
                return;
            moveAndClick(driver_, blue, kLanes[0]);
            blue = Point{kLanes[0][0], kLanes[0][1]};
            for (const auto& button : kP2Buttons) {
                if (over())
                    return;
                moveAndClick(second_, red, button);
                moveAndClick(second_, button, kLanes[1]);
                red = Point{kLanes[1][0], kLanes[1][1]};
            }
            ++rounds;
        }, [&](const WalkShot& s) {
            red = pointerTip(s, kRedPointer).value_or(red);
            blue = pointerTip(s, kBluePointer).value_or(blue);
            return over();
        }, kMatchTimeout);
        std::cout << "The match took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count()
                  << " s and " << rounds << " rounds of casts" << std::endl;
        reportFrameTimes("Zone load finished: MainArea");
        return ended;
    }

    // Player 2's pointer, where the last shot shows it, to the point and clicked there.
    void secondPlayerClicks(const int (&to)[2]) {
        if (const auto red = pointerTip(last_, kRedPointer))
            moveAndClick(second_, *red, to);
    }
    // Each side's first cast, seen on the bars: player 1's number key spends its first button's
    // charge and leaves player 2's; player 2's click on its own first button spends that one.
    void firstCasts() {
        enter("player 1 casts");
        tap(XK_1);
        ASSERT_TRUE(until([] {}, [](const WalkShot& s) { return !barsCharged(s, 1); }));
        EXPECT_TRUE(barsCharged(last_, 2));
        keepStage("player-1-cast");
        enter("player 2 casts");
        ASSERT_TRUE(until([&] { secondPlayerClicks(kP2Buttons[0]); }, [](const WalkShot& s) { return !barsCharged(s, 2); }));
        keepStage("player-2-cast");
    }

    Display* second_ = nullptr;
    std::unique_ptr<tq::test::SecondMaster> master_;
};

TEST_F(TwoPlayersWalkLongTest, EachPlayerClaimsATowerAndCastsWithItsOwnDevice) {
    prepareProfile();
    ASSERT_NO_FATAL_FAILURE(addSecondMouse());
    startGame();
    ASSERT_NO_FATAL_FAILURE(reachMainMenu("main-menu"));

    enter("control selection");
    const WalkShot menu = last_;
    ASSERT_TRUE(until([&] { clickAt(kVersus[0], kVersus[1]); }, [&](const WalkShot& s) { return s.differenceFrom(menu) > 0.05; }));
    ASSERT_TRUE(until([] {}, [](const WalkShot& s) { return around(s, kBlueBattlements, isFreeTower) && around(s, kRedBattlements, isFreeTower); }));
    enter("towers claimed");
    moveAndClick(second_, kVersus, kRedTower);
    moveAndClick(driver_, kVersus, kBlueTower);
    ASSERT_TRUE(until([] {}, [](const WalkShot& s) { return around(s, kBlueBattlements, isClaimedBlue) && around(s, kRedBattlements, isClaimedRed); }));
    keepStage("control-selection");

    enter("game choice");
    moveAndClick(driver_, kBlueTower, kSelectionPlay);
    ASSERT_TRUE(awaitSettled([](const WalkShot& s) { return around(s, kCombatTop, isChoiceButton); }));
    keepStage("game-choice");
    enter("global effects");
    moveBy(driver_, kSelectionPlay, kCombat);
    ASSERT_TRUE(until([&] { press(driver_); }, [](const WalkShot& s) { return !around(s, kCombatTop, isChoiceButton); }));
    ASSERT_TRUE(awaitSettled([](const WalkShot&) { return true; }));
    keepStage("global-effects");
    moveAndClick(driver_, kCombat, kFirstGlobalEffect);
    ASSERT_NO_FATAL_FAILURE(draftBothSides());

    enter("match");
    ASSERT_TRUE(awaitLog("\nZone load finished: MainArea"));
    ASSERT_TRUE(until([] {}, [](const WalkShot& s) { return barsCharged(s, 1) && barsCharged(s, 2); }));
    keepStage("match");
    ASSERT_NO_FATAL_FAILURE(firstCasts());
    ASSERT_TRUE(playBothSides());
    std::cout << "The match ended: " << tq::test::endingOf(log()).line << std::endl;

    enter("results");
    ASSERT_TRUE(until([] {}, [](const WalkShot& s) { return around(s, tq::test::kEndMenu, isTeal); }));
    keepStage("results");
    enter("main menu again");
    ASSERT_TRUE(until([&] {
        if (around(last_, tq::test::kEndMenu, isTeal))
            secondPlayerClicks(tq::test::kEndMenu);
    },
                      [](const WalkShot& s) { return !around(s, tq::test::kEndMenu, isTeal); }));
    ASSERT_TRUE(awaitSettled([](const WalkShot& s) { return around(s, kCombatTop, isChoiceButton); }));
    keepStage("game-choice-again");
    ASSERT_TRUE(until([&] {
        if (around(last_, kCombatTop, isChoiceButton))
            secondPlayerClicks(kFinish);
    }, [](const WalkShot& s) { return around(s, tq::test::kPlay, isTeal); }));
    keepStage("main-menu-again");
    exitFromMainMenu();
    expectNoFailureLines();
}

} // namespace
