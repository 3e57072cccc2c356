// The store client's side of the rendezvous protocol, driven with messages made by the test.
#include "engine/platform/rendezvous_client.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace rv = tq::rendezvous;
using tq::RendezvousClient;
using tq::StoreCallbackData;
using tq::StoreCallbackKind;
using tq::StoreCallResultData;

// Two distinct ids, so a test can tell which user a result names: a packet from the peer reads
// back as "22:" and its text.
constexpr uint64_t kMe = 11;
constexpr uint64_t kPeer = 22;

// The name and link port come back in HelloSaysWhoTheUserIs, so changing them here means changing
// the expected "Ann" and 5000 there; the hostile messages test also expects "Ann".
tq::StoreSettings mySettings() {
    tq::StoreSettings settings;
    settings.userId = kMe;
    settings.personaName = "Ann";
    settings.linkPort = 5000;
    return settings;
}

class ClientTest : public ::testing::Test {
protected:
    // Takes the client through the handshake before each test. The hello that connectionUp queues
    // is thrown away, so later looks at the outgoing messages see only what the test caused. The
    // Welcome must follow connectionUp, since a welcome with no hello pending is refused.
    ClientTest() {
        client.connectionUp(0x7F000001);
        client.takeOutgoing();
        hear(rv::Welcome{kMe});
    }
    void hear(const rv::ServiceMessage& message) { client.received(rv::encode(message)); }
    // Empties the client's event queue and keeps the callbacks, so a second call reports only what
    // came since the first. Call results taken on the way are lost; a test that wants those calls
    // takeEvents itself.
    std::vector<StoreCallbackData> callbacks() {
        std::vector<StoreCallbackData> found;
        for (const tq::StoreEvent& event : client.takeEvents())
            if (const auto* data = std::get_if<StoreCallbackData>(&event))
                found.push_back(*data);
        return found;
    }
    void packetFrom(uint64_t user, std::string text, uint16_t linkPort = 6000) {
        hear(rv::Packet{.from = user, .address = 0x7F000001, .linkPort = linkPort, .bytes = rv::Bytes(text.begin(), text.end())});
    }
    // Takes one packet and gives it as sender and text, such as "22:one". A packet with no bytes
    // would give "22:", so "(none)" means that readPacket returned false.
    std::string read(uint32_t size = 256) {
        std::string buffer(size, '\0');
        uint32_t got = 0;
        uint64_t sender = 0;
        if (!client.readPacket(buffer.data(), size, got, sender))
            return "(none)";
        buffer.resize(got);
        return std::to_string(sender) + ":" + buffer;
    }

    RendezvousClient client{mySettings()};
};

TEST_F(ClientTest, HelloSaysWhoTheUserIs) {
    // The fixture's client has already spent its hello, so this test needs one that has not
    // connected.
    RendezvousClient fresh(mySettings());
    EXPECT_FALSE(fresh.online());
    fresh.connectionUp(0x0A000005);
    const auto outgoing = fresh.takeOutgoing();
    ASSERT_EQ(outgoing.size(), 1u);
    std::string refusal;
    const auto message = rv::decodeClientMessage(outgoing[0], refusal);
    ASSERT_TRUE(message && std::holds_alternative<rv::Hello>(*message));
    const auto& hello = std::get<rv::Hello>(*message);
    EXPECT_EQ(hello.userId, kMe);
    EXPECT_EQ(hello.name, "Ann");
    EXPECT_EQ(hello.linkPort, 5000);
    EXPECT_EQ(hello.serviceHost, 0x0A000005u);
    fresh.received(rv::encode(rv::ServiceMessage(rv::Welcome{kMe})));
    EXPECT_TRUE(fresh.online());
    // The link gone, every call waiting fails.
    const tq::StoreCallHandle list = fresh.requestLobbyList();
    // No reply to the list request has arrived, so the client itself must make the one result: it
    // carries the request's handle and ioFailure, which lets the caller stop waiting.
    fresh.connectionDown();
    EXPECT_FALSE(fresh.online());
    const auto events = fresh.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<StoreCallResultData>(events[0]).call, list);
    EXPECT_TRUE(std::get<StoreCallResultData>(events[0]).ioFailure);
}

// Many packets from a user not accepted raise one request and wait; accepted, they read in order.
TEST_F(ClientTest, PacketsWaitForAcceptance) {
    packetFrom(kPeer, "one");
    packetFrom(kPeer, "two");
    // Both packets are in before the queue is emptied, so a request for each would show as two
    // here.
    const auto asked = callbacks();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, StoreCallbackKind::P2PSessionRequest);
    EXPECT_EQ(asked[0].userId, kPeer);
    EXPECT_EQ(read(), "(none)");
    // A second stranger raises a request of its own, and since user 33 is not accepted, "other"
    // must not turn up in the reads below.
    packetFrom(33, "other");
    EXPECT_EQ(callbacks().size(), 1u);

    EXPECT_TRUE(client.acceptSession(kPeer));
    packetFrom(kPeer, "three");
    EXPECT_TRUE(callbacks().empty());
    EXPECT_EQ(read(), "22:one");
    EXPECT_EQ(read(), "22:two");
    EXPECT_EQ(read(), "22:three");
    EXPECT_EQ(read(), "(none)");

    // Closing forgets the session and what waits; the next packet asks again.
    packetFrom(kPeer, "four");
    EXPECT_TRUE(client.closeSession(kPeer));
    // The first close removed the session, so there is nothing left to close and the answer is
    // false.
    EXPECT_FALSE(client.closeSession(kPeer));
    EXPECT_EQ(read(), "(none)");
    // The earlier acceptance went with the session: this packet raises a request and stays
    // unreadable.
    packetFrom(kPeer, "five");
    EXPECT_EQ(callbacks().size(), 1u);
    EXPECT_EQ(read(), "(none)");
}

TEST_F(ClientTest, WaitingPacketsAreBounded) {
    tq::test::LogCapture capture;
    // 35 packets arrive: 0 to 31 fill the queue, and the last three find it full.
    for (size_t i = 0; i < RendezvousClient::kMaxWaitingPackets + 3; ++i)
        packetFrom(kPeer, std::to_string(i));
    // Captured text puts a newline before each line, so a match at 1 means the warning is the
    // first thing logged.
    EXPECT_EQ(capture.text().find("Store: a peer packet from user 22 past the 32 waiting: dropped"), 1u);
    // Until the session is accepted read gives "(none)", and the count would stop at 0.
    client.acceptSession(kPeer);
    int count = 0;
    while (read() != "(none)")
        ++count;
    EXPECT_EQ(count, 32);
}

// A read into a smaller buffer copies what fits and forgets the rest of the packet.
TEST_F(ClientTest, ShortReadCopiesWhatFits) {
    client.acceptSession(kPeer);
    const std::string longText(300, 'x');
    packetFrom(kPeer, longText + "");
    packetFrom(kPeer, "next");
    // The filler shows how far the copy went: position 256 must still hold '-' after a read
    // limited to 256 bytes.
    std::vector<char> buffer(300, '-');
    uint32_t size = 0;
    uint64_t sender = 0;
    ASSERT_TRUE(client.readPacket(buffer.data(), 256, size, sender));
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(std::string(buffer.data(), 257), std::string(256, 'x') + "-");
    // The 44 bytes that did not fit are not offered again; the next read starts at the next
    // packet.
    EXPECT_EQ(read(), "22:next");
}

// The reported port has its two bytes exchanged: 27961 is 0x6D39 and comes back as 0x396D, and 1
// becomes 0x0100. 65535 has equal bytes and stays the same. The IP is reported as it came.
TEST_F(ClientTest, SessionStateSwapsThePortBytes) {
    struct Case {
        uint16_t linkPort, reported;
    };
    for (const Case& c : {Case{1, 0x0100}, Case{256, 1}, Case{27961, 0x396D}, Case{65535, 65535}}) {
        // The session is not accepted here, so a peer's packet alone is enough for a state, and
        // each new packet must replace the port of the one before.
        packetFrom(kPeer, "Hello!", c.linkPort);
        RendezvousClient::SessionState state;
        ASSERT_TRUE(client.sessionState(kPeer, state));
        EXPECT_EQ(state.remoteIp, 0x7F000001u);
        EXPECT_EQ(state.remotePort, c.reported) << c.linkPort;
    }
    RendezvousClient::SessionState none;
    EXPECT_FALSE(client.sessionState(99, none));
}

rv::Bytes bytesOf(std::initializer_list<uint8_t> list) { return rv::Bytes(list); }

// A lobby list that says it holds more lobbies, or members, than its bytes carry.
rv::Bytes listCountingPastItsEnd() {
    rv::Bytes bytes = rv::encode(rv::ServiceMessage(rv::LobbyList{
        .request = 1, .lobbies = {rv::Lobby{.id = 5, .owner = 22, .maxMembers = 2, .members = {22}}}}));
    // Byte 9 is the lobby count, raised from 1 to 3 while the bytes still carry one lobby. The
    // position is fixed by the encoding, so a change to the fields before it must move this index.
    bytes[9] = 3;
    return bytes;
}
rv::Bytes lobbyMembersPastItsEnd() {
    rv::Bytes bytes = rv::encode(rv::ServiceMessage(
        rv::LobbyUpdate{rv::Lobby{.id = 5, .owner = 22, .maxMembers = 4, .members = {22}}}));
    // Byte 18 is the member count, after the type, the two ids and maxMembers. Four does not
    // exceed maxMembers, so the refusal has to come from the bytes running out and not from a full
    // lobby.
    bytes[18] = 4;
    return bytes;
}

// Each hostile message is refused with one log line and changes nothing the game can see.
TEST_F(ClientTest, HostileMessagesChangeNothing) {
    // This request stays unanswered through all the cases. Its handle leaves the 51-lobby list
    // wrong only in its size, and shows that a LobbyCreated quoting a list's handle is refused
    // too.
    const tq::StoreCallHandle list = client.requestLobbyList();
    // Lobby 7 is known but not joined, which gives the cases something to damage. Events are not
    // drained after this, so the first case also relies on the update raising none.
    hear(rv::LobbyUpdate{rv::Lobby{.id = 7, .owner = kPeer, .maxMembers = 2, .members = {kPeer}}});
    // Drops the list request just queued, because each case below expects no outgoing message.
    client.takeOutgoing();
    rv::LobbyList tooMany{.request = list};
    for (uint64_t id = 1; id <= 51; ++id)
        tooMany.lobbies.push_back(rv::Lobby{.id = id, .owner = kPeer, .maxMembers = 1, .members = {kPeer}});
    rv::Lobby seventeenKeys{.id = 8, .owner = kPeer, .maxMembers = 1, .members = {kPeer}};
    for (int key = 0; key < 17; ++key)
        seventeenKeys.data.emplace_back("k" + std::to_string(key), "v");

    struct Case {
        const char* name;
        rv::Bytes bytes;
        const char* logged;
    };
    // The cases run in turn on one client, so damage done by one also shows in those after it. The
    // size cases go one past their limits: 51 lobbies, 17 keys, 33 name bytes, 1201 packet bytes.
    const Case cases[] = {
        {"empty", {}, "is empty"},
        {"short", bytesOf({64, 1}), "ends before its last field"},
        {"long", [] { auto b = rv::encode(rv::ServiceMessage(rv::LobbyGone{7})); b.push_back(0); return b; }(),
         "after its last field"},
        {"unknown type", bytesOf({200}), "unknown type 200"},
        {"client's type", bytesOf({2}), "unknown type 2"},
        {"list for no request", rv::encode(rv::ServiceMessage(rv::LobbyList{.request = 99})), "answers no request"},
        {"made for no request", rv::encode(rv::ServiceMessage(rv::LobbyCreated{.request = list, .result = 1, .lobby = 3})),
         "answers no request"},
        {"entry for no request", rv::encode(rv::ServiceMessage(rv::LobbyEntered{.request = 98, .lobby = 7, .response = 1})),
         "answers no request"},
        {"list counting past its end", listCountingPastItsEnd(), "ends before its last field"},
        {"members counting past the end", lobbyMembersPastItsEnd(), "ends before its last field"},
        {"51 lobbies", rv::encode(rv::ServiceMessage(tooMany)), "more than 50"},
        {"17 keys", rv::encode(rv::ServiceMessage(rv::LobbyUpdate{seventeenKeys})), "17 lobby data keys"},
        {"owner not a member", rv::encode(rv::ServiceMessage(rv::LobbyUpdate{rv::Lobby{.id = 9, .owner = 33, .maxMembers = 2, .members = {kPeer}}})),
         "owner is no member"},
        {"name of 33 bytes", rv::encode(rv::ServiceMessage(rv::UserInfo{.user = kPeer, .name = std::string(33, 'n')})),
         "33 name bytes"},
        {"packet of 1201 bytes", rv::encode(rv::ServiceMessage(rv::Packet{.from = kPeer, .bytes = rv::Bytes(1201)})),
         "1201 packet bytes"},
        {"chat update of a lobby not joined", rv::encode(rv::ServiceMessage(rv::ChatUpdate{.lobby = 7, .changed = kPeer})),
         "not joined"},
        {"end of a lobby never told of", rv::encode(rv::ServiceMessage(rv::LobbyGone{12})), "never told of"},
        {"second welcome", rv::encode(rv::ServiceMessage(rv::Welcome{kMe})), "no hello asked for"},
        {"packet from the user itself", rv::encode(rv::ServiceMessage(rv::Packet{.from = kMe, .bytes = {1}})),
         "from the user itself"},
        {"news of the user itself", rv::encode(rv::ServiceMessage(rv::UserInfo{.user = kMe, .name = "Eve"})),
         "the user itself"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the line count below to this message alone.
        tq::test::LogCapture capture;
        client.received(c.bytes);
        const std::string log = capture.text();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << log;
        EXPECT_TRUE(client.takeEvents().empty()) << c.name;
        EXPECT_TRUE(client.takeOutgoing().empty()) << c.name;
        EXPECT_EQ(client.currentLobby(), 0u) << c.name;
        EXPECT_EQ(client.lobbyByIndex(0), 0u) << c.name;
        // The case "long" is a LobbyGone for lobby 7 with one byte too many; acting on it before
        // finding the extra byte would lose this owner.
        EXPECT_EQ(client.lobbyOwner(7), kPeer) << c.name;
        EXPECT_EQ(client.personaName(kMe), "Ann") << c.name;
        EXPECT_EQ(client.personaName(kPeer), "") << c.name;
        EXPECT_EQ(read(), "(none)") << c.name;
        EXPECT_TRUE(client.online()) << c.name;
    }
    // The list asked for still answers.
    hear(rv::LobbyList{.request = list});
    // The 51-lobby list quoted this same handle, so its refusal must not have used up the request.
    EXPECT_EQ(client.takeEvents().size(), 1u);
}

} // namespace
