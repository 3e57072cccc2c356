// The rendezvous service's rules, driven without sockets: connections, messages and the clock.
#include "tools/rendezvous_service.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace rv = tq::rendezvous;
using tq::tools::ConnectionId;
using tq::tools::RendezvousService;

constexpr uint32_t kLoopback = 0x7F000001;

// Records what the service sends, as "connection:MessageType" in order, and what it closes.
class RecordingOutbox : public tq::tools::ServiceOutbox {
public:
    // Decoding here makes every test also check that what the service sends can be read back.
    // ASSERT_TRUE returns from this function on a failure, so an unreadable message fails the test
    // and is not recorded.
    void send(ConnectionId connection, rv::Bytes bytes) override {
        std::string refusal;
        const auto message = rv::decodeServiceMessage(bytes, refusal);
        ASSERT_TRUE(message) << refusal;
        sent.push_back({connection, *message});
    }
    // Only records. Nothing here reports the connection back as disconnected, so a user dropped by
    // the service has to be gone by the service's own doing.
    void close(ConnectionId connection) override { closed.push_back(connection); }

    // The names are picked by the variant's index, so their order has to follow the alternatives
    // of rv::ServiceMessage; a change there needs the same change here. A LobbyUpdate sent to
    // connection 2 gives "2:LobbyUpdate".
    std::vector<std::string> names() const {
        static const char* const kNames[] = {"Welcome",  "Refused",   "LobbyList",  "LobbyCreated",
                                             "LobbyEntered", "LobbyUpdate", "LobbyGone", "ChatUpdate",
                                             "UserInfo", "Packet", "PacketFailed"};
        std::vector<std::string> result;
        for (const auto& [connection, message] : sent)
            result.push_back(std::to_string(connection) + ":" + kNames[message.index()]);
        return result;
    }
    // Returns copies in the order sent, so back() is the latest. A result taken earlier does not
    // grow; tests call this again after each step.
    template <class T>
    std::vector<T> of(ConnectionId connection) const {
        std::vector<T> found;
        for (const auto& [to, message] : sent)
            if (to == connection && std::holds_alternative<T>(message))
                found.push_back(std::get<T>(message));
        return found;
    }

    std::vector<std::pair<ConnectionId, rv::ServiceMessage>> sent;
    std::vector<ConnectionId> closed;
};

class ServiceTest : public ::testing::Test {
protected:
    // Goes through the encoded bytes, so each message also passes the service's decoding.
    void say(ConnectionId connection, const rv::ClientMessage& message) { service.received(connection, rv::encode(message)); }

    // Connection n is user n*11 ("U<n>"), seen at the address, reaching the service at its host.
    void join(ConnectionId connection, uint32_t address = kLoopback, uint32_t serviceHost = kLoopback,
              std::vector<uint64_t> friends = {}) {
        // The connection has to exist before its hello. The address given here is what the service
        // sees for itself, while serviceHost in the hello is what the client says it used; the
        // packet sender test sets the two apart.
        service.connected(connection, address);
        say(connection, rv::Hello{.userId = connection * 11u, .name = "U" + std::to_string(connection),
                                  .linkPort = static_cast<uint16_t>(4000 + connection), .serviceHost = serviceHost,
                                  .friends = std::move(friends)});
    }
    // The latest lobby the connection created, or 0 when it has created none.
    uint64_t lastLobby(ConnectionId connection) const {
        const auto made = outbox.of<rv::LobbyCreated>(connection);
        return made.empty() ? 0 : made.back().lobby;
    }

    // Declared before the service, which is constructed with it and keeps sending to it; members
    // are destroyed in reverse, so the outbox also outlives the service.
    RecordingOutbox outbox;
    RendezvousService service{outbox, {.timeoutSeconds = 10}};
};

// The owner leaving hands the lobby to the member who joined next; the last one out ends it.
TEST_F(ServiceTest, OwnershipFollowsJoinOrder) {
    for (ConnectionId c = 1; c <= 3; ++c)
        join(c);
    say(1, rv::CreateLobby{.request = 1, .maxMembers = 3});
    const uint64_t lobby = lastLobby(1);
    // Connection 3 joins before 2 so that join order differs from the order of ids. With 11 gone,
    // ownership by lowest id would give 22, by join order it gives 33.
    say(3, rv::JoinLobby{.request = 1, .lobby = lobby});
    say(2, rv::JoinLobby{.request = 1, .lobby = lobby});
    EXPECT_EQ(service.lobby(lobby)->members, (std::vector<uint64_t>{11, 33, 22}));
    say(1, rv::LeaveLobby{lobby});
    EXPECT_EQ(service.lobby(lobby)->owner, 33u);
    // Creating another lobby leaves this one.
    say(3, rv::CreateLobby{.request = 2, .maxMembers = 2});
    EXPECT_EQ(service.lobby(lobby)->owner, 22u);
    EXPECT_EQ(service.user(33)->lobby, lastLobby(3));
    // A lost connection counts as leaving. User 22 was the last member, so the lobby goes together
    // with the user.
    service.disconnected(2);
    EXPECT_EQ(service.lobby(lobby), nullptr);
    EXPECT_EQ(service.user(22), nullptr);
}

// Lists hold lobbies with a free place, the oldest first, at most 50.
TEST_F(ServiceTest, ListsAreBounded) {
    join(1);
    join(2);
    // A lobby of one place is full with its creator in it, so it must not be listed although it is
    // the oldest.
    say(2, rv::CreateLobby{.request = 1, .maxMembers = 1});
    const uint64_t full = lastLobby(2);
    // Connections 10 to 64 make 55 open lobbies, five more than a list may hold.
    for (ConnectionId c = 10; c < 65; ++c) {
        join(c);
        say(c, rv::CreateLobby{.request = 1, .maxMembers = 2});
    }
    say(1, rv::ListLobbies{7});
    const auto lists = outbox.of<rv::LobbyList>(1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].request, 7u);
    ASSERT_EQ(lists[0].lobbies.size(), rv::kMaxListedLobbies);
    // Ids count up by one in order of creation: the full lobby has the id before the first open
    // one, so the list runs from full + 1 to full + 50 and the five newest are left out.
    EXPECT_EQ(lists[0].lobbies[0].id, full + 1);
    EXPECT_EQ(lists[0].lobbies.back().id, full + rv::kMaxListedLobbies);
}

// A sender on the service's machine is reported to a peer from elsewhere at the address that
// peer used to reach the service; every other sender at the address the service sees.
TEST_F(ServiceTest, PacketSendersAreSeenWhereTheReceiverCanReachThem) {
    constexpr uint32_t kLan = 0xC0A80114;      // 192.168.1.20
    constexpr uint32_t kService = 0xC0A80105;  // 192.168.1.5
    constexpr uint32_t kOtherLan = 0xC0A80133; // 192.168.1.51
    // Connections 1 and 4 are on the service's machine, 2 and 3 on other machines that reach it at
    // 192.168.1.5.
    join(1, kLoopback, kLoopback);
    join(2, kLan, kService);
    join(3, kOtherLan, kService);
    join(4, kLoopback, kLoopback);
    struct Case {
        ConnectionId from, to;
        uint32_t seenAt;
    };
    for (const Case& c : {Case{1, 2, kService}, Case{2, 1, kLan}, Case{2, 3, kLan}, Case{1, 4, kLoopback}}) {
        say(c.from, rv::SendPacket{.to = c.to * 11u, .bytes = {1, 2, 3}});
        const auto packets = outbox.of<rv::Packet>(c.to);
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(packets.back().from, c.from * 11u);
        EXPECT_EQ(packets.back().address, c.seenAt) << c.from << " to " << c.to;
        // The port comes from the sender's hello, not from its connection: 4001 for connection 1.
        EXPECT_EQ(packets.back().linkPort, 4000 + c.from);
        EXPECT_EQ(packets.back().bytes, (rv::Bytes{1, 2, 3}));
    }
}

// Friends hear of each other's presence and lobby, and see the lobby itself.
TEST_F(ServiceTest, FriendsHearPresenceAndLobbies) {
    // User 22 is not online yet when 11 names it as a friend. The single UserInfo expected below
    // is therefore the one sent when 22 says hello, and an absent friend brings none.
    join(1, kLoopback, kLoopback, {22});
    join(2);
    auto infos = outbox.of<rv::UserInfo>(1);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].user, 22u);
    EXPECT_TRUE(infos[0].online);
    say(2, rv::CreateLobby{.request = 1, .maxMembers = 2});
    infos = outbox.of<rv::UserInfo>(1);
    EXPECT_EQ(infos.back().lobby, lastLobby(2));
    // User 11 never joined this lobby; it gets the update, and later the LobbyGone, only as a
    // friend of a member.
    EXPECT_EQ(outbox.of<rv::LobbyUpdate>(1).back().lobby.id, lastLobby(2));
    // Not the other way: user 22 does not list 11.
    EXPECT_TRUE(outbox.of<rv::UserInfo>(2).empty());
    service.disconnected(2);
    infos = outbox.of<rv::UserInfo>(1);
    EXPECT_FALSE(infos.back().online);
    EXPECT_EQ(outbox.of<rv::LobbyGone>(1).size(), 1u);
}

TEST_F(ServiceTest, ClockDropsTheSilent) {
    join(1);
    join(2);
    // Connected but never says hello, so it is no user yet; the time-out has to cover it too.
    service.connected(3, kLoopback);
    service.setClock(8);
    say(2, rv::Heartbeat{});
    tq::test::LogCapture capture;
    // At 10 the silence of connections 1 and 3 is exactly the time-out of 10 seconds, which is not
    // yet past it.
    service.setClock(10);
    EXPECT_TRUE(outbox.closed.empty());
    // Connections 1 and 3 have now been silent for 17.5 seconds and are closed. Connection 2 was
    // heard at 8, so its 9.5 seconds keep it.
    service.setClock(17.5);
    EXPECT_EQ(outbox.closed, (std::vector<ConnectionId>{1, 3}));
    EXPECT_EQ(service.user(11), nullptr);
    EXPECT_NE(service.user(22), nullptr);
    // The whole text is compared, so closing connection 3, which has no user, must add no line of
    // its own.
    EXPECT_EQ(capture.text(), "\nRendezvous: user 11 \"U1\" dropped: silent past the time-out");
    // The clock never goes back.
    service.setClock(1);
    EXPECT_EQ(service.clock(), 17.5);
}

// For bytes that encode() would not make from a message, such as one cut short or of an unknown
// type.
rv::Bytes raw(std::initializer_list<uint8_t> bytes) { return rv::Bytes(bytes); }

rv::Bytes withTrailingByte(const rv::ClientMessage& message) {
    rv::Bytes bytes = rv::encode(message);
    bytes.push_back(0);
    return bytes;
}

// Each hostile message is refused with one log line and changes nothing; the only answers are
// the lobby as it is to a member who thought it owned it, and a failure to the sender of a
// packet to no one.
TEST_F(ServiceTest, HostileMessagesChangeNothing) {
    join(1);
    join(2);
    join(3);
    // Stays without a hello so that the bad hellos below are refused for what they hold and not
    // for being a second one.
    service.connected(9, kLoopback);
    say(1, rv::CreateLobby{.request = 1, .maxMembers = 2});
    const uint64_t lobby = lastLobby(1);
    say(2, rv::JoinLobby{.request = 1, .lobby = lobby});
    // Fills the lobby with k0 to k15, so the case that sets k16 is the 17th key, while the cases
    // on k0 would change an existing value if they were let through.
    for (int key = 0; key < 16; ++key)
        say(1, rv::SetLobbyData{.lobby = lobby, .key = "k" + std::to_string(key), .value = "v"});
    // A copy, since the service's own lobby would change along with any damage and compare equal.
    const rv::Lobby before = *service.lobby(lobby);
    const std::string longName(33, 'n');
    std::vector<uint64_t> manyFriends(101);
    // Distinct ids from 1 to 101, so neither a zero nor a repeat can be what the hello is refused
    // for.
    for (size_t i = 0; i < manyFriends.size(); ++i)
        manyFriends[i] = i + 1;

    // The answers are the complete list of what the service sends to any connection, in the form
    // of names(); logged is only a part of the expected log line.
    struct Case {
        const char* name;
        ConnectionId from;
        rv::Bytes bytes;
        std::vector<std::string> answers;
        const char* logged;
    };
    // The cases run in order against one service, so each also relies on those before it having
    // changed nothing. In the raw ones the first byte is the message's type.
    const Case cases[] = {
        {"empty", 1, {}, {}, "it is empty"},
        {"short", 1, raw({4, 1, 0}), {}, "ends before its last field"},
        {"long", 1, withTrailingByte(rv::Heartbeat{}), {}, "1 bytes after its last field"},
        {"unknown type", 1, raw({0}), {}, "unknown type 0"},
        {"service's type", 1, raw({64, 1, 0, 0, 0, 0, 0, 0, 0}), {}, "unknown type 64"},
        {"name of 33 bytes", 9, rv::encode(rv::Hello{.userId = 99, .name = longName}), {}, "33 name bytes"},
        {"101 friends", 9, rv::encode(rv::Hello{.userId = 99, .friends = manyFriends}), {}, "101 friends"},
        {"key of 65 bytes", 1, rv::encode(rv::SetLobbyData{.lobby = lobby, .key = std::string(65, 'k'), .value = "v"}),
         {}, "65 key bytes"},
        {"value of 257 bytes", 1,
         rv::encode(rv::SetLobbyData{.lobby = lobby, .key = "k0", .value = std::string(257, 'v')}), {},
         "257 value bytes"},
        {"17th key", 1, rv::encode(rv::SetLobbyData{.lobby = lobby, .key = "k16", .value = "v"}), {}, "past the 16"},
        {"packet of 1201 bytes", 1, rv::encode(rv::SendPacket{.to = 22, .bytes = rv::Bytes(1201, 1)}), {},
         "1201 packet bytes"},
        {"lobby of 0 places", 3, rv::encode(rv::CreateLobby{.request = 1, .maxMembers = 0}), {}, "0 places"},
        {"request 0", 3, rv::encode(rv::ListLobbies{0}), {}, "has no request"},
        {"before the hello", 9, rv::encode(rv::ListLobbies{1}), {}, "before its hello"},
        {"second hello", 1, rv::encode(rv::Hello{.userId = 77}), {}, "a second hello"},
        {"leave a lobby not joined", 3, rv::encode(rv::LeaveLobby{lobby}), {}, "it is not in"},
        {"data of a lobby not joined", 3, rv::encode(rv::SetLobbyData{.lobby = lobby, .key = "k0", .value = "x"}), {},
         "it is not in"},
        {"data from a member not owning", 2, rv::encode(rv::SetLobbyData{.lobby = lobby, .key = "k0", .value = "x"}),
         {"2:LobbyUpdate"}, "it does not own"},
        {"packet to oneself", 1, rv::encode(rv::SendPacket{.to = 11, .bytes = {1}}), {}, "to itself"},
        {"packet to no one", 1, rv::encode(rv::SendPacket{.to = 12345, .bytes = {1}}), {"1:PacketFailed"},
         "not connected"},
    };
    for (const Case& c : cases) {
        // Drops what the setup and the previous case sent, so that names() holds only the answers
        // to this message.
        outbox.sent.clear();
        tq::test::LogCapture capture;
        service.received(c.from, c.bytes);
        const std::string log = capture.text();
        // The captured text has a line break before each line, so counting breaks counts lines.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << log;
        EXPECT_EQ(outbox.names(), c.answers) << c.name;
        EXPECT_EQ(service.lobby(lobby)->data, before.data) << c.name;
        EXPECT_EQ(service.lobby(lobby)->members, before.members) << c.name;
        EXPECT_EQ(service.lobby(lobby)->owner, before.owner) << c.name;
        EXPECT_EQ(service.lobbies().size(), 1u) << c.name;
        // 99 and 77 are the ids of the refused hellos; neither may have become a user, and the
        // second hello must not have renamed user 11.
        EXPECT_EQ(service.user(99), nullptr) << c.name;
        EXPECT_EQ(service.user(77), nullptr) << c.name;
        EXPECT_EQ(service.user(11)->name, "U1") << c.name;
    }
}

} // namespace
