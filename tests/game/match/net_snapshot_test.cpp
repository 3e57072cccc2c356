/*
 * Checks the snapshot by which one client brings the other's match in step, from packing to its
 * effect on the units and lanes. A filled record is packed, given the type byte of the server's
 * relay, and unpacked into another record, which must either take the whole packet or stay as it
 * was. The later tests run a guest's match and apply records to it, watching which fields reach a
 * unit and when effects the records don't list are dropped. The order there matters, since each
 * unit carries its count of unmatched effects from one record to the next.
 */
#include "game/match/net_snapshot.h"

#include "game/match/net_protocol.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "tests/game/match/online_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

using tq::test::OnlineFixture;

// A valid snapshot with differing values, so that mixed-up fields show. The fractions, such as
// 0.25 and 61.25, are exact in binary, which lets the tests compare them with plain equality. A 0
// among the effect keys is an empty slot.
NetSnapshot twoUnitsAndAFlag() {
    NetSnapshot snapshot;
    snapshot.reason = 1;
    snapshot.side1.push_back({.id = 3, .peerId = 7, .typeKey = 101, .level = 1, .positionX = -4.5f, .positionY = 0.25f,
                              .effectKeys = {204, 409, 0, 0, 0}});
    snapshot.side2.push_back({.id = 4, .peerId = 0, .typeKey = 104, .positionX = 6, .positionY = -1});
    snapshot.towerHp1 = 9;
    snapshot.towerHp2 = -3;
    snapshot.checkpointOwner = {1, 0, 2, 0, 0};
    snapshot.checkpointValue = {-10, 0.5f, 7, 0, 0};
    snapshot.checkpointEffect = {409, 0, 0, 0, 0};
    snapshot.resources1 = {1, 2, 3, 4};
    snapshot.resources2 = {5, 6, 7, 8.5f};
    snapshot.flags.push_back({.id = 42, .carrier = 3, .x = 1.5f, .y = 2});
    snapshot.time = 61.25;
    return snapshot;
}

// As the server relays it.
std::vector<uint8_t> relayed(const NetSnapshot& snapshot) {
    std::vector<uint8_t> bytes = snapshot.bytes;
    bytes[0] = static_cast<uint8_t>(NetPacketType::SnapshotRelayed);
    return bytes;
}

// Compares the records byte for byte, so even a changed sign of zero counts as a difference. The
// test for empty comes first because an empty vector may give a null pointer, which memcmp must
// not get.
bool sameRecords(const std::vector<NetElementalState>& a, const std::vector<NetElementalState>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

TEST(NetSnapshotTest, PacketsHaveTheirSizesAndCountFromOne) {
    NetSnapshot empty;
    empty.pack();
    EXPECT_EQ(empty.bytes.size(), 110u);
    EXPECT_EQ(empty.bytes[0], static_cast<uint8_t>(NetPacketType::Snapshot));
    EXPECT_EQ(empty.sequence, 1);
    // Packing is what advances the sequence: the same record packed twice gives two numbers, the
    // first being 1.
    empty.pack();
    EXPECT_EQ(empty.sequence, 2);

    NetSnapshot full = twoUnitsAndAFlag();
    full.pack();
    // Two units and one flag add 112 bytes to the 110 of an empty snapshot.
    EXPECT_EQ(full.bytes.size(), 222u);
}

TEST(NetSnapshotTest, UnpackKeepsEveryFieldThatPackWrote) {
    NetSnapshot sent = twoUnitsAndAFlag();
    sent.pack();
    NetSnapshot received;
    // unpack is given the relayed form, as a receiver would get it; the packet as packed still has
    // the sender's type in its first byte.
    ASSERT_TRUE(received.unpack(relayed(sent)));
    EXPECT_EQ(received.sequence, 1);
    EXPECT_EQ(received.reason, 1);
    EXPECT_TRUE(sameRecords(received.side1, sent.side1));
    EXPECT_TRUE(sameRecords(received.side2, sent.side2));
    EXPECT_EQ(received.towerHp1, 9);
    EXPECT_EQ(received.towerHp2, -3);
    EXPECT_EQ(received.checkpointOwner, sent.checkpointOwner);
    EXPECT_EQ(received.checkpointValue, sent.checkpointValue);
    EXPECT_EQ(received.checkpointEffect, sent.checkpointEffect);
    EXPECT_EQ(received.resources1, sent.resources1);
    EXPECT_EQ(received.resources2, sent.resources2);
    ASSERT_EQ(received.flags.size(), 1u);
    EXPECT_EQ(received.flags[0].id, 42u);
    EXPECT_EQ(received.flags[0].carrier, 3u);
    EXPECT_EQ(received.flags[0].x, 1.5f);
    EXPECT_EQ(received.flags[0].y, 2.0f);
    EXPECT_EQ(received.time, 61.25);
}

// Every refusal leaves the record as the last accepted packet left it.
TEST(NetSnapshotTest, HostilePacketsAreRefusedAndChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::function<void(NetSnapshot&)> spoil;
        int cutBytes;
    } cases[] = {
        {"a byte short", {}, -1},
        {"a byte too many", {}, 1},
        {"a position that is no number", [&](NetSnapshot& s) { s.side1[0].positionX = nan; }, 0},
        {"a level of 2", [](NetSnapshot& s) { s.side2[0].level = 2; }, 0},
        {"a reason of 2", [](NetSnapshot& s) { s.reason = 2; }, 0},
        {"a lane owner of 3", [](NetSnapshot& s) { s.checkpointOwner[4] = 3; }, 0},
        {"a capture value that is no number", [&](NetSnapshot& s) { s.checkpointValue[1] = nan; }, 0},
        {"a unit key nothing has", [](NetSnapshot& s) { s.side1[0].typeKey = 9898; }, 0},
        {"a negative unit key", [](NetSnapshot& s) { s.side1[0].typeKey = -101; }, 0},
        {"a lane effect key nothing has", [](NetSnapshot& s) { s.checkpointEffect[0] = 9898; }, 0},
        {"a unit's effect on a lane", [](NetSnapshot& s) { s.checkpointEffect[0] = 201; }, 0},
        {"a global effect on a lane", [](NetSnapshot& s) { s.checkpointEffect[2] = 1002; }, 0},
        {"a rate that is no number", [&](NetSnapshot& s) { s.resources2[3] = nan; }, 0},
        {"a negative rate", [](NetSnapshot& s) { s.resources1[0] = -1; }, 0},
        {"more units on a side than a match holds",
         [](NetSnapshot& s) { s.side2.resize(NetSnapshot::kMaxSideUnits + 1, s.side2[0]); }, 0},
        {"more flags than a match holds", [](NetSnapshot& s) { s.flags.resize(NetSnapshot::kMaxFlags + 1); }, 0},
        {"a flag position that is no number", [&](NetSnapshot& s) { s.flags[0].y = nan; }, 0},
        {"a time that is no number", [](NetSnapshot& s) { s.time = std::nan(""); }, 0},
    };
    NetSnapshot accepted = twoUnitsAndAFlag();
    accepted.pack();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        NetSnapshot hostile = twoUnitsAndAFlag();
        // The two length cases have no spoil, and calling an empty std::function throws.
        if (each.spoil)
            each.spoil(hostile);
        hostile.pack();
        std::vector<uint8_t> bytes = relayed(hostile);
        // The sum is made in int so that -1 shortens the packet; a byte added by resize is 0.
        bytes.resize(static_cast<size_t>(static_cast<int>(bytes.size()) + each.cutBytes));
        NetSnapshot record;
        // The record first takes a good packet, as only a filled record can show that a refusal
        // left it alone.
        ASSERT_TRUE(record.unpack(relayed(accepted)));
        // Capturing starts after the accepted packet, so the one line counted below belongs to the
        // refusal.
        tq::test::LogCapture log;
        EXPECT_FALSE(record.unpack(bytes));
        EXPECT_NE(log.text().find("Snapshot refused"), std::string::npos);
        const std::string text = log.text();
        EXPECT_EQ(std::ranges::count(text, '\n'), 1) << text;
        EXPECT_TRUE(sameRecords(record.side1, accepted.side1));
        // NaN equals nothing, itself included, so a time taken over from the spoiled packet would
        // fail here.
        EXPECT_EQ(record.time, accepted.time);
        EXPECT_EQ(record.reason, accepted.reason);
    }
    // Counts that claim more than the packet holds, or less than none.
    for (const int32_t count : {-1, 1 << 30, 3}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes = relayed(accepted);
        std::memcpy(bytes.data() + 9, &count, sizeof count);
        NetSnapshot record;
        EXPECT_FALSE(record.unpack(bytes));
        EXPECT_TRUE(record.side1.empty());
    }
    NetSnapshot record;
    EXPECT_FALSE(record.unpack({}));
}

// The keys a snapshot takes as lane effects are those whose definitions take a lane's slot.
TEST_F(OnlineFixture, LaneEffectKeysAreTheDefinitionsBuffsAndEnchants) {
    startGuest();
    std::vector<int32_t> laneKeys;
    // Tries each key below 10000 and sorts by the kind of the effect it spawns. A new Buff or
    // Enchant definition in this range must also be entered in kLaneEffectKeys, in ascending order
    // since the lists are compared element by element.
    for (int32_t key = 1; key < 100 * 100; ++key) {
        if (!EffectFactoryRegistry::instance().contains(key))
            continue;
        Effect* effect = guest.match().world().spawnEffect(key, Variant::Upgraded);
        if (effect && (effect->kind == EffectSlotKind::Buff || effect->kind == EffectSlotKind::Enchant))
            laneKeys.push_back(key);
    }
    std::ranges::sort(laneKeys);
    EXPECT_EQ(laneKeys, std::vector<int32_t>(NetSnapshot::kLaneEffectKeys.begin(), NetSnapshot::kLaneEffectKeys.end()));
}

// ---------------------------------------------------------------------------------------------
// One unit's record

class NetElementalStateTest : public OnlineFixture {
protected:
    void SetUp() override { startGuest(); }

    // An effect of the key cast on the unit by its own side.
    Effect& effectOn(Elemental& unit, int key) {
        Effect* effect = guest.match().world().spawnEffect(key, Variant::Basic);
        EXPECT_NE(effect, nullptr);
        effect->cast(unit.owner, nullptr, nullptr, &unit);
        return *effect;
    }

    // A record as the host would send it: id is the host's number for the unit, peerId the guest's
    // own. The position 1, 2 differs from the -5 at which the tests place their units, so a move
    // shows. It lists no effects, which makes those on the unit strays; the type key fits units of
    // key 101 only.
    NetElementalState recordOf(const Elemental& unit) {
        return {.id = 900, .peerId = static_cast<int32_t>(unit.netId), .typeKey = 101, .positionX = 1, .positionY = 2};
    }
};

TEST_F(NetElementalStateTest, PeriodicRecordsOnlyTeachThePeerId) {
    Elemental& unit = unitAt(guest.match(), 101, 1, -5);
    // With PeerIdOnly the host's id is learned, while the position and the count of applied
    // snapshots stay as they were.
    recordOf(unit).apply(unit, NetElementalState::Reach::PeerIdOnly);
    EXPECT_EQ(unit.peerNetId, 900u);
    EXPECT_EQ(unit.transform.position.x, -5);
    EXPECT_EQ(unit.appliedSnapshots, 0u);
    recordOf(unit).apply(unit, NetElementalState::Reach::Full);
    EXPECT_EQ(unit.transform.position.x, 1);
    EXPECT_EQ(unit.transform.position.y, 2);
    EXPECT_EQ(unit.appliedSnapshots, 1u);
}

TEST_F(NetElementalStateTest, StrayEffectsGoOnceTheirFindingsPassTwenty) {
    const struct {
        int strays;
        int lastKept;
    } cases[] = {{1, 20}, {2, 10}};
    // Each full record adds the number of strays it finds, and they go once the sum is above 20.
    // One stray makes 20 after 20 records and goes at the 21st; two make 20 after 10 records and
    // go at the 11th with 22.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.strays);
        Elemental& unit = unitAt(guest.match(), 101, 1, -5);
        for (int i = 0; i < each.strays; ++i)
            effectOn(unit, 204);
        ASSERT_EQ(unit.effects().size(), static_cast<size_t>(each.strays));
        const NetElementalState record = recordOf(unit);
        // The PeerIdOnly records in between must add nothing, or the strays would be gone before
        // lastKept is reached.
        for (int i = 0; i < each.lastKept; ++i) {
            record.apply(unit, NetElementalState::Reach::Full);
            record.apply(unit, NetElementalState::Reach::PeerIdOnly);
        }
        EXPECT_EQ(unit.effects().size(), static_cast<size_t>(each.strays));
        record.apply(unit, NetElementalState::Reach::Full);
        EXPECT_TRUE(unit.effects().empty());
        EXPECT_NE(log.take().find("not matched by the server"), std::string::npos);
    }
}

TEST_F(NetElementalStateTest, AFullMatchRestartsTheCountAndAFullRecordCountsNothing) {
    Elemental& unit = unitAt(guest.match(), 101, 1, -5);
    effectOn(unit, 204);
    NetElementalState lacking = recordOf(unit);
    NetElementalState listing = lacking;
    listing.effectKeys[0] = 204;
    // Twenty records without key 204 bring the count to 20, the highest at which the effect stays.
    // The listing record then sets it back to 0, so twenty more are borne; without the restart the
    // first of them would make 21 and remove the effect.
    for (int i = 0; i < 20; ++i)
        lacking.apply(unit, NetElementalState::Reach::Full);
    listing.apply(unit, NetElementalState::Reach::Full);
    EXPECT_EQ(unit.unmatchedEffects, 0);
    for (int i = 0; i < 20; ++i)
        lacking.apply(unit, NetElementalState::Reach::Full);
    EXPECT_EQ(unit.effects().size(), 1u);

    // Five other keys: the host may have listed only the first five of more.
    NetElementalState full = recordOf(unit);
    // No slot is 0 and none holds 204. The count still stands at 20 from the loop above, so a
    // single finding counted from this record would already remove the effect.
    full.effectKeys = {101, 102, 103, 104, 409};
    for (int i = 0; i < 30; ++i)
        full.apply(unit, NetElementalState::Reach::Full);
    EXPECT_EQ(unit.effects().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Boards of more lanes than a snapshot holds

TEST_F(OnlineFixture, SevenLanesSyncTheFirstFiveAndSaySoOncePerMatch) {
    startGuest("data/boards/b7.xml");
    GameModule& match = guest.match();
    ASSERT_EQ(match.board.lanes.size(), 7u);
    // The owners of the two lanes beyond the snapshot's five are noted beforehand, since they must
    // come out unchanged whoever holds them at the start.
    const GamePlayer* owner5 = match.board.lanes[5].owner;
    const GamePlayer* owner6 = match.board.lanes[6].owner;
    NetSnapshot snapshot = hostView(match, 1);
    snapshot.checkpointOwner = {2, 2, 2, 2, 2};
    snapshot.checkpointValue = {8, 8, 8, 8, 8};
    snapshot.pack();
    NetSnapshot received;
    ASSERT_TRUE(received.unpack(relayed(snapshot)));
    // Applied twice, so that a message written at each snapshot would turn up a second time in the
    // log.
    applyTimes(match, received, 2);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(match.board.lanes[i].owner, match.player(2)) << i;
    EXPECT_EQ(match.board.lanes[5].owner, owner5);
    EXPECT_EQ(match.board.lanes[6].owner, owner6);
    const std::string text = log.take();
    const size_t first = text.find("not kept in step");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("not kept in step", first + 1), std::string::npos);
}

} // namespace
