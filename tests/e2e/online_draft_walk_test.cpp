// Two games of the built binary meet online as two players would: each on an X server of its own
// (its keys and clicks reach no other game) with its own user folder, store user and prepared
// profile (online play introduced, past the first match), both reaching the built rendezvous
// service. Each clicks Play, Online and Anyone, and the pair lands in the online draft. Each
// stage's screenshots and both logs are kept under the build folder (lookbook/e2e/<test>/<player>).
#include "engine/core/platform_settings.h"
#include "engine/platform/rendezvous_client.h"
#include "game/player/player_profile.h"
#include "tests/e2e/game_walk.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;
using tq::test::Process;
using tq::test::WalkShot;
using tq::test::around;
using tq::test::isTeal;
using tq::test::kIntro;
using tq::test::kPlay;

// Points of the 1280x720 screen: the play menu's Online.
constexpr int kOnline[2] = {500, 680};
// The matchmaker's Anyone; the draft's Fight.
constexpr int kAnyone[2] = {506, 352};
constexpr int kFight[2] = {1120, 580};

constexpr auto kTimeout = 120s;
constexpr auto kPoll = 50ms;
constexpr auto kPressAgain = 10s;

// A screen past the curtain of a change of screens: mostly not black.
bool isDrawn(const WalkShot& shot) {
    return shot.share(0, 0, WalkShot::kWidth, WalkShot::kHeight, tq::test::isPureBlack) < 0.5;
}
// The draft's Fight button: orange red.
bool isFightRed(const uint8_t* bgra) { return bgra[2] > 150 && bgra[1] < 80 && bgra[0] < 50; }
// The play menu's buttons along the bottom: slate blue.
bool isMenuBlue(const uint8_t* bgra) {
    return bgra[2] > 60 && bgra[2] < 100 && bgra[1] > 80 && bgra[1] < 130 && bgra[0] > 120 && bgra[0] < 180;
}
bool isDraft(const WalkShot& s) { return isDrawn(s) && around(s, kFight, isFightRed); }
bool isPlayMenu(const WalkShot& s) { return isDrawn(s) && around(s, kOnline, isMenuBlue) && !around(s, kFight, isFightRed); }

// One game of the pair: its X server, folder, process and the test's connection that drives it.
class OnlineGame {
public:
    OnlineGame(std::string name, uint64_t user, const std::filesystem::path& shots)
        : name_(std::move(name)), user_(user), shots_(shots / name_) {
        std::filesystem::create_directory_symlink(std::filesystem::path(tq::test::sourceDir()) / "data",
                                                  dir_.path() / "data");
        std::filesystem::remove_all(shots_);
        std::filesystem::create_directories(shots_);
        prepareProfile();
    }
    ~OnlineGame() {
        if (!last.tga.empty())
            std::ofstream(shots_ / "last.tga", std::ios::binary) << last.tga;
        std::error_code none;
        std::filesystem::copy_file(dir_.path() / "_debug.log", shots_ / "_debug.log",
                                   std::filesystem::copy_options::overwrite_existing, none);
        if (driver_)
            XCloseDisplay(driver_);
        game_.reset();
        server_.stop();
    }

    bool serverStarted() const { return server_.started(); }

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

    std::string log() const { return tq::test::readWholeFile(dir_.path() / "_debug.log"); }
    bool awaitLog(const std::string& line, std::chrono::milliseconds timeout = kTimeout) const {
        return tq::test::pollUntil([&] { return log().find(line) != std::string::npos; }, timeout, kPoll);
    }

    void tap(KeySym symbol) { tq::test::tapKey(driver_, symbol); }
    void clickAt(int x, int y) { tq::test::clickAtOn(driver_, x, y); }

    // Print Screen and the complete shot it wrote, taken out of the game's folder; pressed again
    // every few seconds, as a busy game may miss a press.
    bool screenshot(WalkShot& out) {
        const std::filesystem::path folder = dir_.path() / "user/documents/QuorvicBralls/Screenshots";
        auto pressed = std::chrono::steady_clock::now() - kPressAgain;
        return tq::test::pollUntil([&] {
            if (std::chrono::steady_clock::now() - pressed >= kPressAgain) {
                tap(XK_Print);
                pressed = std::chrono::steady_clock::now();
            }
            return tq::test::takeScreenshot(folder, out);
        }, kTimeout, kPoll);
    }
    // Acts, then takes shots until one shows what is awaited or time runs out.
    bool until(const std::function<void()>& act, const std::function<bool(const WalkShot&)>& shows) {
        const auto end = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < end && game_->running()) {
            act();
            if (screenshot(last) && shows(last))
                return true;
        }
        return false;
    }
    void keep(const std::string& stage) {
        std::ofstream(shots_ / (std::to_string(++kept_) + "-" + stage + ".tga"), std::ios::binary) << last.tga;
    }

    WalkShot last;

private:
    // The first slot's profile: online play introduced, past the first match (which a profile
    // without one goes straight to from the play menu).
    void prepareProfile() {
        const std::string userFolder = tq::platformSettings().userFolder;
        tq::platformSettings().userFolder = dir_.file("user");
        const tq::test::WorkingDirectory gameFolder(dir_.path());
        PlayerProfile profile;
        profile.loadForUser("Water");
        profile.waitForSave();
        profile.pve = 2000;
        profile.firstPvPAccess = 1;
        profile.save();
        profile.waitForSave();
        tq::platformSettings().userFolder = userFolder;
    }

    std::string name_;
    uint64_t user_;
    std::filesystem::path shots_;
    tq::test::TempDir dir_;
    tq::test::PrivateXServer server_;
    std::unique_ptr<Process> game_;
    Display* driver_ = nullptr;
    int kept_ = 0;
};

std::string tailOf(const std::string& text) { return text.substr(text.size() - std::min<size_t>(text.size(), 3000)); }

class OnlineDraftWalkLongTest : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no display";
        const std::filesystem::path shots =
            std::filesystem::path(TQ_WALK_SHOTS) / testing::UnitTest::GetInstance()->current_test_info()->name();
        address_ = "127.0.0.1:" + std::to_string(tq::freeUdpPort());
        service_ = std::make_unique<Process>(std::vector<std::string>{TQ_RENDEZVOUS_BINARY, "--listen", address_},
                                             std::vector<std::string>{}, dir_.file("service.log"));
        ASSERT_TRUE(tq::test::pollUntil([&] { return dir_.read("service.log").find("listening") != std::string::npos; },
                                        kTimeout, kPoll));
        ann_ = std::make_unique<OnlineGame>("Ann", 101, shots);
        bo_ = std::make_unique<OnlineGame>("Bo", 202, shots);
        ASSERT_TRUE(ann_->serverStarted() && bo_->serverStarted());
    }
    void TearDown() override {
        if (HasFailure())
            for (OnlineGame* game : {ann_.get(), bo_.get()})
                if (game)
                    std::cout << "Log's tail:\n" << tailOf(game->log()) << std::endl;
        ann_.reset();
        bo_.reset();
        if (service_)
            service_->stop();
    }

    void reachDraft();

    tq::test::TempDir dir_;
    std::string address_;
    std::unique_ptr<Process> service_;
    std::unique_ptr<OnlineGame> ann_, bo_;
};

// Both games from their main menus through Play, Online and Anyone into the online draft, each
// window read back there: the draft's Fight button drawn.
void OnlineDraftWalkLongTest::reachDraft() {
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        game->start(address_);
        ASSERT_TRUE(game->driven());
    }
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        ASSERT_TRUE(game->awaitLog("\nGPURenderer: ")) << game->log();
        ASSERT_TRUE(game->until([&] { game->clickAt(kIntro[0], kIntro[1]); },
                                [](const WalkShot& s) { return around(s, kPlay, isTeal); }));
        game->keep("main-menu");
        ASSERT_TRUE(game->until([&] { game->clickAt(kPlay[0], kPlay[1]); },
                                [](const WalkShot& s) { return !around(s, kPlay, isTeal); }));
        ASSERT_TRUE(game->until([] {}, isPlayMenu));
        game->keep("play-menu");
    }
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        const WalkShot menu = game->last;
        ASSERT_TRUE(game->until([&] { game->clickAt(kOnline[0], kOnline[1]); },
                                [&](const WalkShot& s) { return s.differenceFrom(menu) > 0.1; }));
        ASSERT_TRUE(game->awaitLog("Store: connected")) << game->log();
        // Past the second's check of online play, to the choice.
        const WalkShot checking = game->last;
        ASSERT_TRUE(game->until([] {}, [&](const WalkShot& s) { return s.differenceFrom(checking) > 0.01; }));
        game->keep("matchmaker");
    }
    for (OnlineGame* game : {ann_.get(), bo_.get()})
        game->clickAt(kAnyone[0], kAnyone[1]);
    for (OnlineGame* game : {ann_.get(), bo_.get()}) {
        ASSERT_TRUE(game->awaitLog("\nOpponent player found. Player ID assigned: ", 240s)) << game->log();
        ASSERT_TRUE(game->until([] {}, isDraft));
        game->keep("draft");
    }
}

// Both games meet: one slot each, the link's lines in each log, and each window shows the draft.
TEST_F(OnlineDraftWalkLongTest, TwoGamesMeetInTheOnlineDraft) {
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

} // namespace
