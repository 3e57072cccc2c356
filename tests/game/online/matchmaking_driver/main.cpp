// A small matchmaking game for the two-process test: the matchmaker's popup over the interface (a
// GL context of its own), its store client and network system, on a frame loop paced by real
// time. Settings come from "store.xml" in TQ_USER_FOLDER and the environment, as the game's do.
// Its log lines go to standard output, each ended by its new line and flushed as it is written,
// so that a driver the test kills still leaves its last line in the log.
// It opens the popup, clicks "anyone" once online play is ready and the wall clock has reached
// TQ_CLICK_AT (seconds since the epoch), and ends once the server paired the players: status 0,
// with "runs server: 1" or "0"; 1 when the popup shows its error or after 240 seconds (a loaded
// machine may take long to pair).
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/store_client.h"
#include "engine/platform/store_settings.h"
#include "game/match/game_profile.h"
#include "game/online/matchmaker.h"
#include "game/online/net_system.h"
#include "game/player/player_profile.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/interface_rig.h"
#include "tests/support/source_dir.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int play(tq::StoreClient& store) {
    tq::test::GlTestContext context;
    if (!context.ok()) {
        tq::logLine("no OpenGL: %s", context.error().c_str());
        return 1;
    }
    tq::test::InterfaceRig rig(tq::test::InterfaceRig::kWidth, tq::test::InterfaceRig::kHeight);
    tq::Random random(1);
    NetSystem net({.bus = rig.bus, .clock = tq::GameClock::instance(), .random = random, .match = [] { return nullptr; }});
    PlayerProfile player;
    player.firstPvPAccess = 1;
    PlayerProfile* current = &player;
    GameProfile game;
    Matchmaker matchmaker;
    matchmaker.attach({.resources = rig.resources, .ui = rig.ui, .bus = rig.bus, .currentProfile = current,
                       .store = &store, .net = &net});
    matchmaker.load(game);
    if (!matchmaker.screen)
        return 1;
    matchmaker.open();
    const char* at = std::getenv("TQ_CLICK_AT");
    const double clickAt = at ? std::atof(at) : 0.0;
    const Clock::time_point start = Clock::now();
    const double startTime = tq::test::InterfaceRig::interfaceTime();
    bool clicked = false;
    while (Clock::now() - start < std::chrono::seconds(240)) {
        store.runCallbacks();
        net.update();
        tq::test::InterfaceRig::setInterfaceTime(startTime +
                                                 std::chrono::duration<double>(Clock::now() - start).count());
        rig.frame();
        // A player clicks once the game is online: on a loaded machine a driver's start-up can
        // take longer than the time left before the click, and a search made before the store
        // client has reached the service fails at once.
        if (!clicked && matchmaker.shownState() == Matchmaker::kReady && store.onlineConnected() &&
            wallSeconds() >= clickAt) {
            rig.click(matchmaker.screen->findByName<tq::UIComponent>("PlayMenu_AnyoneBtn"));
            clicked = true;
        }
        if (matchmaker.shownState() == Matchmaker::kError) {
            tq::logLine("the search failed");
            return 1;
        }
        if (matchmaker.assignedIndex() >= 0) {
            tq::logLine("runs server: %d", net.runsServer() ? 1 : 0);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    tq::logLine("no pairing within 240 s");
    return 1;
}

void logEachLineFlushed() {
    tq::setLogSink([](std::string_view line) {
        if (line.starts_with('\n'))
            line.remove_prefix(1);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
}

} // namespace

int main() {
    logEachLineFlushed();
    const char* folder = std::getenv("TQ_USER_FOLDER");
    const std::string settingsPath = folder ? std::string(folder) + "/store.xml" : std::string();
    if (folder)
        std::filesystem::create_directories(folder);
    const tq::StoreSettings settings = tq::loadStoreSettings(settingsPath, tq::currentStoreEnvironment());
    std::filesystem::current_path(tq::test::sourceDir());
    enet_initialize();
    int status = 1;
    {
        tq::StoreClient store;
        store.init();
        store.setOnlineSettings(settings);
        status = play(store);
        store.shutdown();
    }
    enet_deinitialize();
    std::fflush(stdout);
    return status;
}
