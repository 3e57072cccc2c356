/*
 * Tests the network system over ENet's loopback, from pairing and draft to the running match, its
 * end and the disconnect. A NetMachine is driven through its message bus, its network system
 * turning posted messages into packets and arriving packets into messages; a bare ENet peer sends
 * hand-made bytes to one real side, to show what that side accepts and what it drops. Packets move
 * only while both ends are serviced, so a test sends, services until the awaited message is heard,
 * and then checks.
 */
#include "tests/game/online/net_rig.h"

#include "game/match/game_module.h"
#include "game/match/net_protocol.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace tq::test {
namespace {

// Views a payload as 32-bit words in the machine's own byte order. The count is rounded down, so
// up to three trailing bytes are dropped: 12 bytes give three words, and so do 14.
std::vector<uint32_t> words(const std::vector<uint8_t>& payload) {
    std::vector<uint32_t> out(payload.size() / 4);
    std::memcpy(out.data(), payload.data(), out.size() * 4);
    return out;
}

// Sends a message without the packet type byte, which belongs to the network packet and not to the
// message. An empty payload skips the copy, as an empty vector's data() may be null, and leaves
// size 0.
void postMessage(NetMachine& machine, const char* name, std::vector<uint8_t> payload = {}) {
    Message message(name);
    if (!payload.empty())
        std::memcpy(message.payload, payload.data(), payload.size());
    message.size = static_cast<uint32_t>(payload.size());
    machine.bus.send(message);
}

void putWord(std::vector<uint8_t>& out, uint32_t word) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
    out.insert(out.end(), bytes, bytes + 4);
}

// A draft packet as the draft screen's message makes it: type, tower HP 5, the skills, the rates.
std::vector<uint8_t> draftBytes(const std::vector<int>& keys, uint8_t skin = 0, float rate = 10) {
    // Byte 0 is the packet type and byte 1 the tower HP, which callers rely on to strip the one or
    // overwrite the other. One skill gives 3 + 3 + 16 = 22 bytes.
    std::vector<uint8_t> bytes{5, 5, static_cast<uint8_t>(keys.size())};
    for (int key : keys)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8), skin});
    for (int i = 0; i < 4; ++i) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&rate);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    return bytes;
}

class OnlineNetTest : public NetRig {
protected:
    // Skills a player may draft (categories Elemental to Buff).
    std::vector<int> draftable(size_t count) const {
        // Takes keys in the order results() gives them and returns fewer than count if the recipes
        // run out, so callers that need an exact number depend on the data having enough.
        std::vector<int> keys;
        for (int32_t key : recipes->results())
            if (recipes->record(key).categoryIndex >= 0 && recipes->record(key).categoryIndex <= 3 && keys.size() < count)
                keys.push_back(key);
        return keys;
    }
    // Host and guest connected and paired (the host's client slot 0, the guest slot 1).
    void pair() { pairMachines(host, guest); }
    template <class Done>
    bool both(Done done) {
        return serviceUntil({&host, &guest}, {}, done);
    }

    NetMachine host;
    NetMachine guest;
};

TEST_F(OnlineNetTest, PairsTheHostsOwnClientAndTheGuestBySlot) {
    pair();
    EXPECT_EQ(words(host.last("ServerPlayerAck")->payload), std::vector<uint32_t>{0});
    EXPECT_EQ(words(guest.last("ServerPlayerAck")->payload), std::vector<uint32_t>{1});
    EXPECT_EQ(words(host.last("SeverPlayersPaired")->payload), std::vector<uint32_t>{0});
    EXPECT_EQ(words(guest.last("SeverPlayersPaired")->payload), std::vector<uint32_t>{1});
    EXPECT_TRUE(host.net.isHost());
    EXPECT_FALSE(guest.net.isHost());
    EXPECT_TRUE(host.net.isConnected());
    EXPECT_TRUE(guest.net.isConnected());
}

TEST_F(OnlineNetTest, RunsTheDraftToTheMatchDefinitionAndAlternatesTheChooser) {
    pair();
    // Both ready, then the same player again: two drafts begin, choosers 0 then 1.
    postMessage(host, "ClientDraftBegin");
    postMessage(guest, "ClientDraftBegin");
    ASSERT_TRUE(both([&] { return host.count("ServerDraftBegin") == 1 && guest.count("ServerDraftBegin") == 1; }));
    postMessage(guest, "ClientDraftBegin");
    ASSERT_TRUE(both([&] { return guest.count("ServerDraftBegin") == 2; }));
    EXPECT_EQ(words(guest.heard[guest.heard.size() - 1].payload), (std::vector<uint32_t>{1, 0, 0}));
    EXPECT_EQ(words(host.last("ServerDraftBegin")->payload)[0], 0u);

    // The mode reaches only the other player, both bytes as sent.
    postMessage(guest, "ClientDraftGameMode", {2, 1});
    ASSERT_TRUE(both([&] { return host.count("ServerDraftGameMode") == 1; }));
    EXPECT_EQ(words(host.last("ServerDraftGameMode")->payload), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(guest.count("ServerDraftGameMode"), 0u);

    postMessage(guest, "ClientDraftGE", {0});
    ASSERT_TRUE(both([&] { return host.count("ServerDraftBeginSkills") == 1 && guest.count("ServerDraftBeginSkills") == 1; }));
    EXPECT_EQ(words(guest.last("ServerDraftBeginSkills")->payload)[0], 2u);
    EXPECT_TRUE(host.net.matchState().profile.online);

    // The first draft: a countdown for the other only; the second: the copy to both.
    std::vector<uint8_t> first = draftBytes(draftable(3));
    first.erase(first.begin());
    postMessage(host, "ClientPlayerDraft", first);
    ASSERT_TRUE(both([&] { return guest.count("ServerDraftCountdown") == 1; }));
    EXPECT_EQ(host.count("ServerDraftCountdown"), 0u);
    std::vector<uint8_t> second = draftBytes(draftable(2));
    second.erase(second.begin());
    postMessage(guest, "ClientPlayerDraft", second);
    ASSERT_TRUE(both([&] { return host.count("ServerGameDraft") == 1 && guest.count("ServerGameDraft") == 1; }));
    EXPECT_EQ(host.last("ServerGameDraft")->payload, guest.last("ServerGameDraft")->payload);
    GameProfile copy;
    ASSERT_TRUE(copy.loadClientCopy(resources, guest.last("ServerGameDraft")->payload));
    // Three skills came from the host and two from the guest, so the counts tell which slot each
    // draft was filed under; the mode 2 posted earlier resolves to capture.xml.
    EXPECT_EQ(copy.players[0].skills.size(), 3u);
    EXPECT_EQ(copy.players[1].skills.size(), 2u);
    EXPECT_EQ(copy.gameModeFile, "data/gamemodes/capture.xml");

    postMessage(host, "ClientGameReady");
    postMessage(guest, "ClientGameReady");
    ASSERT_TRUE(both([&] { return host.net.gameRunning() && guest.net.gameRunning(); }));
}

TEST_F(OnlineNetTest, GameEndCountsOnlyAWinnerSideAndRepairs) {
    pair();
    struct Case {
        uint8_t winner;
        std::array<int32_t, 2> victories;
    };
    // Victories add up over the cases. Winner 0 and winner 3 name no side and leave 0 and 0;
    // winner 2 counts for slot 1, giving 0 and 1; winner 1 then counts for slot 0, giving 1 and 1.
    const Case cases[] = {{0, {0, 0}}, {3, {0, 0}}, {2, {0, 1}}, {1, {1, 1}}};
    // Starts at 1 for the pairing pair() already made. Each game end pairs the players again, even
    // without a winner, so the awaited count grows by one per case.
    size_t pairings = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winner);
        postMessage(host, "HostGameEnd", {c.winner});
        ++pairings;
        ASSERT_TRUE(both([&] { return host.count("SeverPlayersPaired") == pairings && guest.count("SeverPlayersPaired") == pairings; }));
        EXPECT_EQ(host.net.matchState().peers[0].victories, c.victories[0]);
        EXPECT_EQ(host.net.matchState().peers[1].victories, c.victories[1]);
    }
}

TEST_F(OnlineNetTest, DisconnectAllClearsTheRunningGameOnBothMachines) {
    pair();
    // Paired, but no match runs yet: the match's link is not up.
    EXPECT_FALSE(host.net.linkConnected());
    postMessage(host, "ClientGameReady");
    postMessage(guest, "ClientGameReady");
    ASSERT_TRUE(both([&] { return host.net.gameRunning() && guest.net.gameRunning(); }));
    EXPECT_TRUE(host.net.linkConnected());
    EXPECT_TRUE(guest.net.linkConnected());
    host.net.setOnlineReady(true);
    guest.net.setOnlineReady(true);
    // The host alone hangs up; the guest has to learn of it through ENet and end in the same
    // state.
    host.net.disconnectAll();
    ASSERT_TRUE(both([&] { return host.count("PeerDisconected") > 0 && guest.count("PeerDisconected") > 0; }));
    for (NetMachine* machine : {&host, &guest}) {
        EXPECT_FALSE(machine->net.gameRunning());
        EXPECT_FALSE(machine->net.onlineReady());
        EXPECT_FALSE(machine->net.linkConnected());
        EXPECT_TRUE(machine->last("PeerDisconected")->payload.empty());
    }
    EXPECT_FALSE(host.net.runsServer());
}

// The guest is a bare ENet peer in slot 1, sending what it likes. The host chose combat: a side
// starts with tower HP 5 and 10 of each resource, and the passives add 2 and 1 of each.
class HostileGuestNetTest : public NetRig {
protected:
    void SetUp() override {
        host.bonus = {.towerHp = 2, .resources = {1, 1, 1, 1}};
        startHost(host);
        guest.connect(host.net.serverPort());
        // The guest has no network system to ask, so its two packets, the acknowledgement and the
        // pairing, show that it is in its slot.
        ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] { return host.count("SeverPlayersPaired") == 1 && guest.received.size() >= 2; }));
        // The draft begins with the host choosing.
        postMessage(host, "ClientDraftBegin");
        // The raw packet of type 2 is the guest's counterpart to the host's ClientDraftBegin
        // message.
        guest.send({2});
        ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] { return host.count("ServerDraftBegin") == 1; }));
        ASSERT_EQ(host.net.matchState().draftChooser, 0);
        postMessage(host, "ClientDraftGameMode", {0, 0});
        postMessage(host, "ClientDraftGE", {0});
        ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] { return host.count("ServerDraftBeginSkills") == 1; }));
        guest.received.clear();
        host.heard.clear();
    }
    // A draft of one skill with the tower HP and the rate.
    std::vector<uint8_t> draftOf(int key, uint8_t towerHp, float rate) const {
        std::vector<uint8_t> bytes = draftBytes({key}, 0, rate);
        bytes[1] = towerHp;
        return bytes;
    }

    NetMachine host;
    BareHost guest;
};

TEST_F(HostileGuestNetTest, RefusesWhatTheGuestMayNotSend) {
    std::vector<int> keys;
    for (int32_t key : recipes->results())
        if (recipes->record(key).categoryIndex >= 0 && recipes->record(key).categoryIndex <= 3 && keys.size() < 13)
            keys.push_back(key);
    // Category 4 holds the passives, outside the draftable range of 0 to 3. Key 0 stands for none
    // found and fails the assertion below.
    int32_t passive = 0;
    for (int32_t key : recipes->results())
        if (recipes->record(key).categoryIndex == 4)
            passive = key;
    ASSERT_EQ(keys.size(), 13u);
    ASSERT_NE(passive, 0);
    std::vector<uint8_t> twelve = draftBytes(std::vector<int>(keys.begin(), keys.begin() + 12));
    twelve.pop_back();

    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        // A refused draft costs the guest its connection; the other refused packets are dropped
        // and the link stays up.
        bool disconnects;
    };
    std::vector<uint8_t> towerHit{10};
    for (uint32_t word : {1u, 1u, 1u})
        putWord(towerHit, word);
    // The last two cases each break one cap and not the other. The caps are 5 + 2 = 7 tower HP and
    // 10 + 1 = 11 of a resource: 8 with 11 fails on the tower, 7 with 11.5 on the resources. The
    // NaN rate has its own case because NaN compares false with any number, so a range test of the
    // form rate < 0 or rate > cap would not catch it.
    const std::vector<Case> cases{
        {"the waiting player's game mode", {3, 1, 0}, false},
        {"the waiting player's global effect", {4, 0}, false},
        {"a mode packet cut short", {3, 1}, false},
        {"a mode beyond capture", {3, 3, 0}, false},
        {"a keep flag of 2", {3, 0, 2}, false},
        {"a global effect without a definition", {4, 250}, false},
        {"the host's tower hit from the guest", towerHit, false},
        {"the host's game end from the guest", {17, 2}, false},
        {"a cast cut short", {7, 1, 2, 3}, false},
        {"a ready packet with a tail", {6, 0}, false},
        {"a server packet type", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"an unknown type", {99}, false},
        {"a snapshot whose counts do not fit", {8, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}, false},
        {"a draft of thirteen skills", draftBytes(keys), true},
        {"a draft whose length misses its count", twelve, true},
        {"a draft with a skin of 2", draftBytes({keys[0]}, 2), true},
        {"a draft with a passive", draftBytes({passive}), true},
        {"a draft listing a skill twice", draftBytes({keys[0], keys[0]}), true},
        {"a draft with a negative rate", draftBytes({keys[0]}, 0, -1), true},
        {"a draft with a rate that is no number", draftBytes({keys[0]}, 0, std::nanf("")), true},
        {"a draft with tower HP above the set-up and every passive", draftOf(keys[0], 8, 11), true},
        {"a draft with resources above the set-up and every passive", draftOf(keys[0], 7, 11.5f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier draft case may have cut the link. Clearing host.heard before reconnecting
        // makes the count of 1 mean the new pairing.
        if (!guest.connected()) {
            host.heard.clear();
            guest.connect(host.net.serverPort());
            ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] {
                return guest.received.size() >= 2 && host.count("SeverPlayersPaired") == 1;
            }));
        }
        guest.received.clear();
        host.heard.clear();
        const int32_t mode = host.net.matchState().mode;
        const std::array<NetPeerRecord, 2> peers = host.net.matchState().peers;
        // Opened only after any reconnecting, so the captured text belongs to this packet; a
        // refusal logs exactly one line.
        LogCapture log;
        guest.send(c.packet);
        // A drop has no event to wait for, so a packet that should not disconnect is given
        // settle's 51 rounds to have an effect before the checks.
        if (c.disconnects)
            ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] { return guest.disconnected; }));
        else
            settle({&host}, {&guest});
        guest.disconnected = false;
        const std::string text = log.take();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        for (const Heard& heard : host.heard)
            EXPECT_EQ(heard.name, "PeerDisconected");
        EXPECT_TRUE(guest.received.empty());
        EXPECT_EQ(host.net.matchState().mode, mode);
        EXPECT_EQ(host.net.matchState().peers[0].victories, peers[0].victories);
        EXPECT_EQ(host.net.matchState().peers[1].victories, peers[1].victories);
        EXPECT_EQ(host.net.matchState().peers[1].draftReceived, 0);
    }
    // At the caps, the draft is taken.
    if (!guest.connected()) {
        guest.connect(host.net.serverPort());
        ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] { return guest.connected(); }));
    }
    // Exactly 7 and 11: the caps are inclusive. As the first draft received, it brings a countdown
    // to the host, the player still without one.
    guest.send(draftOf(keys[0], 7, 11));
    ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] { return host.count("ServerDraftCountdown") == 1; }));
    EXPECT_EQ(host.net.matchState().profile.players[1].towerHp, 7);
}

// The host's match (here an empty one, the test standing in for its players) decides the cast;
// only a cast it ran goes back to the guest.
TEST_F(HostileGuestNetTest, AGuestsCastTakesItsSlotsSideAndComesBackEchoedWithTargetsExchanged) {
    GameModule deciding{MatchEnvironment{.clock = host.clock, .bus = host.bus}};
    // The network system asks for the match through a callback that reads host.match, so this
    // assignment takes effect on the running host.
    host.match = &deciding;
    constexpr uint32_t kUnitBit = 0x8000'0000u;
    std::vector<uint8_t> cast{7};
    // Claims side 1 (no side bit); the guest is slot 1, side 2.
    for (uint32_t word : {101u, kUnitBit | 4u, kUnitBit | 9u})
        putWord(cast, word);
    guest.send(cast);
    ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] { return host.count("Player_SkillExecute") == 1; }));
    // The server goes by the slot and not by the packet: the key word had no side-two bit, yet the
    // message says side 2, with the targets in the order sent.
    EXPECT_EQ(words(host.last("Player_SkillExecute")->payload), (std::vector<uint32_t>{2, 101, kUnitBit | 4u, kUnitBit | 9u}));
    settle({&host}, {&guest});
    EXPECT_TRUE(guest.received.empty()) << "echoed before the match ran it";
    // Stands in for the match having run the cast: an entry queued here is what the server turns
    // into an echo.
    deciding.context.castsToEcho.push_back({.side = 2, .key = 101, .a = kUnitBit | 4u, .b = kUnitBit | 9u});
    ASSERT_TRUE(serviceUntil({&host}, {&guest}, [&] { return !guest.received.empty(); }));
    // The echo has type 26, carries the side-two bit in its key word and swaps the targets: 4 then
    // 9 came in, 9 then 4 goes out.
    std::vector<uint8_t> echo{26};
    for (uint32_t word : {NetCast::kSideTwoBit | 101u, kUnitBit | 9u, kUnitBit | 4u})
        putWord(echo, word);
    EXPECT_EQ(guest.received.back(), echo);
    // deciding is destroyed at the end of this test while host lives on in the fixture, so the
    // pointer must not outlive it.
    host.match = nullptr;
}

// The guest is a network system, its server a bare ENet host.
class GuestClientNetTest : public NetRig {
protected:
    void SetUp() override {
        server.listen();
        guest.net.startClient("127.0.0.1", server.port(), 0);
        ASSERT_TRUE(serviceUntil({&guest}, {&server}, [&] { return server.connected() && guest.net.isConnected(); }));
    }

    BareHost server;
    NetMachine guest;
};

TEST_F(GuestClientNetTest, TakesOnlyServerPacketsOfTheirLengthAndRange) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        const char* heard;
    };
    std::vector<uint8_t> combat{29};
    for (uint32_t word : {1u, 2u, 3u, 4u})
        putWord(combat, word);
    std::vector<uint8_t> combatLong = combat;
    combatLong.push_back(0);
    std::vector<uint8_t> copyTooLarge(NetSystem::kMaximumPacketBytes + 1, 0);
    copyTooLarge[0] = 24;
    const std::vector<Case> cases{
        {"an acknowledgement", {18, 1}, "ServerPlayerAck"},
        {"an acknowledgement of slot 2", {18, 2}, nullptr},
        {"a pairing cut short", {19}, nullptr},
        {"a draft begun by chooser 2", {20, 2, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"a game mode", {21, 1, 0}, "ServerDraftGameMode"},
        {"a game mode beyond capture", {21, 3, 0}, nullptr},
        {"skills with an unknown global effect", {22, 0, 250, 5}, nullptr},
        {"a combat event", combat, "ServerCombatEvent"},
        {"a combat event with a tail", combatLong, nullptr},
        {"a graveyard spawn cut short", {33, 1}, nullptr},
        // ENet itself refuses a packet above the host's maximum, before any handling.
        {"a match definition beyond its limit", copyTooLarge, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guest.heard.clear();
        LogCapture log;
        server.send(c.packet);
        if (c.heard)
            ASSERT_TRUE(serviceUntil({&guest}, {&server}, [&] { return guest.count(c.heard) == 1; }));
        else
            settle({&guest}, {&server});
        const std::string text = log.take();
        EXPECT_EQ(guest.heard.size(), c.heard ? 1u : 0u);
        // A dropped packet logs one line and an accepted one none. The oversized packet is left
        // out of this count since it never reaches the handling that logs.
        if (c.packet.size() <= NetSystem::kMaximumPacketBytes)
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.heard ? 0 : 1) << text;
    }
}

TEST_F(GuestClientNetTest, NeverEchoesACastAndIgnoresTypeTwentySeven) {
    std::vector<uint8_t> cast{26};
    for (uint32_t word : {NetCast::kSideTwoBit | 101u, 0x8000'0009u, 0x8000'0004u})
        putWord(cast, word);
    // Sent first on the same reliable channel, where ENet keeps the order, so type 27 has been
    // dealt with by the time the cast is heard.
    server.send({27});
    server.send(cast);
    ASSERT_TRUE(serviceUntil({&guest}, {&server}, [&] { return guest.count("Player_SkillExecute") == 1; }));
    settle({&guest}, {&server});
    // Unlike the server, a client reads the side from the key word's bit, and it leaves the
    // targets in the order received.
    EXPECT_EQ(words(guest.last("Player_SkillExecute")->payload), (std::vector<uint32_t>{2, 101, 0x8000'0009u, 0x8000'0004u}));
    EXPECT_EQ(guest.heard.size(), 1u);
    EXPECT_TRUE(server.received.empty());
}

TEST_F(GuestClientNetTest, ARelayedSnapshotKeepsNoReservedBytesOfThePeer) {
    NetSnapshot sent;
    NetElementalState record;
    record.id = 4;
    record.typeKey = 101;
    // Nonzero filler in the reserved fields, so that clearing them can be told from never having
    // set them.
    record.reserved = {1, 2, 3};
    record.reservedTail = 7;
    sent.side1 = {record};
    sent.pack();
    NetSnapshot received;
    ASSERT_TRUE(received.unpack(sent.bytes));
    ASSERT_EQ(received.side1.size(), 1u);
    EXPECT_EQ(received.side1[0].reserved, (std::array<uint8_t, 3>{}));
    EXPECT_EQ(received.side1[0].reservedTail, 0u);
    // Packing again gives the bytes a relay would pass on. The first record starts at offset 17
    // and its three reserved bytes lie at 13 to 15 within it, hence 30 to 32.
    received.pack();
    EXPECT_EQ(std::vector<uint8_t>(received.bytes.begin() + 17 + 13, received.bytes.begin() + 17 + 16), (std::vector<uint8_t>{0, 0, 0}));
}

} // namespace
} // namespace tq::test
