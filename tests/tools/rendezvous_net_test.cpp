// The rendezvous service and store clients of the test process over loopback ENet.
#include "tests/tools/rendezvous_rig.h"

#include "engine/platform/rendezvous_client.h"
#include "engine/platform/rendezvous_messages.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using tq::StoreCallbackKind;
using tq::StoreCallResultData;
using tq::test::OnlineClient;
using tq::test::RendezvousRig;
namespace rv = tq::rendezvous;

constexpr uint32_t kSuccess = static_cast<uint32_t>(rv::LobbyEnterResponse::Success);
constexpr uint32_t kFull = static_cast<uint32_t>(rv::LobbyEnterResponse::Full);

uint64_t makeLobby(RendezvousRig& rig, OnlineClient& owner, int32_t places) {
    const auto made = rig.answer(owner, owner.store.createLobby(places));
    EXPECT_TRUE(made && !made->ioFailure && made->result == tq::StoreClient::kResultOK);
    return made ? made->lobbyId : 0;
}

uint32_t enter(RendezvousRig& rig, OnlineClient& client, uint64_t lobby) {
    const auto entered = rig.answer(client, client.store.joinLobby(lobby));
    return entered ? entered->enterResponse : 0;
}


// Ann (11) and Bo (22) online, Ann owning a lobby of two places.
class TwoPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.started);
        ann = &rig.connect(11, "Ann");
        bo = &rig.connect(22, "Bo");
        lobby = makeLobby(rig, *ann, 2);
        ASSERT_NE(lobby, 0u);
    }

    RendezvousRig rig;
    OnlineClient* ann = nullptr;
    OnlineClient* bo = nullptr;
    uint64_t lobby = 0;
};

class RendezvousLobbyNetTest : public TwoPlayers {};
class RendezvousDropNetTest : public TwoPlayers {};
class RendezvousPeerNetTest : public TwoPlayers {};
class RendezvousCallbackNetTest : public TwoPlayers {};

TEST_F(RendezvousLobbyNetTest, MakeListJoinAndHandOver) {
    OnlineClient& cy = rig.connect(33, "Cy");
    EXPECT_EQ(ann->store.getNumLobbyMembers(lobby), 1);
    EXPECT_EQ(ann->store.getLobbyOwner(lobby), 11u);
    EXPECT_TRUE(ann->store.setLobbyData(lobby, "name", "Ann's lobby"));
    EXPECT_TRUE(ann->store.setLobbyData(lobby, "type", "public"));
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.server.service().lobby(lobby)->data.size() == 2; }));

    const auto list = rig.answer(*bo, bo->store.requestLobbyList());
    ASSERT_TRUE(list && !list->ioFailure);
    ASSERT_EQ(list->lobbyCount, 1u);
    EXPECT_EQ(bo->store.getLobbyByIndex(0), lobby);
    EXPECT_EQ(bo->store.getLobbyByIndex(1), 0u);
    EXPECT_EQ(bo->store.getLobbyData(lobby, "name"), "Ann's lobby");
    EXPECT_EQ(bo->store.getLobbyData(lobby, "type"), "public");
    EXPECT_EQ(bo->store.getLobbyData(lobby, "absent"), "");
    EXPECT_EQ(bo->store.getLobbyOwner(lobby), 11u);

    EXPECT_EQ(enter(rig, *bo, lobby), kSuccess);
    ASSERT_TRUE(rig.pumpUntil([&] { return !ann->callbacksOf(StoreCallbackKind::LobbyChatUpdate).empty(); }));
    const tq::StoreCallbackData update = ann->callbacksOf(StoreCallbackKind::LobbyChatUpdate)[0];
    EXPECT_EQ(update.lobbyId, lobby);
    EXPECT_EQ(update.userId, 22u);
    EXPECT_EQ(update.stateChange, rv::kMemberEntered);
    EXPECT_EQ(ann->store.getNumLobbyMembers(lobby), 2);
    EXPECT_EQ(ann->store.getLobbyMemberByIndex(lobby, 1), 22u);
    EXPECT_TRUE(bo->store.isUserInSource(11, lobby));
    EXPECT_EQ(bo->store.getFriendPersonaName(11), "Ann");

    EXPECT_EQ(enter(rig, cy, lobby), kFull);

    // Only the owner sets data.
    EXPECT_FALSE(bo->store.setLobbyData(lobby, "type", "closed"));
    EXPECT_EQ(rig.server.service().lobby(lobby)->data, (rv::LobbyData{{"name", "Ann's lobby"}, {"type", "public"}}));

    ann->store.leaveLobby(lobby);
    ASSERT_TRUE(rig.pumpUntil([&] { return bo->store.getLobbyOwner(lobby) == 22u; }));
    EXPECT_EQ(bo->store.getNumLobbyMembers(lobby), 1);
    EXPECT_EQ(bo->callbacksOf(StoreCallbackKind::LobbyChatUpdate).back().stateChange, rv::kMemberLeft);
    EXPECT_TRUE(bo->store.setLobbyData(lobby, "type", "closed"));

    bo->store.leaveLobby(lobby);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.server.service().lobby(lobby) == nullptr; }));
}

TEST_F(RendezvousLobbyNetTest, TwoJoinsForTheLastPlaceOneSucceeds) {
    OnlineClient& cy = rig.connect(33, "Cy");

    const tq::StoreCallHandle boJoin = bo->track(bo->store.joinLobby(lobby));
    const tq::StoreCallHandle cyJoin = cy.track(cy.store.joinLobby(lobby));
    ASSERT_TRUE(rig.pumpUntil([&] { return bo->resultOf(boJoin) && cy.resultOf(cyJoin); }));
    const uint32_t responses[] = {bo->resultOf(boJoin)->enterResponse, cy.resultOf(cyJoin)->enterResponse};
    EXPECT_EQ(std::count(std::begin(responses), std::end(responses), kSuccess), 1);
    EXPECT_EQ(std::count(std::begin(responses), std::end(responses), kFull), 1);
    EXPECT_EQ(rig.server.service().lobby(lobby)->members.size(), 2u);
}

// A client that stops servicing its connection goes once the service's clock passes the
// time-out; its lobby goes to the next member.
TEST_F(RendezvousDropNetTest, SilentClientGoesAfterTheTimeOut) {
    ASSERT_EQ(enter(rig, *bo, lobby), kSuccess);
    rig.stopPumping(*ann);

    rig.server.service().setClock(6);
    // Bo speaks at 6 s; Ann said nothing since 0 s.
    ASSERT_TRUE(rig.answer(*bo, bo->store.requestLobbyList()).has_value());
    rig.server.service().setClock(10);
    EXPECT_NE(rig.server.service().user(11), nullptr);
    tq::test::LogCapture capture;
    rig.server.service().setClock(10.5);
    EXPECT_EQ(rig.server.service().user(11), nullptr);
    EXPECT_NE(capture.text().find("user 11 \"Ann\" dropped: silent past the time-out"), std::string::npos);
    EXPECT_EQ(rig.server.service().lobby(lobby)->owner, 22u);
    ASSERT_TRUE(rig.pumpUntil([&] { return bo->store.getLobbyOwner(lobby) == 22u; }));
    EXPECT_EQ(bo->callbacksOf(StoreCallbackKind::LobbyChatUpdate).back().stateChange, rv::kMemberDisconnected);
    EXPECT_NE(rig.server.service().user(22), nullptr);
}

// A game held up for longer than ENet's own five seconds (one long frame on a busy machine)
// acknowledges nothing meanwhile: the service keeps it, and its lobby, while the service's own
// time-out has not passed (its clock stays at 0 here).
TEST_F(RendezvousDropNetTest, ClientHeldPastFiveSecondsStays) {
    ASSERT_EQ(enter(rig, *bo, lobby), kSuccess);
    // ENet starts from a round trip of half a second and gives up sooner the shorter its
    // measure: the link is used first, as a game's is in its first minute.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(rig.answer(*ann, ann->store.requestLobbyList()).has_value());
    rig.stopPumping(*ann);
    const auto heldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(8000);
    while (std::chrono::steady_clock::now() < heldUntil) {
        rig.pumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(rig.server.service().user(11), nullptr);
    rig.resumePumping(*ann);
    const auto listed = rig.answer(*ann, ann->store.requestLobbyList());
    ASSERT_TRUE(listed.has_value());
    EXPECT_FALSE(listed->ioFailure);
    EXPECT_TRUE(ann->store.onlineConnected());
    EXPECT_EQ(rig.server.service().lobby(lobby)->owner, 11u);
}

// A game waiting in its lobby says nothing, but its heartbeat keeps it known.
TEST_F(RendezvousDropNetTest, IdleClientSendsHeartbeats) {
    rig.server.service().setClock(5);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.server.service().lastSeen(11) == 5.0; }));
}

TEST_F(RendezvousDropNetTest, DisconnectDropsAtOnce) {
    ASSERT_EQ(enter(rig, *bo, lobby), kSuccess);
    rig.stopPumping(*ann);
    ann->store.shutdown();
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.server.service().user(11) == nullptr; }));
    EXPECT_EQ(rig.server.service().clock(), 0.0);
    ASSERT_TRUE(rig.pumpUntil([&] { return bo->store.getLobbyOwner(lobby) == 22u; }));
}

TEST_F(RendezvousDropNetTest, SecondConnectionOfAConnectedIdIsRefused) {
    const tq::tools::ConnectionId first = rig.server.service().user(11)->connection;
    tq::test::LogCapture capture;
    OnlineClient& impostor = rig.add(rig.settingsFor(11, "Mallory"));
    ASSERT_TRUE(rig.pumpUntil([&] { return capture.text().find("the id is connected already") != std::string::npos; }));
    // Ann's and Bo's connections stay, the impostor's went.
    EXPECT_EQ(rig.server.service().connectionCount(), 2u);
    EXPECT_FALSE(impostor.store.onlineConnected());
    EXPECT_EQ(rig.server.service().lobby(lobby)->owner, 11u);
    EXPECT_EQ(rig.server.service().user(11)->connection, first);
    EXPECT_EQ(rig.server.service().user(11)->name, "Ann");
    EXPECT_TRUE(ann->store.onlineConnected());
}

TEST_F(RendezvousPeerNetTest, PacketsWaitForAcceptanceAndArriveInOrder) {
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(ann->store.sendP2PPacket(22, text, static_cast<uint32_t>(std::strlen(text) + 1)));
    ASSERT_TRUE(rig.pumpUntil([&] { return !bo->callbacksOf(StoreCallbackKind::P2PSessionRequest).empty(); }));
    EXPECT_EQ(bo->callbacksOf(StoreCallbackKind::P2PSessionRequest)[0].userId, 11u);
    char buffer[256] = {};
    uint32_t size = 0;
    uint64_t sender = 0;
    EXPECT_FALSE(bo->store.readP2PPacket(buffer, sizeof buffer, size, sender));

    ASSERT_TRUE(bo->store.acceptP2PSessionWithUser(11));
    std::vector<std::string> read;
    ASSERT_TRUE(rig.pumpUntil([&] {
        while (bo->store.readP2PPacket(buffer, sizeof buffer, size, sender)) {
            EXPECT_EQ(sender, 11u);
            read.emplace_back(buffer, size - 1);
        }
        return read.size() == 3;
    }));
    EXPECT_EQ(read, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(bo->callbacksOf(StoreCallbackKind::P2PSessionRequest).size(), 1u);

    // The session state says where Ann is: loopback, her link port swapped.
    tq::StoreClient::P2PSessionState state;
    ASSERT_TRUE(bo->store.getP2PSessionState(11, state));
    EXPECT_EQ(state.remoteIP, 0x7F000001u);
    const uint16_t link = rig.server.service().user(11)->linkPort;
    EXPECT_EQ(state.remotePort, static_cast<uint16_t>((link >> 8) | (link << 8)));

    // A packet to no one connected fails back; an oversized one is not sent.
    ASSERT_TRUE(ann->store.sendP2PPacket(99, "x", 1));
    ASSERT_TRUE(rig.pumpUntil([&] { return !ann->callbacksOf(StoreCallbackKind::P2PSessionConnectFail).empty(); }));
    EXPECT_EQ(ann->callbacksOf(StoreCallbackKind::P2PSessionConnectFail)[0].userId, 99u);
    const std::string big(rv::kMaxPacketBytes + 1, 'b');
    EXPECT_FALSE(ann->store.sendP2PPacket(22, big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_TRUE(ann->store.sendP2PPacket(22, big.data(), static_cast<uint32_t>(rv::kMaxPacketBytes)));
}

// The link set-up swaps the bytes of the address and of the port it reads from the session
// state: that must give ENet's host of the address the service saw and the sender's link port.
TEST(RendezvousSessionNetTest, SessionStateReversesToTheLinkAddress) {
    RendezvousRig rig;
    ASSERT_TRUE(rig.started);
    OnlineClient& bo = rig.connect(22, "Bo");
    ENetAddress loopback{};
    ASSERT_EQ(enet_address_set_host(&loopback, "127.0.0.1"), 0);
    uint64_t id = 100;
    for (uint16_t port : {1, 256, 27961, 65535}) {
        tq::StoreSettings settings = rig.settingsFor(++id, "Sender");
        settings.linkPort = port;
        OnlineClient& sender = rig.add(settings);
        ASSERT_TRUE(rig.pumpUntil([&] { return sender.store.onlineConnected(); }));
        ASSERT_TRUE(sender.store.sendP2PPacket(22, "Hello!", 7));
        tq::StoreClient::P2PSessionState state;
        ASSERT_TRUE(rig.pumpUntil([&] { return bo.store.getP2PSessionState(id, state); })) << port;
        const uint32_t ip = state.remoteIP;
        const uint32_t reversedIp = (ip >> 24) | ((ip >> 8) & 0xFF00u) | ((ip << 8) & 0xFF0000u) | (ip << 24);
        const uint16_t reversedPort = static_cast<uint16_t>((state.remotePort >> 8) | (state.remotePort << 8));
        EXPECT_EQ(reversedIp, loopback.host) << port;
        EXPECT_EQ(reversedPort, port);
        EXPECT_FALSE(state.connectionActive);
    }
}

TEST(RendezvousFriendsNetTest, PresenceLobbiesAndNames) {
    RendezvousRig rig;
    ASSERT_TRUE(rig.started);
    OnlineClient& ann = rig.connect(11, "Ann", {22, 44});
    EXPECT_EQ(ann.store.getFriendCount(), 2);
    EXPECT_EQ(ann.store.getFriendByIndex(1), 44u);
    EXPECT_EQ(ann.store.getFriendByIndex(2), 0u);
    EXPECT_EQ(ann.store.getPersonaName(), "Ann");
    uint64_t lobby = 7;
    EXPECT_FALSE(ann.store.getFriendGamePlayed(22, lobby));

    OnlineClient& bo = rig.connect(22, "Bo");
    ASSERT_TRUE(rig.pumpUntil([&] { return ann.store.getFriendGamePlayed(22, lobby); }));
    EXPECT_EQ(lobby, 0u);
    EXPECT_EQ(ann.store.getFriendPersonaName(22), "Bo");
    const uint64_t made = makeLobby(rig, bo, 2);
    ASSERT_TRUE(bo.store.setLobbyData(made, "type", "friends"));
    ASSERT_TRUE(rig.pumpUntil([&] {
        return ann.store.getFriendGamePlayed(22, lobby) && lobby == made && ann.store.getLobbyData(made, "type") == "friends";
    }));
    EXPECT_EQ(ann.store.getNumLobbyMembers(made), 1);

    // A name not known comes by one persona state change.
    rig.connect(33, "Cy");
    EXPECT_TRUE(ann.store.requestUserInformation(33));
    const size_t before = ann.callbacksOf(StoreCallbackKind::PersonaStateChange).size();
    ASSERT_TRUE(rig.pumpUntil([&] { return ann.store.getFriendPersonaName(33) == "Cy"; }));
    for (int round = 0; round < 20; ++round)
        rig.pumpOnce();
    const auto changes = ann.callbacksOf(StoreCallbackKind::PersonaStateChange);
    ASSERT_EQ(changes.size(), before + 1);
    EXPECT_EQ(changes.back().userId, 33u);
    EXPECT_FALSE(ann.store.requestUserInformation(33));
}

// Answers and callbacks come only in the callback run; a removed registration gets nothing.
TEST_F(RendezvousCallbackNetTest, DeliveredOnlyInTheCallbackRun) {

    int heard = 0;
    const uint32_t chat = ann->store.registerCallback(StoreCallbackKind::LobbyChatUpdate,
                                                     [&](const tq::StoreCallbackData&) { ++heard; });
    ann->store.unregisterCallback(chat);
    int answered = 0;
    const tq::StoreCallHandle list = bo->store.requestLobbyList();
    const uint32_t dropped = bo->store.registerCallResult(list, [&](const StoreCallResultData&) { ++answered; });
    bo->store.unregisterCallResult(dropped);
    const tq::StoreCallHandle join = bo->track(bo->store.joinLobby(lobby));
    // Nothing is delivered outside the run, however long the network has had it.
    for (int round = 0; round < 50 && bo->results.empty(); ++round)
        rig.server.pump(1);
    EXPECT_TRUE(bo->results.empty());
    ASSERT_TRUE(rig.pumpUntil([&] { return bo->resultOf(join) && ann->callbacksOf(StoreCallbackKind::LobbyChatUpdate).size() == 1; }));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(answered, 0);
}

// A game held past the connect time-out (a long first load) while the service's answer waited
// takes that answer: one connection, online without a second attempt.
TEST(RendezvousConnectNetTest, AnAnswerWaitingPastTheConnectTimeOutIsTaken) {
    tq::test::RendezvousRig rig;
    ASSERT_TRUE(rig.started);
    tq::RendezvousClient client(rig.settingsFor(11, "Ann"));
    client.pump(0);
    // Loopback delivers at once: the request is in the service's socket, then its answer in ours.
    rig.server.pump(0);
    const double held = tq::RendezvousClient::kConnectSeconds + 1;
    ASSERT_TRUE(tq::test::pollUntil([&] {
        client.pump(held);
        rig.server.pump(0);
        return client.online();
    }));
    EXPECT_NE(rig.server.service().user(11), nullptr);
    EXPECT_EQ(rig.server.service().connectionCount(), 1u);
    client.disconnect();
}

// Without the service every call fails at once, its answer at the next callback run; a
// service started later is reached within a bound.
TEST(RendezvousOfflineNetTest, CallsFailAtOnceUntilTheServiceComes) {
    enet_initialize();
    const uint16_t port = tq::freeUdpPort();
    tq::StoreSettings settings;
    settings.userId = 11;
    settings.serviceAddress = "127.0.0.1:" + std::to_string(port);
    OnlineClient ann(settings);
    ann.store.runCallbacks();

    const auto start = std::chrono::steady_clock::now();
    const tq::StoreCallHandle list = ann.track(ann.store.requestLobbyList());
    const tq::StoreCallHandle made = ann.track(ann.store.createLobby(2));
    const tq::StoreCallHandle joined = ann.track(ann.store.joinLobby(5));
    EXPECT_FALSE(ann.store.sendP2PPacket(22, "x", 1));
    EXPECT_FALSE(ann.store.setLobbyData(5, "type", "public"));
    EXPECT_TRUE(ann.results.empty());
    ann.store.runCallbacks();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_EQ(ann.results.size(), 3u);
    EXPECT_TRUE(ann.resultOf(list)->ioFailure);
    EXPECT_TRUE(ann.resultOf(made)->ioFailure);
    EXPECT_NE(ann.resultOf(made)->result, tq::StoreClient::kResultOK);
    EXPECT_TRUE(ann.resultOf(joined)->ioFailure);
    EXPECT_NE(ann.resultOf(joined)->enterResponse, kSuccess);

    tq::tools::RendezvousServer server;
    ASSERT_TRUE(server.start({.listen = "127.0.0.1:" + std::to_string(port)}));
    ASSERT_TRUE(tq::test::pollUntil([&] {
        server.pump(0);
        ann.store.runCallbacks();
        return ann.store.onlineConnected();
    }));
    const tq::StoreCallHandle again = ann.track(ann.store.createLobby(2));
    ASSERT_TRUE(tq::test::pollUntil([&] {
        server.pump(0);
        ann.store.runCallbacks();
        return ann.resultOf(again).has_value();
    }));
    EXPECT_EQ(ann.resultOf(again)->result, tq::StoreClient::kResultOK);
    EXPECT_NE(server.service().lobby(ann.resultOf(again)->lobbyId), nullptr);
    ann.store.shutdown();
    enet_deinitialize();
}

} // namespace
