/*
 * Pins down the tables and byte layouts by which two clients talk through the server. A client
 * message is looked up by type, turned into its relayed type, and that type leads to the server
 * message that says how its packet is delivered and what payload the game receives. The tests
 * follow this path from the message tables through the payload conversion to the cast record,
 * whose side travels as a bit inside its key.
 */
#include "game/match/net_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Lays the values out as 32-bit words in the machine's own byte order, the form in which the
// payloads below are compared.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

uint8_t byteOf(NetPacketType type) { return static_cast<uint8_t>(type); }

// Each Host* event a client sends comes back to the other client as the Server* message of the
// same name, by the relayed type; the draft, the readiness and the end go to the server alone.
TEST(NetProtocolTest, EveryHostEventIsRelayedAsItsServerMessage) {
    std::set<uint8_t> types;
    for (const NetClientMessage& sent : kNetClientMessages) {
        // insert reports false for a type already seen, so two client messages sharing one packet
        // type fail here.
        EXPECT_TRUE(types.insert(byteOf(sent.type)).second) << sent.name;
        EXPECT_LT(byteOf(sent.type), kFirstServerPacketType) << sent.name;
        const std::string name(sent.name);
        const std::optional<NetPacketType> relayed = netRelayOf(sent.type);
        // The names carry the rule: "Host" is cut off and "Server" put in front of the rest. A new
        // Host* message therefore needs a relayed type and a queued server entry of the matching
        // name, or must be excepted here as HostGameEnd is.
        if (name.starts_with("Host") && name != "HostGameEnd") {
            ASSERT_TRUE(relayed) << name;
            const NetServerMessage* server = netServerMessage(*relayed);
            ASSERT_NE(server, nullptr) << name;
            EXPECT_EQ(std::string(server->name), "Server" + name.substr(4));
            EXPECT_EQ(server->delivery, NetDelivery::Queued) << name;
            EXPECT_TRUE(sent.snapshotFirst) << name;
        } else if (name != "ClientSkillUsed") {
            EXPECT_FALSE(relayed) << name;
            EXPECT_FALSE(sent.snapshotFirst) << name;
        }
    }
    // These two relays fall outside the naming rule, so their pairs are spelled out.
    EXPECT_EQ(netRelayOf(NetPacketType::SkillUsed), NetPacketType::SkillRelayed);
    EXPECT_EQ(netServerMessage(NetPacketType::SkillRelayed)->name, "Player_SkillExecute");
    EXPECT_EQ(netRelayOf(NetPacketType::Snapshot), NetPacketType::SnapshotRelayed);
    EXPECT_EQ(netServerMessage(NetPacketType::SnapshotRelayed)->delivery, NetDelivery::SnapshotApplied);
}

TEST(NetProtocolTest, OnlyTheServersTypesBecomeMessages) {
    for (uint8_t type : {0, 1, 2, 17, 37, 255})
        EXPECT_EQ(netServerMessage(type), nullptr) << int(type);
    EXPECT_EQ(netServerMessage(NetPacketType::Unused)->delivery, NetDelivery::Ignored);
    // The range may have no holes: even an unused type needs an entry, marked Ignored. Type 255 is
    // refused above, so the last type lies below it and the 8-bit counter can't wrap round.
    for (uint8_t type = kFirstServerPacketType; type <= kLastNetPacketType; ++type)
        EXPECT_EQ(byteOf(netServerMessage(type)->type), type);
}

TEST(NetProtocolTest, MessagesCarryWhatTheirPacketsSay) {
    struct Case {
        NetPacketType type;
        std::vector<uint8_t> payload;
        std::vector<uint8_t> carried;
    };
    const std::vector<uint8_t> twenty = words({1, 2, 3, 4, 5});
    const std::vector<uint8_t> first16(twenty.begin(), twenty.begin() + 16);
    std::vector<uint8_t> draftBegun{1};
    const std::vector<uint8_t> victories = words({7, 9});
    draftBegun.insert(draftBegun.end(), victories.begin(), victories.end());
    // Single bytes widen to words: the 9 bytes of DraftBegun, one byte and two words, arrive as
    // 12. A relayed cast has its side split off and put first, so key 412 with the side bit
    // becomes 2, 412. A cast lacking its third word carries nothing at all, unlike a short draft
    // packet.
    const Case cases[] = {
        {NetPacketType::CombatEventRelayed, twenty, first16},
        {NetPacketType::TowerHitEventRelayed, twenty, twenty},
        {NetPacketType::GEAutoCastRelayed, twenty, {}},
        {NetPacketType::PlayerAck, {1}, words({1})},
        {NetPacketType::DraftBegun, draftBegun, words({1, 7, 9})},
        {NetPacketType::DraftSkillsBegin, {2, 14, 5}, words({2, 14, 5})},
        // A short packet carries the fields it holds and no more.
        {NetPacketType::DraftSkillsBegin, {2}, words({2})},
        {NetPacketType::SkillRelayed, words({412 | NetCast::kSideTwoBit, 3, 4}), words({2, 412, 3, 4})},
        {NetPacketType::SkillRelayed, words({412, 3}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(netDeliveredPayload(*netServerMessage(c.type), c.payload), c.carried) << int(byteOf(c.type));
}

TEST(NetProtocolTest, CastsKeepTheirSideAndExchangeTargetsInTheEcho) {
    const NetCast sent{412 | NetCast::kSideTwoBit, 7 | NetCast::kSideTwoBit, 9 | NetCast::kSideTwoBit};
    EXPECT_EQ(sent.side(), 2);
    EXPECT_EQ(sent.claimedFor(1).key, 412u);
    // Claiming twice for side 2 must leave the bit set; flipping it would clear it the second
    // time.
    EXPECT_EQ(sent.claimedFor(2).claimedFor(2).key, sent.key);
    const NetCast echo = sent.echo();
    EXPECT_EQ(echo.first, sent.second);
    EXPECT_EQ(echo.second, sent.first);
    std::vector<uint8_t> bytes;
    echo.write(bytes);
    ASSERT_EQ(bytes.size(), NetCast::kBytes);
    const std::optional<NetCast> back = NetCast::read(bytes);
    ASSERT_TRUE(back);
    // Only the key loses its side bit here. The two targets keep theirs, and stand exchanged.
    EXPECT_EQ(back->skillExecute(), (std::array<uint32_t, 4>{2, 412, echo.first, echo.second}));
    bytes.pop_back();
    EXPECT_FALSE(NetCast::read(bytes));
}

} // namespace
