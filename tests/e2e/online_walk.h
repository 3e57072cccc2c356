#pragma once

// Two games of the built binary meet online as two players would: each on an X server of its own
// (its keys and clicks reach no other game) with its own user folder, store user and prepared
// profile (online play introduced, past the first match), both reaching the built rendezvous
// service. Each clicks Play, Online and Anyone, and the pair lands in the online draft. Each
// stage's screenshots and both logs are kept under the build folder (lookbook/e2e/<test>/<player>).
// A walk derives its fixture from OnlineWalk and starts from reachDraft().

#include "engine/core/platform_settings.h"
#include "engine/platform/rendezvous_client.h"
#include "game/player/player_profile.h"
#include "tests/e2e/game_walk.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace tq::test {

// Points of the 1280x720 screen: the play menu's Online.
inline constexpr int kOnline[2] = {500, 680};
// The matchmaker's Anyone; the draft's Fight.
inline constexpr int kAnyone[2] = {506, 352};
inline constexpr int kFight[2] = {1120, 580};

inline constexpr auto kOnlineTimeout = 120s;
// The server pairs two searches within this long, however busy the machine.
inline constexpr auto kPairingTimeout = 240s;
inline constexpr auto kOnlinePoll = 50ms;
// The service's time-out for a silent game: a busy test machine holds a game's start-up frames
// for seconds (8.6 s seen with ten games and six other tests on eight cores), past the service's
// 10 s default once the last heartbeat's 2 s are added.
inline constexpr const char* kServiceTimeoutSeconds = "30";
inline constexpr auto kPressAgain = 10s;
// A click that a busy game missed (or ignored, as the matchmaker does during its check of online
// play) is made again after this long without its answer.
inline constexpr auto kClickAgain = 5s;

// A screen past the curtain of a change of screens: mostly not black.
inline bool isDrawn(const WalkShot& shot) {
    return shot.share(0, 0, WalkShot::kWidth, WalkShot::kHeight, isPureBlack) < 0.5;
}
// The draft's Fight button: orange red.
inline bool isFightRed(const uint8_t* bgra) { return bgra[2] > 150 && bgra[1] < 80 && bgra[0] < 50; }
// The play menu's buttons along the bottom: slate blue.
inline bool isMenuBlue(const uint8_t* bgra) {
    return bgra[2] > 60 && bgra[2] < 100 && bgra[1] > 80 && bgra[1] < 130 && bgra[0] > 120 && bgra[0] < 180;
}
inline bool isDraft(const WalkShot& s) { return isDrawn(s) && around(s, kFight, isFightRed); }
inline bool isPlayMenu(const WalkShot& s) {
    return isDrawn(s) && around(s, kOnline, isMenuBlue) && !around(s, kFight, isFightRed);
}

inline std::string tailOf(const std::string& text) {
    return text.substr(text.size() - std::min<size_t>(text.size(), 3000));
}

// One game of the pair: its X server, folder, process and the test's connection that drives it.
class OnlineGame {
public:
    OnlineGame(std::string name, uint64_t user, const std::filesystem::path& shots)
        : name_(std::move(name)), user_(user), shots_(shots / name_) {
        std::filesystem::create_directory_symlink(std::filesystem::path(sourceDir()) / "data", dir_.path() / "data");
        std::filesystem::remove_all(shots_);
        std::filesystem::create_directories(shots_);
        prepareProfile();
    }
    ~OnlineGame() {
        if (!last.tga.empty())
            std::ofstream(shots_ / "last.tga", std::ios::binary) << last.tga;
        std::error_code none;
        for (const char* kept : {"_debug.log", "_output.txt"})
            std::filesystem::copy_file(dir_.path() / kept, shots_ / kept,
                                       std::filesystem::copy_options::overwrite_existing, none);
        if (driver_)
            XCloseDisplay(driver_);
        game_.reset();
        server_.stop();
    }

    bool serverStarted() const { return server_.started(); }
    const std::string& name() const { return name_; }
    uint64_t user() const { return user_; }

    void start(const std::string& service) {
        game_ = std::make_unique<Process>(
            std::vector<std::string>{TQ_GAME_BINARY},
            std::vector<std::string>{"TQ_USER_FOLDER=" + dir_.file("user"), "ALSOFT_DRIVERS=null",
                                     "DISPLAY=" + server_.display(), "TQ_RENDEZVOUS=" + service,
                                     "TQ_STORE_USER=" + std::to_string(user_), "TQ_STORE_NAME=" + name_},
            dir_.file("_output.txt"), dir_.path().string());
        driver_ = XOpenDisplay(server_.display().c_str());
    }
    Process& process() { return *game_; }
    bool driven() const { return driver_ != nullptr; }

    std::string log() const { return readWholeFile(dir_.path() / "_debug.log"); }
    // Its standard output and error: a sanitizer's report lands there.
    std::string output() const { return readWholeFile(dir_.path() / "_output.txt"); }
    // Whether it runs, or how it ended, for a failure's report.
    std::string state() {
        if (!game_)
            return "not started";
        if (game_->running())
            return "running";
        const int signal = game_->endingSignal();
        return signal != 0 ? "ended by signal " + std::to_string(signal) : "ended by itself";
    }
    bool awaitLog(const std::string& line, std::chrono::milliseconds timeout = kOnlineTimeout) const {
        return pollUntil([&] { return log().find(line) != std::string::npos; }, timeout, kOnlinePoll);
    }
    // The slot the server gave this player; -1 before it is given.
    int slot() const {
        const std::string text = log();
        const std::string assigned = "Player ID assigned: ";
        const size_t at = text.rfind(assigned);
        return at == std::string::npos ? -1 : text[at + assigned.size()] - '0';
    }

    void tap(KeySym symbol) { tapKey(driver_, symbol); }
    void clickAt(int x, int y, unsigned button = 1) { clickAtOn(driver_, x, y, button); }

    // Print Screen and the complete shot it wrote, taken out of the game's folder; pressed again
    // every few seconds, as a busy game may miss a press.
    bool screenshot(WalkShot& out) {
        const std::filesystem::path folder = dir_.path() / "user/documents/QuorvicBralls/Screenshots";
        auto pressed = std::chrono::steady_clock::now() - kPressAgain;
        return pollUntil([&] {
            if (std::chrono::steady_clock::now() - pressed >= kPressAgain) {
                tap(XK_Print);
                pressed = std::chrono::steady_clock::now();
            }
            return takeScreenshot(folder, out);
        }, kOnlineTimeout, kOnlinePoll);
    }
    // Acts, then takes shots until one shows what is awaited or time runs out.
    bool until(const std::function<void()>& act, const std::function<bool(const WalkShot&)>& shows,
               std::chrono::seconds timeout = kOnlineTimeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end && game_->running()) {
            act();
            if (screenshot(last) && shows(last))
                return true;
        }
        return false;
    }
    // The last screenshot kept under the stage's name.
    void keep(const std::string& stage) {
        std::ofstream(shots_ / (std::to_string(++kept_) + "-" + stage + ".tga"), std::ios::binary) << last.tga;
    }

    WalkShot last;

private:
    // The first slot's profile: online play introduced, past the first match (which a profile
    // without one goes straight to from the play menu).
    void prepareProfile() {
        const std::string userFolder = platformSettings().userFolder;
        platformSettings().userFolder = dir_.file("user");
        const WorkingDirectory gameFolder(dir_.path());
        PlayerProfile profile;
        profile.loadForUser("Water");
        profile.waitForSave();
        profile.pve = 2000;
        profile.firstPvPAccess = 1;
        profile.save();
        profile.waitForSave();
        platformSettings().userFolder = userFolder;
    }

    std::string name_;
    uint64_t user_;
    std::filesystem::path shots_;
    TempDir dir_;
    PrivateXServer server_;
    std::unique_ptr<Process> game_;
    Display* driver_ = nullptr;
    int kept_ = 0;
};

// The rendezvous service and the two games, Ann and Bo, each on its X server; skipped without a
// display. On failure both logs' tails are printed.
class OnlineWalk : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no display";
        const std::filesystem::path shots =
            std::filesystem::path(TQ_WALK_SHOTS) / testing::UnitTest::GetInstance()->current_test_info()->name();
        address_ = "127.0.0.1:" + std::to_string(freeUdpPort());
        const std::vector<std::string> serviceArguments{TQ_RENDEZVOUS_BINARY, "--listen", address_, "--timeout",
                                                        kServiceTimeoutSeconds};
        service_ = std::make_unique<Process>(serviceArguments, std::vector<std::string>{}, dir_.file("service.log"));
        ASSERT_TRUE(pollUntil([&] { return serviceLog().find("listening") != std::string::npos; }, kOnlineTimeout,
                              kOnlinePoll));
        ann_ = std::make_unique<OnlineGame>("Ann", 101, shots);
        bo_ = std::make_unique<OnlineGame>("Bo", 202, shots);
        ASSERT_TRUE(ann_->serverStarted() && bo_->serverStarted());
    }
    void TearDown() override {
        if (HasFailure()) {
            for (OnlineGame* game : {ann_.get(), bo_.get()})
                if (game)
                    std::cout << game->name() << ": " << game->state() << "; its log's tail:\n" << tailOf(game->log())
                              << "\nits output's tail:\n" << tailOf(game->output()) << std::endl;
            std::cout << "The service's log's tail:\n" << tailOf(serviceLog()) << std::endl;
        }
        ann_.reset();
        bo_.reset();
        if (service_)
            service_->stop();
    }

    std::string serviceLog() const { return dir_.read("service.log"); }

    // Whether the service's log tells of the game's search: a lobby it made or joined.
    bool searchStarted(const OnlineGame& game) const {
        std::istringstream lines(serviceLog());
        const std::string who = "Rendezvous: user " + std::to_string(game.user()) + " ";
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(who) &&
                (line.find(" made lobby ") != std::string::npos || line.find(" joined lobby ") != std::string::npos))
                return true;
        return false;
    }

    // Acts again and again until the test holds (a busy game may miss a click).
    static bool actUntil(const std::function<void()>& act, const std::function<bool()>& holds,
                         std::chrono::seconds timeout = kOnlineTimeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            act();
            if (pollUntil(holds, kClickAgain, kOnlinePoll))
                return true;
        }
        return false;
    }
    // Acts again and again until the game logs the line.
    static bool actUntilLogged(const std::function<void()>& act, const OnlineGame& logger, const std::string& line,
                               std::chrono::seconds timeout = kOnlineTimeout) {
        return actUntil(act, [&] { return logger.log().find(line) != std::string::npos; }, timeout);
    }

    // The game that runs the pair's server (its log tells the players' readiness), and the other.
    OnlineGame& host() {
        const auto serves = [](const OnlineGame& game) {
            return game.log().find(" Ready to Draft") != std::string::npos;
        };
        pollUntil([&] { return serves(*ann_) || serves(*bo_); }, kOnlineTimeout, kOnlinePoll);
        return serves(*ann_) ? *ann_ : *bo_;
    }
    OnlineGame& guest() { return &host() == ann_.get() ? *bo_ : *ann_; }
    // The player of slot 0, who chooses the first game.
    OnlineGame& chooser() { return ann_->slot() == 0 ? *ann_ : *bo_; }
    OnlineGame& waiter() { return &chooser() == ann_.get() ? *bo_ : *ann_; }

    // Both games from their main menus through Play, Online and Anyone into the online draft, each
    // window read back there: the draft's Fight button drawn.
    void reachDraft() {
        for (OnlineGame* game : {ann_.get(), bo_.get()}) {
            game->start(address_);
            ASSERT_TRUE(game->driven());
        }
        for (OnlineGame* game : {ann_.get(), bo_.get()})
            ASSERT_NO_FATAL_FAILURE(reachPlayMenu(*game));
        for (OnlineGame* game : {ann_.get(), bo_.get()})
            ASSERT_NO_FATAL_FAILURE(openMatchmaker(*game));
        // The matchmaker ignores a choice during its check of online play: Anyone is clicked
        // until the service tells of the search.
        for (OnlineGame* game : {ann_.get(), bo_.get()})
            ASSERT_TRUE(actUntil([&] { game->clickAt(kAnyone[0], kAnyone[1]); }, [&] { return searchStarted(*game); }))
                << serviceLog();
        for (OnlineGame* game : {ann_.get(), bo_.get()}) {
            ASSERT_TRUE(game->awaitLog("\nOpponent player found. Player ID assigned: ", kPairingTimeout)) << game->log();
            ASSERT_TRUE(game->until([] {}, isDraft));
            game->keep("draft");
        }
    }

private:
    static void reachPlayMenu(OnlineGame& game) {
        ASSERT_TRUE(game.awaitLog("\nGPURenderer: ")) << game.log();
        ASSERT_TRUE(game.until([&] { game.clickAt(kIntro[0], kIntro[1]); },
                               [](const WalkShot& s) { return around(s, kPlay, isTeal); }));
        game.keep("main-menu");
        // A Play clicked while the start-up still loads is not answered: it is clicked again
        // while the main menu shows it, and not while the screens change.
        ASSERT_TRUE(game.until([&] {
            if (around(game.last, kPlay, isTeal))
                game.clickAt(kPlay[0], kPlay[1]);
        }, isPlayMenu));
        game.keep("play-menu");
    }
    static void openMatchmaker(OnlineGame& game) {
        const WalkShot menu = game.last;
        ASSERT_TRUE(game.until([&] { game.clickAt(kOnline[0], kOnline[1]); },
                               [&](const WalkShot& s) { return s.differenceFrom(menu) > 0.1; }));
        ASSERT_TRUE(game.awaitLog("Store: connected")) << game.log();
        // No wait for the end of the second's check of online play: on a busy machine the first
        // changed shot may already show the choice, and no change follows. Anyone is clicked
        // until the service tells of the search instead.
        game.keep("matchmaker");
    }

    TempDir dir_;
    std::string address_;
    std::unique_ptr<Process> service_;

protected:
    std::unique_ptr<OnlineGame> ann_, bo_;
};

} // namespace tq::test
