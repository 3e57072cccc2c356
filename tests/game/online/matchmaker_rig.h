#pragma once

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/platform/store_client.h"
#include "game/match/game_profile.h"
#include "game/online/matchmaker.h"
#include "game/online/net_system.h"
#include "game/online/peer_link.h"
#include "game/player/player_profile.h"
#include "tests/game/online/net_rig.h"
#include "tests/support/interface_rig.h"
#include "tests/support/log_capture.h"
#include "tests/tools/rendezvous_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tq::test {

// A player of the test's own beside the matchmaker: a store client of the service and a machine
// whose network system, bus and clock channel 5 the test drives, negotiating through the same
// peer-link steps as the game.
struct ScriptedPeer {
    ScriptedPeer(OnlineClient& online) : online(online) {}

    void setTime(double seconds) {
        ClockChannel& channel = machine.clock.channels[Matchmaker::kChannel];
        channel.time.store(seconds);
        channel.timeF = static_cast<float>(seconds);
    }
    double time() const { return machine.clock.channelTime(Matchmaker::kChannel); }
    void negotiate(uint64_t opponent, LinkRole role) {
        negotiation.start(opponent, role, [this](PeerLinkNegotiation::Result r) { result = r; });
    }

    OnlineClient& online;
    NetMachine machine;
    PeerLinkNegotiation negotiation{
        {.store = online.store, .net = machine.net, .bus = machine.bus, .channel = Matchmaker::kChannel}};
    std::optional<PeerLinkNegotiation::Result> result;
};

// The matchmaker over the interface of the suite (the real UI manager and the game's layout), with
// its own store client (user 11, "Ann") of a rendezvous service on a free loopback port and its
// network system on the interface's bus; the current player profile has seen the online
// introduction. A frame: the service and every store client's callbacks, both network systems, the
// peer's bus, then the interface's frame. The interface clock and the peer's channel 5 move only
// when the test moves them.
class MatchmakerGlSuite : public InterfaceGlSuite {
protected:
    static constexpr uint64_t kAnn = 11;
    static constexpr uint64_t kBo = 22;

    void SetUp() override {
        InterfaceGlSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(service.started);
        ann = &service.connect(kAnn, "Ann");
        player.firstPvPAccess = 1;
        makeMatchmaker(&ann->store);
    }
    void TearDown() override {
        matchmaker.reset();
        net.reset();
    }

    void makeMatchmaker(StoreClient* store) {
        matchmaker.reset();
        net = std::make_unique<NetSystem>(
            NetServices{.bus = rig().bus, .clock = GameClock::instance(), .random = random, .match = [] { return nullptr; }});
        matchmaker = std::make_unique<Matchmaker>();
        matchmaker->attach({.resources = rig().resources,
                            .ui = rig().ui,
                            .bus = rig().bus,
                            .currentProfile = current,
                            .store = store,
                            .net = net.get()});
        matchmaker->load(gameProfile);
        ASSERT_NE(matchmaker->screen, nullptr);
    }

    ScriptedPeer& addPeer(uint64_t id = kBo, const std::string& name = "Bo", std::vector<uint64_t> friends = {}) {
        peers.push_back(std::make_unique<ScriptedPeer>(service.connect(id, name, std::move(friends))));
        return *peers.back();
    }

    void frame() {
        service.pumpOnce();
        net->update();
        for (auto& peer : peers) {
            peer->machine.bus.pump();
            peer->machine.net.update();
        }
        rig().frame();
    }
    // Frames with the clocks held until done, bounded in real time (loopback needs a little).
    bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return pollUntil(
            [&] {
                frame();
                return done();
            },
            timeout);
    }
    // Moves the interface's and every peer's clock on by the seconds, a few frames per step of
    // 0.1 s so that what is in flight arrives between the steps.
    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= 0.1) {
            const double step = std::min(0.1, left);
            for (int i = 0; i < 3; ++i)
                frame();
            InterfaceRig::setInterfaceTime(InterfaceRig::interfaceTime() + step);
            for (auto& peer : peers)
                peer->setTime(peer->time() + step);
            frame();
        }
    }
    // Opens the popup and lets the 1-second check pass.
    void openReady() {
        matchmaker->open();
        advance(1.1);
        ASSERT_EQ(matchmaker->shownState(), Matchmaker::kReady);
    }
    UIComponent* part(std::string_view name) { return matchmaker->screen->findByName<UIComponent>(name); }
    void click(std::string_view name) { rig().click(part(name)); rig().frame(); }
    // A lobby of the peer's own, typed as a search of that kind types it.
    uint64_t makeLobby(ScriptedPeer& peer, const char* type) {
        const auto made = service.answer(peer.online, peer.online.store.createLobby(2));
        EXPECT_TRUE(made && !made->ioFailure);
        const uint64_t lobby = made ? made->lobbyId : 0;
        peer.online.store.setLobbyData(lobby, "type", type);
        EXPECT_TRUE(framesUntil([&] { return service.server.service().lobby(lobby)->data.size() == 1; }));
        return lobby;
    }

    RendezvousRig service;
    OnlineClient* ann = nullptr;
    PlayerProfile player;
    PlayerProfile* current = &player;
    GameProfile gameProfile;
    Random random{3};
    std::unique_ptr<NetSystem> net;
    std::unique_ptr<Matchmaker> matchmaker;
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
};

} // namespace tq::test
