#include "tests/game/online/net_rig.h"

#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"
#include "game/rules/tower.h"
#include "tests/support/log_capture.h"
#include "tests/support/match_harness.h"

#include <gtest/gtest.h>

#include <optional>

namespace tq::test {
namespace {

// One computer of an online match: a whole match of its own and its network system, doing what
// the lobby and the matchmaker do with the server's answers.
struct OnlineMachine {
    explicit OnlineMachine(uint32_t seed) : seed(seed) {
        subscriptions.push_back(harness.bus.subscribe("ServerGameDraft", [this](const Message& message) {
            NetBytesReference reference;
            std::memcpy(&reference, message.payload, sizeof reference);
            copy.assign(reference.data, reference.data + reference.size);
            return true;
        }));
        subscriptions.push_back(harness.bus.subscribe("ServerGameReady", [this](const Message&) {
            ready = true;
            return true;
        }));
        subscriptions.push_back(harness.bus.subscribe("ServerPlayerAck", [this](const Message&) {
            ++acked;
            return true;
        }));
        subscriptions.push_back(harness.bus.subscribe("SeverPlayersPaired", [this](const Message&) {
            ++paired;
            return true;
        }));
        subscriptions.push_back(harness.bus.subscribe("ServerDraftBegin", [this](const Message&) {
            ++draftsBegun;
            return true;
        }));
        harness.match().netLink = &net;
    }
    ~OnlineMachine() { harness.match().netLink = nullptr; }

    void post(const char* name, std::vector<uint8_t> payload = {}) {
        Message message(name);
        if (!payload.empty())
            std::memcpy(message.payload, payload.data(), payload.size());
        message.size = static_cast<uint32_t>(payload.size());
        harness.bus.send(message);
    }
    // Loads the server's copy as this machine's online match and starts it. The profile's
    // authority is still a fresh profile's, as the lobby's is until the server reports the game
    // ready.
    bool startFromCopy() {
        if (!harness.profile.loadClientCopy(harness.resources, copy))
            return false;
        const bool host = net.isHost();
        harness.profile.online = true;
        harness.profile.players[0].remote = !host;
        harness.profile.players[1].remote = host;
        return harness.startMatch(seed);
    }
    // What the lobby does at "ServerGameReady": the profile takes the link's authority, and the
    // match begins.
    bool begin() {
        harness.profile.authoritative = net.isHost();
        return harness.begin();
    }
    CastResult castOwn(size_t slot) {
        GamePlayer& side = *harness.match().player(net.isHost() ? 1 : 2);
        return side.skills[slot]->castNow(side);
    }

    const uint32_t seed;
    MatchHarness harness;
    Random random{seed};
    NetSystem net{{.bus = harness.bus, .clock = harness.clock, .random = random,
                   .match = [this] { return &harness.match(); }}};
    std::vector<uint8_t> copy;
    bool ready = false;
    int acked = 0;
    int paired = 0;
    int draftsBegun = 0;
    std::vector<Subscription> subscriptions;
};

struct OnlineOutcome {
    std::optional<MatchResult> host;
    std::optional<MatchResult> guest;
    std::array<int32_t, 2> hostTowers{};
    std::array<int32_t, 2> guestTowers{};
};

class OnlineMatchNetTest : public NetRig {
protected:
    // Both machines' updates until neither has anything unsent or unacknowledged, twice in a row
    // (a relayed packet leaves the server one update after it arrived).
    void exchange() {
        int quiet = 0;
        ASSERT_TRUE(pollUntil([&] {
            host.net.serviceHosts();
            guest.net.serviceHosts();
            quiet = host.net.idle() && guest.net.idle() ? quiet + 1 : 0;
            return quiet >= 3;
        }, std::chrono::seconds(5), std::chrono::milliseconds(0)));
    }
    void pumpUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(pollUntil([&] {
            host.net.update();
            guest.net.update();
            host.harness.bus.pump();
            guest.harness.bus.pump();
            return done();
        }, std::chrono::seconds(5)));
    }
    // A draft of the first four skills, tower HP 1 so that the match ends soon.
    static std::vector<uint8_t> draft() {
        std::vector<uint8_t> bytes{1, 4};
        for (int key : {101, 102, 103, 104})
            bytes.insert(bytes.end(), {static_cast<uint8_t>(key), 0, 0});
        const float rate = 10;
        for (int i = 0; i < 4; ++i) {
            const auto* raw = reinterpret_cast<const uint8_t*>(&rate);
            bytes.insert(bytes.end(), raw, raw + 4);
        }
        return bytes;
    }
    // The server flow from the pairing to "ServerGameReady", as the draft and the lobby post it,
    // into the online combat match; both machines begin their match.
    void startMatch() {
        host.net.startServer("127.0.0.1", 0);
        host.net.startLoopbackClient(host.net.serverPort());
        pumpUntil([&] { return host.acked == 1; });
        guest.net.startClient("127.0.0.1", host.net.serverPort(), 0);
        pumpUntil([&] { return host.paired == 1 && guest.paired == 1; });
        host.post("ClientDraftBegin");
        guest.post("ClientDraftBegin");
        pumpUntil([&] { return host.draftsBegun == 1 && guest.draftsBegun == 1; });
        host.post("ClientDraftGameMode", {0, 0});
        host.post("ClientDraftGE", {0});
        host.post("ClientPlayerDraft", draft());
        guest.post("ClientPlayerDraft", draft());
        pumpUntil([&] { return !host.copy.empty() && !guest.copy.empty(); });
        ASSERT_EQ(host.copy, guest.copy);
        ASSERT_TRUE(host.startFromCopy());
        ASSERT_TRUE(guest.startFromCopy());
        host.post("ClientGameReady");
        guest.post("ClientGameReady");
        pumpUntil([&] { return host.ready && guest.ready; });
        ASSERT_TRUE(host.begin());
        ASSERT_TRUE(guest.begin());
    }
    void frame() {
        host.harness.frame();
        host.net.update();
        guest.harness.frame();
        guest.net.update();
        exchange();
    }
    OnlineOutcome outcome() {
        OnlineOutcome out{host.harness.match().lastResult, guest.harness.match().lastResult};
        for (int side = 1; side <= 2; ++side) {
            out.hostTowers[side - 1] = host.harness.match().player(side)->tower->hitpoints;
            out.guestTowers[side - 1] = guest.harness.match().player(side)->tower->hitpoints;
        }
        return out;
    }

    OnlineMachine host{11};
    OnlineMachine guest{29};
};

TEST_F(OnlineMatchNetTest, ASeededMatchOverENetEndsAlikeAndCountsTheWinner) {
    LogCapture log;
    startMatch();
    constexpr int kFrames = 3 * 60 * 60;
    for (int f = 0; f < kFrames && host.harness.match().inProgress; ++f) {
        if (f % 90 == 10)
            host.castOwn(static_cast<size_t>((f / 90) % 4));
        if (f % 120 == 60)
            guest.castOwn(static_cast<size_t>((f / 120) % 4));
        frame();
    }
    ASSERT_FALSE(host.harness.match().inProgress);
    for (int f = 0; f < 20; ++f)
        frame();
    const OnlineOutcome out = outcome();
    ASSERT_TRUE(out.host);
    EXPECT_EQ(out.host, out.guest);
    EXPECT_EQ(out.hostTowers, out.guestTowers);

    // The end screen on the host announces the winner: counted, and both are paired again.
    host.post("HostGameEnd", {static_cast<uint8_t>(*out.host)});
    pumpUntil([&] { return host.paired == 2 && guest.paired == 2; });
    const int winnerSlot = *out.host == MatchResult::Side1Won ? 0 : 1;
    EXPECT_EQ(host.net.matchState().peers[static_cast<size_t>(winnerSlot)].victories, *out.host == MatchResult::Tie ? 0 : 1);
}

// The guest's profile takes its authority only at "ServerGameReady", after its match started: the
// guest's cast still waits for the host's echo, and the unit it makes is the host's.
TEST_F(OnlineMatchNetTest, TheGuestsCastRunsWhenTheHostEchoesIt) {
    LogCapture log;
    startMatch();
    const GamePlayer& onGuest = *guest.harness.match().player(2);
    const GamePlayer& onHost = *host.harness.match().player(2);
    const size_t before = onGuest.units().size();
    ASSERT_EQ(onHost.units().size(), before);
    bool cast = false;
    for (int f = 0; f < 600 && !cast; ++f) {
        frame();
        cast = guest.castOwn(0) == CastResult::Cast;
    }
    ASSERT_TRUE(cast);
    EXPECT_EQ(onGuest.units().size(), before) << "the guest decided its own cast";
    for (int f = 0; f < 10; ++f)
        frame();
    ASSERT_EQ(onHost.units().size(), before + 1);
    ASSERT_EQ(onGuest.units().size(), before + 1);
    EXPECT_EQ(onGuest.units().back()->peerNetId, onHost.units().back()->netId);
    EXPECT_EQ(log.text().find("refused"), std::string::npos) << log.text();
}

TEST_F(OnlineMatchNetTest, SnapshotsFlowOnlyFromTheHostOnceTheGameIsReady) {
    LogCapture log;
    startMatch();
    // Channel 6 has not moved a second since "ServerGameReady": no periodic snapshot yet.
    const int32_t before = host.net.snapshot().sequence;
    for (int f = 0; f < 50; ++f)
        frame();
    EXPECT_EQ(host.net.snapshot().sequence, before);
    for (int f = 0; f < 20; ++f)
        frame();
    const int32_t started = host.net.snapshot().sequence;
    EXPECT_GT(started, before);
    frame();
    EXPECT_EQ(host.net.snapshot().sequence, started + 1);
    EXPECT_EQ(guest.net.snapshot().sequence, started + 1) << "the guest holds the host's last";

    // A cast of the guest's player goes with its urgent snapshot; nothing periodic follows it.
    host.castOwn(0);
    frame();
    guest.net.disconnectAll();
    pumpUntil([&] { return !host.net.gameRunning(); });
    const int32_t after = host.net.snapshot().sequence;
    for (int f = 0; f < 5; ++f)
        frame();
    EXPECT_EQ(host.net.snapshot().sequence, after);
}

TEST_F(OnlineMatchNetTest, AGuestGoneMidMatchIsAPlainDepartureOnTheHost) {
    LogCapture log;
    startMatch();
    for (int f = 0; f < 30; ++f)
        frame();
    guest.net.disconnectAll();
    for (int f = 0; f < 200 && host.harness.match().inProgress; ++f) {
        host.harness.frame();
        host.net.update();
        guest.net.update();
    }
    EXPECT_FALSE(host.harness.match().inProgress);
    EXPECT_TRUE(host.harness.match().context.role.peerLeft);
    EXPECT_FALSE(host.harness.match().context.role.peerError);
    EXPECT_EQ(host.harness.match().lastResult, MatchResult::Side1Won);
}

} // namespace
} // namespace tq::test
