// The online end screens of a host and a guest over the simulated link: the host's countdown,
// its one game end and the pairing of both again.
#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_progress_bar.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/match/game_end_menu.h"
#include "game/match/game_profile.h"
#include "game/match/game_screens.h"
#include "game/match/net_link.h"
#include "game/match/net_protocol.h"
#include "game/rules/tower.h"
#include "tests/support/achievements_rig.h"
#include "tests/support/interface_rig.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {
namespace {

// While it lives, the machine's bus and tween manager are the process's own, as on its computer:
// what its end screen posts and starts goes to its match, and the other machine sees none of it.
class AsProcessOf {
public:
    explicit AsProcessOf(SimulatedMachine& machine)
        : bus_(MessageBus::global.exchange(&machine.harness.bus)),
          tweens_(TweenManager::global.exchange(&machine.harness.tweens)) {}
    ~AsProcessOf() {
        TweenManager::global.store(tweens_);
        MessageBus::global.store(bus_);
    }
    AsProcessOf(const AsProcessOf&) = delete;
    AsProcessOf& operator=(const AsProcessOf&) = delete;

private:
    MessageBus* bus_;
    TweenManager* tweens_;
};

// The shipped online combat match between a host and a guest on the simulated link, each with
// the real end screens on the interface; the host's player is the achievements rig's current
// profile, the guest's one of its own.
class OnlineEndOverTheLinkGlTest : public InterfaceGlSuite {
protected:
    void SetUp() override {
        InterfaceGlSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        achievements = std::make_unique<AchievementsRig>(&rig().bus, &rig().resources);
        hostPlayer = &achievements->profile();
        withScreens(host, {.currentProfile = &achievements->current, .achievements = &achievements->control});
        withScreens(guest, {.currentProfile = &guestCurrent_});
        for (SimulatedMachine* machine : {&host, &guest}) {
            Heard& heard = machine->isHost() ? hostHeard : guestHeard;
            listening_.push_back(machine->harness.bus.subscribe("HostGameEnd", [&heard](const Message& message) {
                heard.gameEnds.emplace_back(message.payload, message.payload + message.size);
                return true;
            }));
            listening_.push_back(machine->harness.bus.subscribe("SeverPlayersPaired", [&heard](const Message&) {
                ++heard.paired;
                return true;
            }));
        }
        for (SimulatedMachine* machine : {&host, &guest}) {
            AsProcessOf process(*machine);
            ASSERT_TRUE(machine->load("data/bralls/test/online.xml", machine->isHost() ? 11 : 29));
        }
        link = std::make_unique<SimulatedLink>(host, guest, 0);
        for (SimulatedMachine* machine : {&host, &guest}) {
            AsProcessOf process(*machine);
            ASSERT_TRUE(machine->harness.begin());
        }
        link->gameReady();
    }
    void TearDown() override {
        link.reset();
        for (SimulatedMachine* machine : {&host, &guest}) {
            AsProcessOf process(*machine);
            machine->harness.unload();
        }
        listening_.clear();
        achievements.reset();
    }

    struct Players {
        PlayerProfile* const* currentProfile = nullptr;
        AchievementsControl* achievements = nullptr;
    };
    void withScreens(SimulatedMachine& machine, Players players) {
        const NetLink* net = &machine.net;
        machine.presentation.screens = [players, net]() -> std::unique_ptr<MatchScreens> {
            return std::make_unique<GameScreens>(MatchScreenServices{.resources = rig().resources,
                                                                     .ui = rig().ui,
                                                                     .strings = StringTable::current,
                                                                     .currentProfile = players.currentProfile,
                                                                     .achievements = players.achievements,
                                                                     .link = net});
        };
    }

    // A frame of both, each machine as its own process.
    void frame() {
        {
            AsProcessOf process(host);
            host.harness.frame();
        }
        link->update();
        AsProcessOf process(guest);
        guest.harness.frame();
    }
    void frames(double seconds) {
        for (int f = 0; f < static_cast<int>(seconds * 60.0 + 0.5); ++f)
            frame();
    }

    // What a machine's bus delivered: the "HostGameEnd" payloads and the pairings.
    struct Heard {
        std::vector<std::vector<uint8_t>> gameEnds;
        int paired = 0;
    };
    Heard hostHeard;
    Heard guestHeard;
    std::unique_ptr<AchievementsRig> achievements;
    PlayerProfile* hostPlayer = nullptr;
    PlayerProfile guestPlayer;
    SimulatedMachine host{MachineRole::Host};
    SimulatedMachine guest{MachineRole::Guest};
    std::unique_ptr<SimulatedLink> link;

private:
    PlayerProfile* guestCurrent_ = &guestPlayer;
    std::vector<Subscription> listening_;
};

// The host's side wins; seven seconds of the rematch countdown later the host alone asks for the
// next draft, its server counts the win and pairs both machines again.
TEST_F(OnlineEndOverTheLinkGlTest, TheHostsCountdownEndsInOneGameEndThatPairsBothAgain) {
    hostPlayer->lastPlayedOnlineBrall = 1;
    guestPlayer.lastPlayedOnlineBrall = 1;
    host.match().player(2)->tower->setHitpoints(0);
    frames(0.5);
    ASSERT_FALSE(host.match().inProgress);
    ASSERT_FALSE(guest.match().inProgress);
    EXPECT_EQ(host.match().lastResult, MatchResult::Side1Won);
    EXPECT_EQ(guest.match().lastResult, MatchResult::Side1Won);
    EXPECT_EQ(hostPlayer->onlineVictories, 1u);
    EXPECT_EQ(hostPlayer->pvpCombat, 1u);
    EXPECT_TRUE(achievements->control.isUnlocked(26));
    EXPECT_EQ(guestPlayer.onlineVictories, 0u);
    EXPECT_EQ(guestPlayer.pvpCombat, 0u);
    for (const PlayerProfile* player : {hostPlayer, &guestPlayer})
        EXPECT_EQ(player->lastPlayedOnlineBrall, -1);

    frames(6.0);
    EXPECT_TRUE(hostHeard.gameEnds.empty());
    EXPECT_EQ(link->sentOfType[static_cast<size_t>(NetPacketType::GameEnd)], 0);
    frames(1.5);
    EXPECT_EQ(hostHeard.gameEnds, (std::vector<std::vector<uint8_t>>{{1}}));
    EXPECT_TRUE(guestHeard.gameEnds.empty());
    EXPECT_EQ(link->sentOfType[static_cast<size_t>(NetPacketType::GameEnd)], 1);
    EXPECT_EQ(host.net.matchState().peers[0].victories, 1);
    EXPECT_EQ(host.net.matchState().peers[1].victories, 0);
    EXPECT_EQ(hostHeard.paired, 1);
    EXPECT_EQ(guestHeard.paired, 1);
}

} // namespace
} // namespace tq::test
