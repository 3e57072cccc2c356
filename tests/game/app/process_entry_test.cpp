#include "engine/core/platform_settings.h"
#include "engine/platform/exit_status.h"
#include "game/app/process_entry.h"
#include "game/app/solum_app.h"
#include "game/player/player_options.h"

#include "tests/support/child_process.h"
#include "tests/support/game_screenshot.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_x_server.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tq::test::Process;
using tq::test::TempDir;

constexpr const char* kFrameLoopLine = "\nGPURenderer: ";
constexpr auto kTimeout = 120s;
// How often the child process's doings are looked at.
constexpr auto kPoll = 20ms;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines appear in the text in this order.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\nin:\n" << text;
        if (found != std::string::npos)
            at = found + line.size();
    }
}

// The game's working folder: its data is the repository's, its user folders its own, and a
// stale log from an earlier run lies there. The game runs on an X server of its own, so that
// the keys the test presses, which every client of a server sees, reach no other test, and no
// other test's keys or windows reach the game.
class ProcessEntryGlTest : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            if (std::getenv("TQ_REQUIRE_GL"))
                FAIL() << "no display";
            GTEST_SKIP() << "no display";
        }
        startServer();
        ASSERT_TRUE(server_->started());
        std::filesystem::create_directory_symlink(std::filesystem::path(tq::test::sourceDir()) / "data",
                                                  dir_.path() / "data");
        dir_.write("_debug.log", "stale line of an earlier run");
        dir_.write("_driver.log", "stale driver line");
    }
    void TearDown() override {
        if (server_)
            server_->stop();
    }

    void startServer() {
        server_ = std::make_unique<tq::test::PrivateXServer>();
        display_ = server_->display();
    }

    std::vector<std::string> gameEnvironment() const {
        return {"TQ_USER_FOLDER=" + dir_.file("user"), "ALSOFT_DRIVERS=null", "DISPLAY=" + display_};
    }
    Display* openDriver() const { return XOpenDisplay(display_.c_str()); }
    std::string log() const { return readFile(dir_.path() / "_debug.log"); }

    // This run's log alone (the stale one was emptied), with the start-up and shut-down lines in
    // order, the store client ending after the game thread.
    void expectCompleteLog() const {
        const std::string text = log();
        EXPECT_EQ(text.find("stale"), std::string::npos);
        expectInOrder(text, {"\nStore client started", kFrameLoopLine, "\nShutting down GameModule...",
                             "\nSystem shutdown started", "\nShutting down SoundSystem...",
                             "\nShutting down AnimationSystem...", "\nShutting down Integrator...",
                             "\nShutting down CollisionDetector...", "\nShutting down WorldManager...",
                             "\nShutting down NetSystem...", "\nClearing excess resources...",
                             "\nStore client shut down"});
        EXPECT_EQ(readFile(dir_.path() / "_driver.log"), "");
    }

    TempDir dir_;
    std::unique_ptr<tq::test::PrivateXServer> server_;
    std::string display_;
};

// Without an X server the game says so, shows the window error where it can (on standard error)
// and ends with the status of a failed start.
TEST(ProcessEntryTest, NoDisplayEndsWithTheWindowErrorAndAFailure) {
    TempDir dir;
    std::filesystem::create_directory_symlink(std::filesystem::path(tq::test::sourceDir()) / "data", dir.path() / "data");
    Process game({TQ_GAME_BINARY}, {"TQ_USER_FOLDER=" + dir.file("user"), "ALSOFT_DRIVERS=null", "DISPLAY=:none"}, "",
                 dir.path().string());
    EXPECT_EQ(game.wait(kTimeout), tq::kExitStartUpFailed);
    expectInOrder(readFile(dir.path() / "_debug.log"),
                  {"\nNo display: the X server \":none\" cannot be reached", "\nCreate Window Error: "});
}

// The window of the title on the display, or 0.
Window findWindow(Display* display, const char* title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
        XFree(name);
    }
    XFree(children);
    return found;
}

void sendClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

TEST_F(ProcessEntryGlTest, MissingSystemConfigurationEndsWithTheMissingFileMessage) {
    TempDir empty;
    Process game({TQ_GAME_BINARY}, gameEnvironment(), "", empty.path().string());
    Display* driver = openDriver();
    ASSERT_NE(driver, nullptr);
    Window box = 0;
    ASSERT_TRUE(tq::test::pollUntil([&] { return (box = findWindow(driver, "Missing file")) != 0; }, kTimeout, kPoll));
    // The game made no window of its own; the user closes the box and the game ends.
    EXPECT_EQ(findWindow(driver, "Quorvic Bralls"), 0u);
    sendClose(driver, box);
    XCloseDisplay(driver);
    EXPECT_EQ(game.wait(kTimeout), tq::kExitStartUpFailed);
    EXPECT_NE(readFile(empty.path() / "_debug.log").find("\nMissing file: ./data/sysconfig.xml"), std::string::npos);
    EXPECT_TRUE(empty.exists("_driver.log"));
    EXPECT_EQ(empty.read("_driver.log"), "");
}

// A folder, a FIFO without a writer or garbage where the system configuration belongs: the game
// says why in its box and its log and ends without a crash, with the status of a failed start.
TEST_F(ProcessEntryGlTest, UnreadableSystemConfigurationEndsWithItsCause) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "not a regular file (a directory)"},
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "not a regular file (a FIFO)"},
        {"garbage", [](const fs::path& path) { std::ofstream(path) << "\x89PNG\r\n\x1a"; },
         "not well-formed XML at line 1 (XML_ERROR_PARSING_TEXT)"},
    };
    for (const auto& c : cases) {
        TempDir folder;
        fs::create_directory(folder.path() / "data");
        c.make(folder.path() / "data/sysconfig.xml");
        Process game({TQ_GAME_BINARY}, gameEnvironment(), "", folder.path().string());
        Display* driver = openDriver();
        ASSERT_NE(driver, nullptr);
        Window box = 0;
        ASSERT_TRUE(tq::test::pollUntil([&] { return (box = findWindow(driver, "Unreadable file")) != 0; }, kTimeout, kPoll)) << c.what;
        sendClose(driver, box);
        XCloseDisplay(driver);
        EXPECT_EQ(game.wait(kTimeout), tq::kExitStartUpFailed) << c.what;
        const std::string text = readFile(folder.path() / "_debug.log");
        EXPECT_NE(text.find(std::string("\nUnreadable file: ./data/sysconfig.xml: ") + c.reason), std::string::npos)
            << c.what << ": " << text;
        EXPECT_EQ(text.find("Missing file"), std::string::npos) << c.what;
    }
}

// Also: the temporaries an interrupted save left beside the options, profiles, remote copies, match
// definitions and screenshots of an earlier run are gone after start-up; the saved files stay, and
// so does a temporary younger than the game (another instance saving, dated ahead here); the
// game's exit leaves the options and the four profiles it wrote.
TEST_F(ProcessEntryGlTest, ClosingTheWindowEndsTheGameInOrder) {
    const std::vector<std::string> leftovers = {
        "user/config/Ostrevane/QuorvicBralls/qboptions.tmp-Ab12Cd",
        "user/data/Ostrevane/QuorvicBralls/Users/Water/profile.tmp-Qw34Er",
        "user/data/Ostrevane/QuorvicBralls/RemoteStorage/Water.steam.tmp-Ty56Ui",
        "user/data/Ostrevane/QuorvicBralls/Harvest/GP_1.xml.tmp-Hv1234",
        "user/data/Ostrevane/QuorvicBralls/Temp/clientgp.xml.tmp-Cl1234",
        "user/data/Ostrevane/QuorvicBralls/Temp/servergp.xml.tmp-Sv1234",
        "user/documents/QuorvicBralls/Screenshots/Screenshot_1.tga.tmp-xY9zQ1"};
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const std::string& leftover : leftovers) {
        dir_.write(leftover, "half");
        std::filesystem::last_write_time(dir_.file(leftover), now - std::chrono::hours(1));
    }
    const std::string saving = "user/data/Ostrevane/QuorvicBralls/Temp/servergp.xml.tmp-Nw1234";
    dir_.write(saving, "being written");
    std::filesystem::last_write_time(dir_.file(saving), now + std::chrono::hours(1));
    dir_.write("user/config/Ostrevane/QuorvicBralls/qboptions",
               readFile(std::filesystem::path(tq::test::sourceDir()) / "data/player/options.xml"));
    Process game({TQ_GAME_BINARY}, gameEnvironment(), "", dir_.path().string());
    Display* driver = openDriver();
    ASSERT_NE(driver, nullptr);
    Window window = 0;
    ASSERT_TRUE(tq::test::pollUntil([&] { return log().find(kFrameLoopLine) != std::string::npos; }, kTimeout, kPoll)) << log();
    ASSERT_TRUE(tq::test::pollUntil([&] { return (window = findWindow(driver, "Quorvic Bralls")) != 0; }, kTimeout, kPoll));
    sendClose(driver, window);
    XCloseDisplay(driver);
    EXPECT_EQ(game.wait(kTimeout), 0);
    expectCompleteLog();
    for (const std::string& leftover : leftovers)
        EXPECT_FALSE(dir_.exists(leftover)) << leftover;
    EXPECT_TRUE(dir_.exists(saving));
    // A normal start reads every file it looks for.
    EXPECT_EQ(log().find("no image read"), std::string::npos) << log();
    EXPECT_EQ(dir_.read("user/config/Ostrevane/QuorvicBralls/qboptions").substr(0, 4), std::string(4, '\0'));
    for (const char* name : {"Water", "Fire", "Earth", "Air"}) {
        const std::string profile = dir_.read(std::string("user/data/Ostrevane/QuorvicBralls/Users/") + name + "/profile");
        EXPECT_EQ(profile.substr(0, 4), std::string(4, '\0')) << name;
        EXPECT_EQ(dir_.read(std::string("user/data/Ostrevane/QuorvicBralls/RemoteStorage/") + name + ".steam"), profile)
            << name;
    }
}

// The X server goes away under the running game: the game ends at once with its own status and
// the log's last line says why; no crash report is written.
TEST_F(ProcessEntryGlTest, LosingTheDisplayEndsTheGameAtOnce) {
    Process game({TQ_GAME_BINARY}, gameEnvironment(), "", dir_.path().string());
    ASSERT_TRUE(tq::test::pollUntil([&] { return log().find(kFrameLoopLine) != std::string::npos; }, kTimeout, kPoll)) << log();
    const auto lost = std::chrono::steady_clock::now();
    server_->stop();
    EXPECT_EQ(game.wait(kTimeout), tq::kExitDisplayLost);
    EXPECT_LT(std::chrono::steady_clock::now() - lost, 10s);
    const std::string text = log();
    const std::string last = "\nDisplay connection lost";
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last) << text;
    EXPECT_FALSE(dir_.exists("fulldump.dmp"));
    EXPECT_FALSE(dir_.exists("minidump.dmp"));
}

// The X server goes away at a moment of start-up: before the first GLX request, before the
// framebuffer configurations are fetched, with the first window made, between the contexts. The
// game pauses at that step, the server ends, the game goes on: each time it ends as a lost
// display does, never with a crash.
TEST_F(ProcessEntryGlTest, LosingTheDisplayDuringStartUpEndsTheGameAtOnce) {
    for (const std::string step : {"glx", "fbconfig", "window", "context"}) {
        SCOPED_TRACE(step);
        if (!server_)
            startServer();
        ASSERT_TRUE(server_->started());
        std::vector<std::string> environment = gameEnvironment();
        environment.push_back("TQ_START_UP_PAUSE=" + step);
        Process game({TQ_GAME_BINARY}, environment, "", dir_.path().string());
        ASSERT_TRUE(tq::test::pollUntil([&] { return log().find("\nStart-up paused at " + step) != std::string::npos; },
                                        kTimeout, kPoll))
            << log();
        ASSERT_TRUE(game.waitStopped(kTimeout));
        server_.reset();
        game.signal(SIGCONT);
        EXPECT_EQ(game.wait(kTimeout), tq::kExitDisplayLost);
        const std::string text = log();
        const std::string last = "\nStart-up paused at " + step + "\nDisplay connection lost";
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last) << text;
        EXPECT_FALSE(dir_.exists("fulldump.dmp"));
        EXPECT_FALSE(dir_.exists("minidump.dmp"));
    }
}

// A termination, an interrupt or a hang-up ends the game as closing its window does.
TEST_F(ProcessEntryGlTest, QuitSignalsEndTheGameInOrder) {
    for (const int quitSignal : {SIGTERM, SIGINT, SIGHUP}) {
        dir_.write("_debug.log", "stale line of an earlier run");
        Process game({TQ_GAME_BINARY}, gameEnvironment(), "", dir_.path().string());
        ASSERT_TRUE(tq::test::pollUntil([&] { return log().find(kFrameLoopLine) != std::string::npos; }, kTimeout, kPoll)) << log();
        game.signal(quitSignal);
        EXPECT_EQ(game.wait(kTimeout), 0) << quitSignal;
        expectCompleteLog();
    }
}

using Screenshot = tq::test::GameScreenshot;

bool isBlack(const uint8_t* bgra) { return bgra[0] == 0 && bgra[1] == 0 && bgra[2] == 0; }
// The info block's text over its cyan background, and the pointer's arrow.
bool isWhite(const uint8_t* bgra) { return bgra[0] > 200 && bgra[1] > 200 && bgra[2] > 200; }

// The maker's splash behind its emblem: deep blue (13, 20, 51).
bool isSplash(const uint8_t* bgra) { return bgra[0] == 51 && bgra[1] == 20 && bgra[2] == 13; }

// Presses and releases keys in order on the game's display.
class KeyDriver {
public:
    explicit KeyDriver(Display* display) : display_(display) {}
    void press(KeySym symbol) { send(symbol, true); }
    void release(KeySym symbol) { send(symbol, false); }
    void tap(KeySym symbol) {
        press(symbol);
        release(symbol);
    }
    // Alt+F4, which the ui input context turns into "ExitApp".
    void quit() {
        press(XK_Alt_L);
        tap(XK_F4);
        release(XK_Alt_L);
    }

private:
    void send(KeySym symbol, bool press) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), press, CurrentTime);
        XSync(display_, False);
    }
    Display* display_;
};

std::filesystem::path screenshotFolder(const TempDir& dir) {
    return dir.path() / "user/documents/QuorvicBralls/Screenshots";
}

// The screenshots in the folder.
std::vector<std::filesystem::path> screenshots(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> shots;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        shots.push_back(entry.path());
    return shots;
}

// Print Screen, then the screenshot it wrote, which is removed from the folder; false when none
// was complete in time.
bool takeScreenshot(KeyDriver& keys, const std::filesystem::path& folder, Screenshot& out) {
    keys.tap(XK_Print);
    return tq::test::pollUntil([&] {
        const std::vector<std::filesystem::path> shots = screenshots(folder);
        if (shots.size() != 1)
            return false;
        out.tga = readFile(shots[0]);
        return out.complete() && std::filesystem::remove(shots[0]);
    }, kTimeout, kPoll);
}

TEST_F(ProcessEntryGlTest, PrintScreenSavesTheFrameAndAltF4EndsTheGame) {
    Process game({TQ_GAME_BINARY}, gameEnvironment(), "", dir_.path().string());
    ASSERT_TRUE(tq::test::pollUntil([&] { return log().find(kFrameLoopLine) != std::string::npos; }, kTimeout, kPoll)) << log();
    Display* driver = openDriver();
    ASSERT_NE(driver, nullptr);
    // The keys go through the keyboard feed and the ui input context, which posts "Screenshot"
    // and then "ExitApp".
    KeyDriver keys(driver);
    keys.tap(XK_Print);
    keys.quit();
    XCloseDisplay(driver);
    EXPECT_EQ(game.wait(kTimeout), 0);
    expectCompleteLog();

    // One screenshot of the front end's frame, which a read of the swapped front buffer would
    // not give: the maker's splash or, once the intro shows, black with nothing drawn but the
    // pointer; none of a match frame's colour.
    const std::vector<std::filesystem::path> shots = screenshots(screenshotFolder(dir_));
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].filename().string().rfind("Screenshot_", 0), 0u);
    Screenshot shot{readFile(shots[0])};
    ASSERT_TRUE(shot.complete());
    const std::string& tga = shot.tga;
    EXPECT_EQ(static_cast<uint8_t>(tga[12]) | static_cast<uint8_t>(tga[13]) << 8, Screenshot::kWidth);
    EXPECT_EQ(static_cast<uint8_t>(tga[14]) | static_cast<uint8_t>(tga[15]) << 8, Screenshot::kHeight);
    const uint8_t* match = SolumApp::kClearColor;
    const auto isMatchClear = [&](const uint8_t* bgra) {
        return bgra[0] == match[2] && bgra[1] == match[1] && bgra[2] == match[0];
    };
    EXPECT_EQ(shot.count(0, 0, Screenshot::kWidth, Screenshot::kHeight, isMatchClear), 0u);
    const auto isDrawn = [](const uint8_t* bgra) { return !isBlack(bgra); };
    const size_t all = size_t{Screenshot::kWidth} * Screenshot::kHeight;
    const size_t splash = shot.count(0, 0, Screenshot::kWidth, Screenshot::kHeight, isSplash);
    if (splash < all / 2)
        EXPECT_LE(shot.count(0, 0, Screenshot::kWidth, Screenshot::kHeight, isDrawn), 64u * 64u);
}

// The first screens: after the maker's splash, the menus' pointer follows the system mouse,
// "ShowFPS" (F3) fades the info block in, and a screenshot then holds the block's white text in
// the top half and the pointer where the mouse went, in the bottom half, away from the block.
TEST_F(ProcessEntryGlTest, FirstScreenShowsThePointerAndTheInfoBlock) {
    Process game({TQ_GAME_BINARY}, gameEnvironment(), "", dir_.path().string());
    ASSERT_TRUE(tq::test::pollUntil([&] { return log().find(kFrameLoopLine) != std::string::npos; }, kTimeout, kPoll)) << log();
    Display* driver = openDriver();
    ASSERT_NE(driver, nullptr);
    KeyDriver keys(driver);
    constexpr int kMouseX = 1000, kMouseY = 560;
    XTestFakeMotionEvent(driver, 0, kMouseX, kMouseY, CurrentTime);
    XSync(driver, False);
    keys.tap(XK_F3);

    // The game draws on its own clock: shots are taken until one shows both or time runs out.
    Screenshot shot;
    size_t text = 0, pointer = 0, splash = 0;
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (!shown && std::chrono::steady_clock::now() < end && takeScreenshot(keys, screenshotFolder(dir_), shot)) {
        text = shot.count(0, 0, Screenshot::kWidth, Screenshot::kHeight / 2, isWhite);
        pointer = shot.count(kMouseX, kMouseY, kMouseX + 16, kMouseY + 16, isWhite);
        splash = shot.count(0, 0, Screenshot::kWidth, Screenshot::kHeight, isSplash);
        shown = text > 500 && pointer > 16 && splash == 0;
    }
    EXPECT_TRUE(shown) << "text pixels " << text << ", pointer pixels " << pointer << ", splash pixels " << splash;
    // Nothing of the block or the pointer reaches the bottom left, where the intro shows only its
    // dark background (its prompt lies further right).
    EXPECT_EQ(shot.count(0, Screenshot::kHeight / 2, Screenshot::kWidth * 3 / 10, Screenshot::kHeight, isWhite), 0u);
    keys.quit();
    XCloseDisplay(driver);
    EXPECT_EQ(game.wait(kTimeout), 0);
    expectCompleteLog();
}

// Clicks the first mouse button at a point of the game's screen (from the top left).
void clickAt(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// The main menu's buttons at rest or under the pointer: teal.
bool isTeal(const uint8_t* bgra) { return bgra[2] < 80 && bgra[1] > 120 && bgra[0] > 130; }
// The options popup's panel: dark slate blue (26, 36, 61).
bool isOptionsPanel(const uint8_t* bgra) { return bgra[0] == 61 && bgra[1] == 36 && bgra[2] == 26; }

// The main menu's Exit asks the game to quit as closing its window does: right after OK has
// saved a new master volume, the game ends with status 0, shut down in order, the volume on disk.
TEST_F(ProcessEntryGlTest, ExitLeavesWithTheOptionsSaved) {
    Process game({TQ_GAME_BINARY}, gameEnvironment(), "", dir_.path().string());
    ASSERT_TRUE(tq::test::pollUntil([&] { return log().find(kFrameLoopLine) != std::string::npos; }, kTimeout, kPoll)) << log();
    Display* driver = openDriver();
    ASSERT_NE(driver, nullptr);
    KeyDriver keys(driver);
    Screenshot shot;
    // Shots until one shows the look, each step acted once more before every shot.
    const auto until = [&](const std::function<void()>& act, const std::function<bool()>& shows) {
        const auto end = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < end) {
            act();
            if (takeScreenshot(keys, screenshotFolder(dir_), shot) && shows())
                return true;
        }
        return false;
    };
    // The layout's points on the 1280 by 720 screen: the intro's background left of the middle,
    // the main menu's Options and Exit, the master volume's left arrow and OK.
    const auto playShown = [&] { return shot.count(600, 250, 680, 270, isTeal) > 500; };
    ASSERT_TRUE(until([&] { clickAt(driver, 100, 360); }, playShown)) << "the main menu";
    ASSERT_TRUE(until([&] { clickAt(driver, 640, 464); }, [&] { return shot.count(280, 100, 320, 140, isOptionsPanel) > 1000; }))
        << "the options";
    // A shot between the clicks waits for the game's frames, so that a slow frame cannot see both
    // clicks at the second one's place.
    clickAt(driver, 704, 266);
    ASSERT_TRUE(takeScreenshot(keys, screenshotFolder(dir_), shot));
    clickAt(driver, 640, 590);
    ASSERT_TRUE(until([] {}, [&] { return shot.count(280, 100, 320, 140, isOptionsPanel) == 0; })) << "closed";
    // Exit is clicked until the game ends, as a player clicks again: on a busy machine a click
    // can reach the game before the menu takes input again after the options were applied.
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + kTimeout;
    while (status == -1 && std::chrono::steady_clock::now() < end) {
        clickAt(driver, 640, 601);
        status = game.wait(1s);
    }
    XCloseDisplay(driver);
    EXPECT_EQ(status, 0);
    expectCompleteLog();
    const std::string userFolder = tq::platformSettings().userFolder;
    tq::platformSettings().userFolder = dir_.file("user");
    PlayerOptions saved;
    saved.loadOrDefault();
    tq::platformSettings().userFolder = userFolder;
    EXPECT_FLOAT_EQ(saved.masterGain, 0.7f);
}

} // namespace
