#pragma once

// The game walked as a player walks it: the built game started on an X server of the walk's own
// (1280x720x24) with a fresh user folder, driven only by XTest keys, clicks and motion, read only
// through its screenshots (Print Screen) and its log. Each stage's screenshot is kept under the
// build folder; a failure names the stage it stopped at, the last screenshot and the log's tail.

#include "engine/core/platform_settings.h"
#include "game/player/player_profile.h"
#include "tests/support/child_process.h"
#include "tests/support/game_screenshot.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_count.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tq::test {

using namespace std::chrono_literals;

inline std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using WalkShot = tq::test::GameScreenshot;

inline bool isPureBlack(const uint8_t* bgra) { return bgra[0] == 0 && bgra[1] == 0 && bgra[2] == 0; }
// The menus' buttons: teal.
inline bool isTeal(const uint8_t* bgra) { return bgra[2] < 80 && bgra[1] > 120 && bgra[0] > 130; }

// Whether most of a small box around the point (from the top left) passes the test.
inline bool around(const WalkShot& shot, const int (&point)[2], bool (*test)(const uint8_t*)) {
    const size_t x = static_cast<size_t>(point[0]), y = static_cast<size_t>(point[1]);
    return shot.share(x - 40, y - 6, x + 40, y + 6, test) > 0.5;
}

// The options popup's panel: dark slate blue (26, 36, 61).
inline bool isOptionsPanel(const uint8_t* bgra) { return bgra[0] == 61 && bgra[1] == 36 && bgra[2] == 26; }

// A key pressed and let go by XTest on the game's display.
inline void tapKey(Display* display, KeySym symbol) {
    for (const Bool press : {True, False}) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), press, CurrentTime);
        XSync(display, False);
    }
}

// The pointer moved by XTest motion (raw input ignores a warped pointer) and a button (the first
// unless told) clicked there.
inline void clickAtOn(Display* display, int x, int y, unsigned button = 1) {
    XTestFakeMotionEvent(display, 0, x, y, CurrentTime);
    XSync(display, False);
    for (const Bool press : {True, False}) {
        XTestFakeButtonEvent(display, button, press, CurrentTime);
        XSync(display, False);
    }
}

// A complete screenshot of the game's folder, taken out of it; false while none is complete.
inline bool takeScreenshot(const std::filesystem::path& folder, WalkShot& out) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".tga")
            continue;
        out.tga = readWholeFile(entry.path());
        if (out.complete())
            return std::filesystem::remove(entry.path());
    }
    return false;
}

// Points of the options popup: a spot of its panel, OK.
constexpr int kPanel[2] = {300, 120};
constexpr int kOk[2] = {640, 590};

// Points of the 1280x720 screen: the intro's background, the main menu's Play, Options and Exit.
constexpr int kIntro[2] = {100, 360};
constexpr int kPlay[2] = {640, 262};
constexpr int kOptions[2] = {640, 464};
constexpr int kExit[2] = {640, 601};
// The end screen's Menu; the three lanes of a match.
constexpr int kEndMenu[2] = {448, 504};
constexpr int kLanes[3][2] = {{640, 250}, {640, 400}, {640, 550}};

// How the last match ended, from its result line: "side 1 won" (1), "side 2 won" (2) or "tie" (0).
struct Ending {
    std::string line;
    int32_t result = -1;
};
inline Ending endingOf(const std::string& log) {
    const std::string head = "\nMatch ended: ";
    const size_t at = log.rfind(head);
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

class GameWalk : public testing::Test {
protected:
    static constexpr auto kTimeout = 120s;
    static constexpr auto kMatchTimeout = 420s;
    static constexpr auto kPoll = 50ms;
    static constexpr auto kPressAgain = 10s;
    // A stage whose screenshot shows fewer colours than this is blank.
    static constexpr size_t kFewColours = 8;
    // How long a player casts between two looks at the screen, and the pause after each key and
    // click that lets a slow game's frames take them one by one.
    static constexpr auto kCastingSpell = 3s;
    static constexpr auto kBetweenInputs = 120ms;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            if (std::getenv("TQ_REQUIRE_GL"))
                FAIL() << "no display";
            GTEST_SKIP() << "no display";
        }
        server_ = std::make_unique<PrivateXServer>();
        ASSERT_TRUE(server_->started());
        std::filesystem::create_directory_symlink(std::filesystem::path(sourceDir()) / "data", dir_.path() / "data");
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        shots_ = std::filesystem::path(TQ_WALK_SHOTS) / test->name();
        std::filesystem::remove_all(shots_);
        std::filesystem::create_directories(shots_);
    }
    void TearDown() override {
        if (HasFailure() && !last_.tga.empty()) {
            lastShotFile_ = shots_ / ("stopped-" + std::to_string(kept_) + ".tga");
            std::ofstream(lastShotFile_, std::ios::binary) << last_.tga;
            std::error_code none;
            std::filesystem::copy_file(dir_.path() / "_debug.log", shots_ / "stopped.log",
                                       std::filesystem::copy_options::overwrite_existing, none);
        }
        if (HasFailure())
            std::cout << "Walk stopped at stage \"" << stage_ << "\"; last screenshot: "
                      << (lastShotFile_.empty() ? std::string("none") : lastShotFile_.string()) << "\nLog's tail:\n"
                      << logTail(40) << "\nIts standard output's tail:\n" << tailOf(readWholeFile(dir_.path() / "_output.txt"), 60)
                      << std::endl;
        if (driver_)
            XCloseDisplay(driver_);
        game_.reset();
        if (server_)
            server_->stop();
    }

    void startGame() {
        if (driver_)
            XCloseDisplay(driver_);
        // The log of an earlier start would answer the new start's awaited lines.
        std::filesystem::remove(dir_.path() / "_debug.log");
        game_ = std::make_unique<Process>(std::vector<std::string>{TQ_GAME_BINARY},
                                          std::vector<std::string>{"TQ_USER_FOLDER=" + dir_.file("user"),
                                                                   "ALSOFT_DRIVERS=null", "DISPLAY=" + server_->display()},
                                          dir_.file("_output.txt"), dir_.path().string());
        driver_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(driver_, nullptr);
    }
    // The stage the walk is at, for the failure report.
    void enter(const std::string& stage) { stage_ = stage; }

    // The first slot's profile in the game's user folder, written before the start: a new one
    // with what `fill` sets.
    void writeProfile(const std::function<void(PlayerProfile&)>& fill) {
        const std::string userFolder = tq::platformSettings().userFolder;
        tq::platformSettings().userFolder = dir_.file("user");
        const tq::test::WorkingDirectory gameFolder(dir_.path());
        PlayerProfile profile;
        profile.loadForUser("Water");
        profile.waitForSave();
        fill(profile);
        profile.save();
        profile.waitForSave();
        tq::platformSettings().userFolder = userFolder;
    }

    std::string log() const { return readWholeFile(dir_.path() / "_debug.log"); }
    std::string logTail(size_t lines) const { return tailOf(log(), lines); }
    static std::string tailOf(const std::string& text, size_t lines) {
        size_t at = text.size();
        for (size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n)
            at = text.rfind('\n', at - 1);
        return at == std::string::npos ? text : text.substr(at);
    }
    bool awaitLog(const std::string& line) {
        return pollUntil([&] { return log().find(line) != std::string::npos; }, kTimeout, kPoll);
    }
    bool awaitLogCount(const std::string& line, size_t count) {
        return pollUntil([&] { return countOf(log(), line) >= count; }, kTimeout, kPoll);
    }

    // The game's frame-time lines logged since the first line holding `since` (all with an empty
    // one), printed and recorded under the test's name for the figures people compare; the walks
    // report them and assert nothing of them.
    std::string reportFrameTimes(const std::string& since) {
        const std::string text = log();
        const size_t from = since.empty() ? 0 : text.find(since);
        std::string lines;
        std::istringstream in(from == std::string::npos ? std::string() : text.substr(from));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("Frame time: "))
                lines += line + "\n";
        std::cout << "Frame times" << (since.empty() ? "" : " since \"" + since + "\"") << ":\n"
                  << (lines.empty() ? "none logged\n" : lines) << std::flush;
        RecordProperty("frame_times", lines);
        return lines;
    }

    // Words of a failure line. A start, a walk and a shut-down of the game log none of them.
    void expectNoFailureLines() const {
        static const char* const kFailureWords[] = {"fail", "error", "missing", "cannot", "refused",
                                                    "not found", "no image read", "unreadable", "unknown"};
        std::istringstream lines(log());
        std::string line;
        while (std::getline(lines, line)) {
            std::string lower = line;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const char* word : kFailureWords)
                EXPECT_EQ(lower.find(word), std::string::npos) << "failure line: " << line;
        }
    }

    void tap(KeySym symbol) { tapKey(driver_, symbol); }
    void clickAt(int x, int y) { clickAtOn(driver_, x, y); }

    std::filesystem::path screenshotFolder() const { return dir_.path() / "user/documents/QuorvicBralls/Screenshots"; }

    // Whether the game still runs; a game that ended on its own is a failure that names how it
    // ended and its dumps, rather than a wait for screenshots that never come.
    bool gameRuns() {
        if (!game_ || game_->running())
            return true;
        ADD_FAILURE() << "the game ended by itself: status " << game_->wait() << ", signal " << game_->endingSignal()
                      << (dir_.exists("minidump.dmp") ? "; its crash report: minidump.dmp (kept beside the shots)" : "");
        std::error_code none;
        std::filesystem::copy_file(dir_.path() / "minidump.dmp", shots_ / "minidump.dmp",
                                   std::filesystem::copy_options::overwrite_existing, none);
        game_.reset();
        return false;
    }

    // Print Screen and the complete screenshot it wrote, taken out of the game's folder. A busy
    // game may miss a press: it is pressed again every few seconds.
    bool screenshot(WalkShot& out) {
        auto pressed = std::chrono::steady_clock::now() - kPressAgain;
        return pollUntil([&] {
            if (!gameRuns())
                return true;
            if (std::chrono::steady_clock::now() - pressed >= kPressAgain) {
                tap(XK_Print);
                pressed = std::chrono::steady_clock::now();
            }
            return takeScreenshot(screenshotFolder(), out);
        }, kTimeout, kPoll) && game_;
    }
    // Past the intro to the main menu, whose shot is kept as the stage's.
    void reachMainMenu(const std::string& stage) {
        enter(stage);
        ASSERT_TRUE(awaitLog("\nGPURenderer: ")) << log();
        ASSERT_TRUE(until([&] { clickAt(kIntro[0], kIntro[1]); }, [](const WalkShot& s) { return around(s, kPlay, isTeal); }));
        keepStage(stage);
    }
    // The main menu's Options until its popup shows, and the popup's OK until it goes.
    bool openOptions() {
        return until([&] { clickAt(kOptions[0], kOptions[1]); }, [](const WalkShot& s) { return around(s, kPanel, isOptionsPanel); });
    }
    bool closeOptions() {
        return until([&] { clickAt(kOk[0], kOk[1]); }, [](const WalkShot& s) { return !around(s, kPanel, isOptionsPanel); });
    }
    // The main menu's Exit: the game ends with status 0 and no dump. A click that a popup still
    // fading out takes is made again, as a player would.
    void exitFromMainMenu() {
        enter("exit");
        const auto end = std::chrono::steady_clock::now() + kTimeout;
        while (game_->running() && std::chrono::steady_clock::now() < end) {
            clickAt(kExit[0], kExit[1]);
            game_->wait(5s);
        }
        EXPECT_EQ(game_->wait(1s), 0);
        for (const char* dump : {"fulldump.dmp", "minidump.dmp"})
            EXPECT_FALSE(dir_.exists(dump)) << dump;
        game_.reset();
    }

    // Player 1 keeps casting as a player does, whatever the screen shows: each skill key in turn,
    // its unit sent down the next lane by a click, a few times a second between two looks at the
    // screen. A press of a skill not yet charged is refused (or fires by itself once charged), so
    // a slow machine costs casts, not the walk. The first shot past the entry countdown is kept as
    // the match's picture; the match ends with its result line. Prints how long it took.
    bool playMatch(const std::string& name) {
        const std::string endLine = "\nMatch ended: ";
        const size_t endedBefore = countOf(log(), endLine);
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
                EXPECT_LT(s.share(0, 0, WalkShot::kWidth, WalkShot::kHeight, isPureBlack), 0.5) << "the match is hidden";
            }
            return countOf(log(), endLine) > endedBefore;
        }, kMatchTimeout);
        std::cout << name << " took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count()
                  << " s and " << cast << " presses" << std::endl;
        reportFrameTimes("Zone load finished: MainArea");
        return ended;
    }

    // Acts, then takes shots until one shows what is awaited or time runs out; the last is kept.
    // A slow machine slows a match's frames and with them its clock: a match is given longer.
    bool until(const std::function<void()>& act, const std::function<bool(const WalkShot&)>& shows,
               std::chrono::seconds timeout = kTimeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end && game_) {
            act();
            if (screenshot(last_) && shows(last_))
                return true;
        }
        return false;
    }
    // The last shot kept as the stage's picture: not blank, and unlike the stage's before.
    void keepStage(const std::string& name) {
        lastShotFile_ = shots_ / (std::to_string(++kept_) + "-" + name + ".tga");
        std::ofstream(lastShotFile_, std::ios::binary) << last_.tga;
        EXPECT_GT(last_.colours(), kFewColours) << name << " looks blank";
        if (!stageShot_.tga.empty())
            EXPECT_GT(last_.differenceFrom(stageShot_), 0.01) << name << " looks like the stage before";
        stageShot_ = last_;
    }

    TempDir dir_;
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<Process> game_;
    Display* driver_ = nullptr;
    WalkShot last_;

private:
    std::filesystem::path shots_;
    std::filesystem::path lastShotFile_;
    WalkShot stageShot_;
    std::string stage_ = "start";
    int kept_ = 0;
};

} // namespace tq::test
