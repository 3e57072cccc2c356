// Host and guest in step: the host's announcements replayed on the guest, the guest giving in to
// the host's snapshots, and the peer's departure.
#include "game/match/game_module.h"

#include "engine/core/message_bus.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_capture.h"
#include "game/rules/tower.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/match/online_fixture.h"
#include "tests/game/match/recording_screens.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tq::test::MatchAchievements;
using tq::test::OnlineFixture;
using tq::test::SimulatedMachine;

// Packs N 32-bit fields from the start of the payload, in the machine's own byte order, and sets
// the size to 4 * N bytes. Callers write N out because it can't be deduced from a braced list. An
// N below the count a message needs makes a short message on purpose: messageOf<2> gives 8 bytes
// where a tower hit carries 12. The N fields have to fit in the payload.
template <size_t N>
tq::Message messageOf(const char* name, const std::array<uint32_t, N>& fields) {
    tq::Message message(name);
    std::memcpy(message.payload, fields.data(), sizeof fields);
    message.size = sizeof fields;
    return message;
}

// ---------------------------------------------------------------------------------------------
// The host's announcements on the guest

class OnlineEventsTest : public OnlineFixture {
protected:
    // Starts the guest alone; the tests then play the host by sending its "Server..." messages on
    // the guest's own bus. The wait is bounded at 500 turns of 10 ms, about five seconds, after
    // which the test goes on without the line.
    void SetUp() override {
        startGuest();
        // The world's loader thread says once, in its own time, that it sleeps; waiting for that
        // keeps its line out of the logs these tests read whole.
        for (int i = 0; i < 500 && log.text().find("Worker thread put asleep") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Taking the log also empties it, so a test can compare the whole text with the one line
        // it expects.
        log.take();
    }
    GameModule& match() { return guest.match(); }
};

// A tower hit carries three fields: the unit's id on the host, its id on the guest, and the side
// of the tower struck. Here the host's id 999 belongs to no unit and the guest's id is left 0, so
// the lookup finds nothing and the tower keeps its hitpoints.
TEST_F(OnlineEventsTest, ATowerHitForAUnitTheGuestLacksOnlyWarns) {
    // A unit of side 2 is present, so the warning comes from the unmatched id and not from an
    // empty side.
    unitAt(match(), 101, 2, 8);
    const int32_t before = match().player(1)->tower->hitpoints;
    match().context.bus.send(messageOf<3>("ServerTowerHitEvent", {999, 0, 1}));
    EXPECT_EQ(log.take(), "\nWARNING! Host asks for a tower hit that can't happen!");
    EXPECT_EQ(match().player(1)->tower->hitpoints, before);
}

// One hit names its unit by the guest's own id, the other by the host's id, which the guest keeps
// in peerNetId. The field that isn't used is 0 in both messages.
TEST_F(OnlineEventsTest, ATowerHitReplaysOnTheUnitOfEitherId) {
    Elemental& byOwnId = unitAt(match(), 101, 2, 8);
    Elemental& byPeerId = unitAt(match(), 101, 2, 7);
    byPeerId.peerNetId = 555;
    settle(guest.harness, byPeerId);
    const int32_t before = match().player(1)->tower->hitpoints;
    match().context.bus.send(messageOf<3>("ServerTowerHitEvent", {0, byOwnId.netId, 1}));
    match().context.bus.send(messageOf<3>("ServerTowerHitEvent", {555, 0, 1}));
    EXPECT_LT(match().player(1)->tower->hitpoints, before);
    // Lower hitpoints show that a hit landed; the missing warning shows that neither of the two
    // messages was turned down.
    EXPECT_EQ(log.text().find("WARNING"), std::string::npos);
}

// The fields are the unit's id on the host, its id on the guest and the lane's index. The board
// has three lanes, so 3 is the first index past the end, and 0xFFFFFFFF would be -1 if it were
// read as signed. These captures are dropped without a log line, unlike a bad tower hit.
TEST_F(OnlineEventsTest, CapturesOfUnknownUnitsOrLanesAreIgnored) {
    Elemental& unit = unitAt(match(), 101, 1, 0);
    settle(guest.harness, unit);
    // Drops what was logged while the unit spawned, since the test expects an empty log further
    // on.
    log.take();
    const ElementalState state = unit.state;
    match().context.bus.send(messageOf<3>("ServerCheckpointCapture", {0, 999, 1}));
    match().context.bus.send(messageOf<3>("ServerCheckpointCapture", {0, unit.netId, 3}));
    match().context.bus.send(messageOf<3>("ServerCheckpointCapture", {0, unit.netId, 0xFFFFFFFFu}));
    EXPECT_EQ(unit.state, state);
    EXPECT_EQ(log.text(), "");
    // The same unit with a valid lane does start to capture, which proves that the three messages
    // before were dropped for their ids and not for the unit's state.
    match().context.bus.send(messageOf<3>("ServerCheckpointCapture", {0, unit.netId, 1}));
    EXPECT_EQ(unit.state, ElementalState::Capturing);
}

// The four fields are two pairs of ids, the host's and the guest's for each unit: first is found
// by its own id, second by its peer id 31. The units stand 14 apart, so the fight can come from
// the message alone. No frame runs between sending and checking, because send delivers at once.
TEST_F(OnlineEventsTest, ACombatReplaysForcedOnBothUnits) {
    Elemental& first = unitAt(match(), 101, 1, -7);
    Elemental& second = unitAt(match(), 102, 2, 7);
    second.peerNetId = 31;
    match().context.bus.send(messageOf<4>("ServerCombatEvent", {0, first.netId, 31, 0}));
    // foughtIds holds the opponent's runningId, not one of the two network ids that the message
    // carries.
    EXPECT_TRUE(first.foughtIds.contains(second.runningId));
    EXPECT_TRUE(second.foughtIds.contains(first.runningId));
    match().context.bus.send(messageOf<4>("ServerCombatEvent", {0, 999, 31, 0}));
    EXPECT_NE(log.take().find("WARNING! Host asks for a combat that can't happen!"), std::string::npos);
}

// The first field is the unit key with the side in its top bit: 101 with bit 31 set is key 101 for
// side 2, and without that bit it would go to side 1. The second field is the host's id, which the
// new unit keeps as peerNetId so that later messages and snapshots find it.
TEST_F(OnlineEventsTest, ACreatedUnitTakesTheHostsIdAsItsPeer) {
    const uint32_t side2 = 101u | (1u << 31);
    match().context.bus.send(messageOf<2>("ServerCreateElemental", {side2, 77}));
    ASSERT_EQ(match().player(2)->units().size(), 1u);
    EXPECT_EQ(match().player(2)->units()[0]->peerNetId, 77u);
}

// Each refused message leaves the match as it was, with one line.
TEST_F(OnlineEventsTest, ShortOrImpossibleMessagesAreRefused) {
    // The one unit of the match. It is real and on side 2, so the messages below fail for their
    // length, side or key and not for an unknown unit.
    Elemental& unit = unitAt(match(), 101, 2, 8);
    const int32_t before = match().player(1)->tower->hitpoints;
    {
        // Short: two of three fields.
        match().context.bus.send(messageOf<2>("ServerTowerHitEvent", {0, unit.netId}));
        // Two fields are 8 bytes where the hit needs 12. The handler has to check the size before
        // it reads the third field, or it would take a side the sender never wrote.
        EXPECT_NE(log.take().find("ServerTowerHitEvent ignored"), std::string::npos);
    }
    {
        // A tower side that is neither 1 nor 2.
        match().context.bus.send(messageOf<3>("ServerTowerHitEvent", {0, unit.netId, 3}));
        EXPECT_NE(log.take().find("no tower side 3"), std::string::npos);
    }
    {
        // Short combat and capture notices.
        match().context.bus.send(messageOf<3>("ServerCombatEvent", {0, unit.netId, 0}));
        // A capture needs three fields, like the tower hit, and a combat needs four; each of the
        // two messages here is one field short.
        match().context.bus.send(messageOf<2>("ServerCheckpointCapture", {0, unit.netId}));
        const std::string text = log.take();
        EXPECT_NE(text.find("ServerCombatEvent ignored"), std::string::npos);
        EXPECT_NE(text.find("ServerCheckpointCapture ignored"), std::string::npos);
    }
    {
        // A created unit without a unit key, and a short creation.
        match().context.bus.send(messageOf<2>("ServerCreateElemental", {409u, 5}));
        // A single field is 4 bytes, the size that the log line reports. The key 101 is valid, so
        // the length is the sole reason for refusal.
        match().context.bus.send(messageOf<1>("ServerCreateElemental", {101u}));
        const std::string text = log.take();
        EXPECT_NE(text.find("no unit has key 409"), std::string::npos);
        EXPECT_NE(text.find("ServerCreateElemental ignored: 4 bytes"), std::string::npos);
    }
    // Neither creation had the side bit set, so a unit made by mistake would show up on side 1.
    // Side 2 still has the one unit placed at the start.
    EXPECT_EQ(match().player(1)->tower->hitpoints, before);
    EXPECT_EQ(match().player(1)->units().size(), 0u);
    EXPECT_EQ(match().player(2)->units().size(), 1u);
}

// Replays no host sends: a fight of a unit with itself or its own side, a unit striking its own
// side's tower. Each is the usual warning and nothing changes.
TEST_F(OnlineEventsTest, ReplaysWithoutOppositeSidesOnlyWarn) {
    // Both units have finished spawning before the messages go out, which gives the later check of
    // blue's state a steady value to compare with.
    Elemental& blue = unitAt(match(), 101, 1, -7);
    Elemental& blueToo = unitAt(match(), 102, 1, -6);
    settle(guest.harness, blue);
    settle(guest.harness, blueToo);
    log.take();
    const int32_t tower1 = match().player(1)->tower->hitpoints;
    const int32_t hitPoints = blue.hitPoints;
    // The ids are valid in each case and sit in the fields for the guest's own ids, with the
    // host's ids left 0. The lookups therefore succeed, and the refusal has to come from comparing
    // the sides.
    const struct {
        const char* name;
        tq::Message message;
        const char* warning;
    } cases[] = {
        {"one unit twice", messageOf<4>("ServerCombatEvent", {0, blue.netId, 0, blue.netId}), "combat"},
        {"two units of side 1", messageOf<4>("ServerCombatEvent", {0, blue.netId, 0, blueToo.netId}), "combat"},
        {"side 1 on its own tower", messageOf<3>("ServerTowerHitEvent", {0, blue.netId, 1}), "tower hit"},
    };
    for (const auto& c : cases) {
        match().context.bus.send(c.message);
        // The whole log is compared, so a second line or another warning would fail the case too.
        // The message is sent again from the table for each case.
        EXPECT_EQ(log.take(), std::string("\nWARNING! Host asks for a ") + c.warning + " that can't happen!") << c.name;
    }
    // An empty foughtIds shows that the fight was refused before either unit was marked as having
    // fought the other.
    EXPECT_TRUE(blue.foughtIds.empty());
    EXPECT_EQ(blue.hitPoints, hitPoints);
    EXPECT_EQ(blue.state, ElementalState::Moving);
    EXPECT_EQ(match().player(1)->tower->hitpoints, tower1);
}

// However many units the host asks for, a side holds at most the cap, said once.
TEST_F(OnlineEventsTest, TheHostsWordMakesUnitsOnlyUpToTheCap) {
    // Asks for 40 units more than the cap, each under an id of its own from 1000 upwards, so that
    // no request can pass for a repeat of an earlier one.
    const size_t cap = GameModule::kMaxUnitsAtPeersWord;
    for (uint32_t i = 0; i < cap + 40; ++i)
        match().context.bus.send(messageOf<2>("ServerCreateElemental", {101u, 1000 + i}));
    EXPECT_EQ(match().player(1)->units().size(), cap);
    const std::string text = log.take();
    // A log line begins with a line break, so counting the breaks counts the lines: 40 refusals
    // give one line, not 40.
    EXPECT_EQ(std::ranges::count(text, '\n'), 1) << text;
    // A snapshot's record makes none either.
    NetSnapshot snapshot;
    snapshot.reason = 1;
    // The record stands far outside the board's lanes, so it can't pair by nearness with a unit
    // already there. It is urgent and applied three times, while below the cap the second urgent
    // snapshot already makes a missing unit; only the cap can hold it back.
    snapshot.side1.push_back({.id = 5000, .typeKey = 101, .positionX = 50, .positionY = 50});
    applyTimes(match(), snapshot, 3);
    EXPECT_EQ(match().player(1)->units().size(), cap);
}

// ---------------------------------------------------------------------------------------------
// Strikes: the guest gives in after repeated disagreement, or at once on an urgent snapshot

class OnlineStrikesTest : public OnlineFixture {
protected:
    void SetUp() override { startGuest(); }
    GameModule& match() { return guest.match(); }
};

// A snapshot with reason 0 is periodic and one with reason 1 is urgent. keptFor counts the
// snapshots that leave the guest's value alone: four periodic ones are strikes and the fifth is
// obeyed, while an urgent one is obeyed at once. A tower at 10 that is reported at 7 stays at 10
// four times and then drops to 7.
TEST_F(OnlineStrikesTest, ATowerDifferenceIsTakenAtTheFifthPeriodicOrTheFirstUrgentSnapshot) {
    const struct {
        int32_t reason;
        int keptFor;
    } cases[] = {{0, 4}, {1, 0}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.reason);
        Tower& tower = *match().player(2)->tower;
        // Built anew from the guest's present match in each round, so the tower value changed on
        // the next line is the one disagreement about the towers.
        NetSnapshot snapshot = hostView(match(), each.reason);
        snapshot.towerHp2 = static_cast<int16_t>(tower.hitpoints - 3);
        const int32_t before = tower.hitpoints;
        applyTimes(match(), snapshot, each.keptFor);
        EXPECT_EQ(tower.hitpoints, before);
        applyTimes(match(), snapshot, 1);
        EXPECT_EQ(tower.hitpoints, before - 3);
        // Giving in clears the count (index 1 is side 2), so a later disagreement has to earn its
        // strikes from the start.
        EXPECT_EQ(match().towerStrikes[1], 0);
    }
}

// A record without a matching unit earns strikes under the host's id. Periodic snapshots make the
// unit at the sixth and urgent ones at the second, one later than for tower hitpoints. The third
// case also names an id on the guest, 77, which the unit made has to take as its own.
TEST_F(OnlineStrikesTest, AMissingUnitAppearsAtTheSixthPeriodicOrSecondUrgentSnapshot) {
    const struct {
        int32_t reason;
        int32_t peerId;
        int missingFor;
    } cases[] = {{0, 0, 5}, {1, 0, 1}, {0, 77, 5}};
    // Raised before each use, so the cases report 501, 502 and 503. Strikes are kept by this id,
    // and a fresh one starts each case from none.
    int32_t hostId = 500;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.reason * 100 + each.peerId);
        NetSnapshot snapshot = hostView(match(), each.reason);
        snapshot.side2.push_back(
            {.id = ++hostId, .peerId = each.peerId, .typeKey = 102, .positionX = 5, .positionY = 0});
        const size_t before = match().player(2)->units().size();
        applyTimes(match(), snapshot, each.missingFor);
        EXPECT_EQ(match().player(2)->units().size(), before);
        applyTimes(match(), snapshot, 1);
        ASSERT_EQ(match().player(2)->units().size(), before + 1);
        const Elemental& made = *match().player(2)->units().back();
        // The new unit is paired from the moment it is made, so the next snapshot finds it by id
        // and doesn't count it as missing again.
        EXPECT_EQ(made.peerNetId, static_cast<uint32_t>(hostId));
        EXPECT_EQ(made.transform.position.x, 5);
        if (each.peerId != 0)
            EXPECT_EQ(made.netId, 77u);
        // The strike entry goes once the unit exists; left behind, it would stay in the table for
        // an id that is no longer missing.
        EXPECT_FALSE(match().unitStrikes.contains(static_cast<uint32_t>(hostId)));
    }
}

// The opposite case: the guest has a unit that the host doesn't list. The strikes are kept by the
// guest's own netId and the sixth one kills.
TEST_F(OnlineStrikesTest, ALocalUnitMissingFromSixSnapshotsDiesWithoutKillCredit) {
    Elemental& stray = unitAt(match(), 101, 1, -5);
    const NetSnapshot listing = hostView(match(), 0);
    stray.peerNetId = 0;
    NetSnapshot lacking = hostView(match(), 0);
    lacking.side1.clear();
    // Snapshots that list the unit come between those that lack it, and the count still reaches 5.
    // Strikes for a stray unit therefore add up over the match and aren't cleared by a snapshot
    // that names it.
    for (int i = 0; i < 5; ++i) {
        applyTimes(match(), lacking, 1);
        applyTimes(match(), listing, 1);
    }
    EXPECT_EQ(stray.hitPoints > 0, true);
    EXPECT_EQ(match().strayUnitStrikes.at(stray.netId), 5);
    // Read before the fatal snapshot, to show below that a removal at the host's word adds nothing
    // to the kill statistics.
    const uint64_t kills = match().world().kills.recentKills[0];
    // The sixth snapshot without the unit: its hit points go to 0, and it leaves its side's list
    // and the strike table in the same call.
    applyTimes(match(), lacking, 1);
    EXPECT_EQ(stray.hitPoints, 0);
    EXPECT_TRUE(stray.noKillCredit);
    EXPECT_EQ(match().world().kills.recentKills[0], kills);
    EXPECT_TRUE(match().player(1)->units().empty());
    EXPECT_FALSE(match().strayUnitStrikes.contains(stray.netId));
}

// The capture value is signed, negative for side 1 and positive for side 2, and the lane's maximum
// is 10. A reported 7 is taken as it is, while -25 is cut to -10 and 25 to 10, so a snapshot can't
// push a lane past its own limits.
TEST_F(OnlineStrikesTest, LaneOwnersAndValuesGiveInAtTheFifthOrAtOnceCutToTheMaximum) {
    const struct {
        int32_t reason;
        int keptFor;
        float reported;
        uint8_t owner;
        float expected;
    } cases[] = {{0, 4, 7, 2, 7}, {1, 0, 7, 2, 7}, {1, 0, -25, 1, -10}, {1, 0, 25, 2, 10}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.reported);
        BoardLane& lane = match().board.lanes[1];
        // Back to no owner before the snapshot is built, so that each case begins with a real
        // disagreement about the lane.
        lane.setOwner(nullptr, OwnerReset::Reset);
        NetSnapshot snapshot = hostView(match(), each.reason);
        snapshot.checkpointValue[1] = each.reported;
        snapshot.checkpointOwner[1] = each.owner;
        applyTimes(match(), snapshot, each.keptFor);
        EXPECT_EQ(lane.owner, nullptr);
        applyTimes(match(), snapshot, 1);
        EXPECT_EQ(lane.owner, match().player(each.owner));
        EXPECT_EQ(lane.captureValue, each.expected);
        EXPECT_EQ(match().laneOwnerStrikes[1], 0);
    }
}

// A lane buff of the whole match, with an upgraded definition.
constexpr int32_t kBlessing = 9950;

// The lane's effect is slower to follow than its owner: one urgent snapshot is only a strike and
// the second applies it. Periodic snapshots need five, as for the owner.
TEST_F(OnlineStrikesTest, TheLaneEffectFollowsAtTheFifthOrTheSecondUrgentSnapshot) {
    const struct {
        int32_t reason;
        int keptFor;
    } cases[] = {{0, 4}, {1, 1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.reason);
        BoardLane& lane = match().board.lanes[0];
        // The guest already agrees on the owner, and the value is copied into the snapshot below,
        // so the effect is the one thing left to differ on this lane.
        lane.setOwner(match().player(1), OwnerReset::Reset);
        // The second round would otherwise start with the buff of the first, and there would be
        // nothing to give in to.
        if (lane.laneBuff)
            lane.laneBuff->expire();
        ASSERT_EQ(lane.laneBuff, nullptr);
        NetSnapshot snapshot = hostView(match(), each.reason);
        snapshot.checkpointOwner[0] = 1;
        snapshot.checkpointValue[0] = lane.captureValue;
        snapshot.checkpointEffect[0] = kBlessing;
        applyTimes(match(), snapshot, each.keptFor);
        EXPECT_EQ(lane.laneBuff, nullptr);
        applyTimes(match(), snapshot, 1);
        ASSERT_NE(lane.laneBuff, nullptr);
        EXPECT_EQ(lane.laneBuff->key(), kBlessing);
        // The snapshot's effect field is just a key. The buff's owner comes out as side 1, the
        // side that holds the lane.
        EXPECT_EQ(lane.laneBuff->owner, match().player(1));
    }
}

// Resource rates are taken from the first snapshot, even a periodic one, without strikes.
TEST_F(OnlineStrikesTest, RatesAreTakenWithNoTermsLeft) {
    GamePlayer& side = *match().player(1);
    // Leaves an added term and a factor on the third resource. If they outlived the snapshot, the
    // guest would apply them on top of a number that already is the host's final rate.
    side.resources[2].change(kUnsourced, 3, 2);
    NetSnapshot snapshot = hostView(match(), 0);
    snapshot.resources1 = {1, 2, 3, 4};
    applyTimes(match(), snapshot, 1);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(side.resources[i].value, static_cast<float>(i + 1));
        EXPECT_EQ(side.resources[i].max, static_cast<float>(i + 1));
        EXPECT_EQ(side.resources[i].add, 0);
        EXPECT_EQ(side.resources[i].mult, 1);
    }
}

// The time is taken at the first periodic snapshot. 42.5 has an exact form in both float and
// double, so the two copies can be compared without a tolerance.
TEST_F(OnlineStrikesTest, TheMatchTimeGoesToTheSpawnChannel) {
    NetSnapshot snapshot = hostView(match(), 0);
    snapshot.time = 42.5;
    applyTimes(match(), snapshot, 1);
    EXPECT_EQ(match().context.clock.channels[MatchContext::kSpawnChannel].time, 42.5);
    EXPECT_EQ(match().context.clock.channels[MatchContext::kSpawnChannel].timeF, 42.5f);
}

// A capture match on the guest: flags come from the host's word only.
class OnlineFlagsTest : public OnlineFixture {
protected:
    void SetUp() override { startGuest("data/boards/b3.xml", "data/gamemodes/capture.xml"); }
    GameModule& match() { return guest.match(); }
    // The cast to a reference throws std::bad_cast if the profile started another mode, so a wrong
    // setup fails here and not on a flag check.
    GameCapture& mode() { return dynamic_cast<GameCapture&>(*match().gameMode); }
};

// Follows one flag through three urgent snapshots: the first has it created, the second gives it
// to its carrier, and the third reports it free and takes it away again.
TEST_F(OnlineFlagsTest, AnUnknownFlagIsAskedForAndACarriedOneReportedFreeIsDropped) {
    std::vector<std::array<uint32_t, 3>> heard;
    std::vector<tq::Subscription> listening;
    for (const char* name : {"ServerCreateFlag", "ServerFlagInteract"}) {
        // Copies the first three fields of both kinds of message into one list, in the order of
        // delivery. The subscriptions are declared after that list and so destroyed before it,
        // which keeps the reference held by the handlers valid.
        listening.push_back(match().context.bus.subscribe(name, [&heard](const tq::Message& message) {
            std::array<uint32_t, 3> fields{};
            std::memcpy(fields.data(), message.payload, sizeof fields);
            heard.push_back(fields);
            return true;
        }));
    }
    // Without this the guest would have flags of its own, and the size check below could not tell
    // the requested flag from them.
    mode().flags.clear();
    Elemental& carrier = unitAt(match(), 101, 1, -1);
    // The snapshot names a flag's carrier by the host's id, so the guest's unit needs that id as
    // its peer for the lookup.
    carrier.peerNetId = 9;
    NetSnapshot snapshot = hostView(match(), 1);
    snapshot.flags.push_back({.id = 42, .carrier = 9, .x = 0.5f, .y = 0});
    applyTimes(match(), snapshot, 1);
    // An urgent snapshot asks for the unknown flag right away, and -1 in the strike table stands
    // for a flag that has been asked for.
    EXPECT_EQ(match().flagStrikes.at(42), -1);
    // Delivers the messages that the snapshot queued. The flag is created while they are handled,
    // so it is in the mode's list afterwards.
    match().context.bus.pump();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0][2], 42u);
    // The fields are the carrier's id on the host, its id on the guest (0, not given) and the
    // flag's id.
    EXPECT_EQ(heard[1], (std::array<uint32_t, 3>{9, 0, 42}));
    ASSERT_EQ(mode().flags.size(), 1u);
    CaptureModeFlag& flag = *mode().flags[0];
    // The next snapshot hands the flag over although it is still appearing: the host decided.
    EXPECT_EQ(flag.carrier, 0u);
    applyTimes(match(), snapshot, 1);
    // The flag stores its carrier as the guest's runningId, not as the 9 that the snapshot used.
    EXPECT_EQ(flag.carrier, carrier.runningId);

    // The host now reports the flag free and elsewhere. One urgent snapshot is enough to release
    // it and move it to x = 2.
    snapshot.flags[0].carrier = 0;
    snapshot.flags[0].x = 2;
    log.take();
    applyTimes(match(), snapshot, 1);
    EXPECT_NE(log.take().find("Forcing flag release."), std::string::npos);
    EXPECT_EQ(flag.carrier, 0u);
    EXPECT_EQ(flag.transform().position.x, 2);
}

// Snapshots naming ever new flags log one line each and keep the strike table to what one
// snapshot can name.
TEST_F(OnlineFlagsTest, UnknownFlagsLogOneLinePerSnapshotAndTheirStrikesStayBounded) {
    // With no flags on the guest, each id reported below is unknown to it.
    mode().flags.clear();
    NetSnapshot snapshot = hostView(match(), 0);
    log.take();
    // Each round names 16 new ids, from 100, then 200, up to 500. If entries that are no longer
    // reported stayed in the table, it would hold 80 after the fifth round; the bound of 16 shows
    // that they are dropped.
    for (uint32_t round = 0; round < 5; ++round) {
        snapshot.flags.clear();
        for (uint32_t i = 0; i < static_cast<uint32_t>(NetSnapshot::kMaxFlags); ++i)
            snapshot.flags.push_back({.id = 100 + round * 100 + i});
        applyTimes(match(), snapshot, 1);
        const std::string text = log.take();
        EXPECT_EQ(text, "\nUnknown flag reported. Adding a strike: 16 flags") << round;
        EXPECT_LE(match().flagStrikes.size(), static_cast<size_t>(NetSnapshot::kMaxFlags));
    }
}

// ---------------------------------------------------------------------------------------------
// Matching records to units

class OnlineMatchingTest : public OnlineFixture {
protected:
    void SetUp() override { startGuest(); }
    GameModule& match() { return guest.match(); }

    // A record that names no unit of the guest (its peerId is left out), so that it can pair by
    // key and position alone.
    static NetSnapshot oneRecord(float x, float y) {
        NetSnapshot snapshot;
        snapshot.side1.push_back({.id = 600, .typeKey = 101, .positionX = x, .positionY = y});
        return snapshot;
    }
};

// The distance is measured in x and y together and a distance of exactly 1 still pairs: x = -4 is
// 1 from the unit at -5, but -3.99 is 1.01 away. The point (-5, 1.01) fails on y. At -6 both units
// are 1 away and the one made first wins; -7.5 is 0.5 from the second unit.
TEST_F(OnlineMatchingTest, TheNearestUnitOfTheKeyWithinOnePairsTheFirstOfEquals) {
    const struct {
        float x;
        float y;
        int paired;
    } cases[] = {{-4, 0, 0}, {-5.5f, 0.5f, 0}, {-3.99f, 0, -1}, {-5, 1.01f, -1}, {-6, 0, 0}, {-7.5f, 0, 1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.x + each.y);
        Elemental& near = unitAt(match(), 101, 1, -5);
        Elemental& far = unitAt(match(), 101, 1, -7);
        // A unit of another key right on the reported point. It is nearer than the other two, so
        // pairing that ignored the key would choose it.
        unitAt(match(), 102, 1, each.x, each.y);
        const NetSnapshot snapshot = oneRecord(each.x, each.y);
        match().applySnapshot(snapshot, GameModule::SnapshotScope::Whole);
        EXPECT_EQ(near.peerNetId, each.paired == 0 ? 600u : 0u);
        EXPECT_EQ(far.peerNetId, each.paired == 1 ? 600u : 0u);
        // The next case starts without these units.
        std::vector<Elemental*> live;
        // The pointers are copied before the killing starts, because a dying unit leaves the list
        // that this loop walks.
        for (const auto& unit : match().player(1)->units())
            live.push_back(unit.get());
        for (Elemental* unit : live) {
            match().world().kill(*unit, {});
        }
    }
}

// The record's peerId leads to a unit already paired with the host's id 500, while the record
// itself has id 600. The snapshot is urgent and reports x = 2, which would move a rightly paired
// unit, so the unchanged x shows that the whole record was passed over.
TEST_F(OnlineMatchingTest, ARecordNamingAUnitPairedElsewhereIsReportedAndLeftAlone) {
    Elemental& unit = unitAt(match(), 101, 1, -5);
    unit.peerNetId = 500;
    NetSnapshot snapshot;
    snapshot.reason = 1;
    snapshot.side1.push_back({.id = 600, .peerId = static_cast<int32_t>(unit.netId), .typeKey = 101, .positionX = 2});
    match().applySnapshot(snapshot, GameModule::SnapshotScope::Whole);
    EXPECT_NE(log.take().find("MISSMATCHED ELEMENT: 600 -> 500"), std::string::npos);
    EXPECT_EQ(unit.peerNetId, 500u);
    EXPECT_EQ(unit.transform.position.x, -5);
}

// The records arrive in reverse and half a unit off, yet each one names its unit's netId as
// peerId, and that decides the match. Pairing by place in the list would swap the outer two units.
TEST_F(OnlineMatchingTest, RecordsInAnotherOrderFindTheirOwnUnits) {
    std::vector<Elemental*> units;
    for (float x : {-8.0f, -6.0f, -4.0f})
        units.push_back(&unitAt(match(), 101, 1, x));
    NetSnapshot snapshot = hostView(match(), 1);
    for (NetElementalState& record : snapshot.side1)
        record.positionX += 0.5f;
    std::reverse(snapshot.side1.begin(), snapshot.side1.end());
    match().applySnapshot(snapshot, GameModule::SnapshotScope::Whole);
    for (size_t i = 0; i < units.size(); ++i) {
        // -8, -6 and -4 each moved by 0.5 give -7.5, -5.5 and -3.5.
        EXPECT_EQ(units[i]->transform.position.x, -7.5f + 2.0f * static_cast<float>(i));
        EXPECT_EQ(units[i]->peerNetId, units[i]->netId + kHostIdOffset);
    }
}

// Pairing happens in all three cases and the scope and reason decide the rest. A partial snapshot
// teaches ids only, a whole periodic one leaves the position at -5 the first time, and a whole
// urgent one moves the unit to 2.
TEST_F(OnlineMatchingTest, TheHostOnlyLearnsPeerIdsAndAPeriodicSnapshotTeachesTheGuestNoMore) {
    const struct {
        GameModule::SnapshotScope scope;
        int32_t reason;
        float x;
    } cases[] = {{GameModule::SnapshotScope::Partial, 1, -5},
                 {GameModule::SnapshotScope::Whole, 0, -5},
                 {GameModule::SnapshotScope::Whole, 1, 2}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.x + each.reason);
        Elemental& unit = unitAt(match(), 101, 1, -5);
        NetSnapshot snapshot = hostView(match(), each.reason);
        // The last record belongs to the unit just made; units of earlier cases are still on the
        // side and come before it.
        snapshot.side1.back().positionX = 2;
        snapshot.towerHp1 = 1;
        const int32_t tower = match().player(1)->tower->hitpoints;
        match().applySnapshot(snapshot, each.scope);
        EXPECT_EQ(unit.peerNetId, unit.netId + kHostIdOffset);
        EXPECT_EQ(unit.transform.position.x, each.x);
        // Checked for the partial scope alone, because a whole urgent snapshot does take the
        // reported tower value.
        if (each.scope == GameModule::SnapshotScope::Partial)
            EXPECT_EQ(match().player(1)->tower->hitpoints, tower);
    }
}

// ---------------------------------------------------------------------------------------------
// Two machines over the link

class OnlineLinkTest : public OnlineFixture {};

TEST_F(OnlineLinkTest, AGuestsCastRunsThereOnlyAfterTheHostsEchoAndTheNextSnapshotPairsTheUnits) {
    constexpr int kLatency = 2;
    startBoth(kLatency);
    // The skill charges from the side's income first.
    GamePlayer& caster = *guest.match().player(2);
    // Tries once per frame, for up to 900 frames, until the skill can be paid for. The loop stops
    // before another frame runs, so the packet has been sent but hasn't yet reached the host.
    for (int f = 0; f < 900 && caster.skills[0]->castNow(caster) != CastResult::Cast; ++f)
        link->frame();
    // Type 7 is the packet of a used skill. So far there is just the guest's own; the host's echo
    // makes it 2 further down.
    ASSERT_EQ(link->sentOfType[7], 1);
    EXPECT_TRUE(guest.match().player(2)->units().empty());
    int frames = 0;
    while (guest.match().player(2)->units().empty() && frames < 30) {
        link->frame();
        ++frames;
    }
    ASSERT_EQ(guest.match().player(2)->units().size(), 1u);
    ASSERT_EQ(host.match().player(2)->units().size(), 1u);
    // There and back again.
    EXPECT_GE(frames, 2 * kLatency + 1);
    // The host's periodic snapshots start a second after the game was ready.
    for (int f = 0; f < 60 + kLatency; ++f)
        link->frame();
    const Elemental& onHost = *host.match().player(2)->units()[0];
    const Elemental& onGuest = *guest.match().player(2)->units()[0];
    // The echoed cast makes a unit on each machine with an id of its own. The host's snapshot then
    // tells the guest which of them belong together.
    EXPECT_EQ(onGuest.peerNetId, onHost.netId);
    EXPECT_EQ(link->sentOfType[7], 2);
    // Pairing goes one way here: the guest learns the host's id, while the host's unit still has
    // no peer id.
    EXPECT_EQ(onHost.peerNetId, 0u);
}

// The host decides a guest's cast before echoing it: one it refuses (its copy of the skill still
// cooling past the second a cast is held) is never echoed, and the guest makes nothing the host
// did not; one held until the host's copy is ready runs on both. The link takes half a second each
// way, in which the host's copy is made to cool.
TEST_F(OnlineLinkTest, TheGuestRunsOnlyTheCastsTheHostRan) {
    constexpr int kLatency = 30;
    startBoth(kLatency);
    GamePlayer& caster = *guest.match().player(2);
    // The host's copy of the same skill, the one the guest casts from slot 0 of side 2. Its
    // cooldown decides whether the host runs the cast.
    Cooldown& hostsCopy = *host.match().player(2)->skills[0]->cooldown;
    const auto castOnGuest = [&] {
        for (int f = 0; f < 900 && caster.skills[0]->castNow(caster) != CastResult::Cast; ++f)
            link->frame();
    };
    // Returns the highest number of units seen in any of the frames, not the last one, so a unit
    // that appeared and was gone again would still be noticed.
    const auto unitsAfter = [&](int frames) {
        size_t most = 0;
        for (int f = 0; f < frames; ++f) {
            link->frame();
            most = std::max(most, guest.match().player(2)->units().size());
        }
        return most;
    };
    castOnGuest();
    // Started when the packet is already on its way. It arrives 30 frames later with about 4.5 of
    // the 5 seconds left, more than the one second a cast is held, so the host drops it.
    hostsCopy.start(5);
    EXPECT_EQ(unitsAfter(180), 0u);
    EXPECT_TRUE(host.match().player(2)->units().empty());

    castOnGuest();
    // Clears what may be left of the 5 seconds. The new cooldown of 1 second has about half a
    // second to go when the packet arrives, so the cast is held and then run. With the way back,
    // that fits well within the 180 frames watched.
    hostsCopy.reset();
    hostsCopy.start(1);
    EXPECT_EQ(unitsAfter(180), 1u);
    EXPECT_EQ(host.match().player(2)->units().size(), 1u);
}

// The fixed fronts hold every lane for good: its maximum and its owner's value are infinite.
TEST_F(OnlineLinkTest, LanesHeldForGoodTravelInTheHostsSnapshots) {
    const std::string profile = files.write(
        "fixed.xml", std::string("<gameprofile><gamemode>data/gamemodes/combat.xml</gamemode>"
                                 "<board>data/boards/b5.xml</board><map>data/maps/combat.xml</map><network/>"
                                 "<geffect id=\"23\"/>") +
                         kPlayers + "</gameprofile>");
    startBoth(1, profile);
    // Ninety frames take in the first second, after which the periodic snapshots start, and leave
    // time for one to cross.
    for (int f = 0; f < 90; ++f)
        link->frame();
    const std::vector<BoardLane>& lanes = host.match().board.lanes;
    // Makes sure that the profile did give an infinite lane; without one the comparison below
    // would say nothing about such values.
    ASSERT_TRUE(std::ranges::any_of(lanes, [](const BoardLane& lane) { return std::isinf(lane.captureValue); }));
    EXPECT_GT(guest.snapshot.sequence, 0);
    // Infinity equals itself, so the arrays can be compared directly. The sequence above 0 has
    // already shown that the guest's snapshot came over the link.
    EXPECT_EQ(guest.snapshot.checkpointValue, host.snapshot.checkpointValue);
    EXPECT_EQ(log.text().find("Snapshot refused"), std::string::npos) << log.text();
}

TEST_F(OnlineLinkTest, ACastTakesItsSideFromTheSenderAndComesBackWithTargetsExchanged) {
    startBoth(0);
    std::vector<std::array<uint32_t, 4>> onHost;
    std::vector<std::array<uint32_t, 4>> onGuest;
    // Makes a handler that copies four fields of each message into the given list. It holds the
    // list by reference, so both lists are declared before the subscriptions that use them.
    const auto recorder = [](std::vector<std::array<uint32_t, 4>>& into) {
        return [&into](const tq::Message& message) {
            std::array<uint32_t, 4> fields{};
            std::memcpy(fields.data(), message.payload, sizeof fields);
            into.push_back(fields);
            return true;
        };
    };
    const tq::Subscription a = host.harness.bus.subscribe("Player_SkillExecute", recorder(onHost));
    const tq::Subscription b = guest.harness.bus.subscribe("Player_SkillExecute", recorder(onGuest));
    const uint32_t target = 0x8000'0000u;
    // A unit skill the host's side 2 holds charged, so that the host runs the cast and echoes it;
    // the guest's packet claims side 1.
    Skill& hostsCopy = *host.match().player(2)->skills[0];
    // Full charge lets the host run the cast as soon as it arrives. Without it there would be no
    // prompt echo and the guest's list would be empty after two frames.
    hostsCopy.charge = hostsCopy.maxCharge;
    const auto key = static_cast<uint32_t>(hostsCopy.key());
    guest.harness.bus.send(messageOf<3>("ClientSkillUsed", {key, target | 3, target | 8}));
    // One frame for each direction, with no added latency.
    link->frame();
    link->frame();
    ASSERT_EQ(onHost.size(), 1u);
    // The packet has three fields and the executed cast four: the host puts the sender's side, 2,
    // in front.
    EXPECT_EQ(onHost[0], (std::array<uint32_t, 4>{2, key, target | 3, target | 8}));
    ASSERT_EQ(onGuest.size(), 1u);
    // The echo names the same side and key, but the two targets have changed places: 3 and 8 on
    // the host arrive as 8 and 3.
    EXPECT_EQ(onGuest[0], (std::array<uint32_t, 4>{2, key, target | 8, target | 3}));
}

TEST_F(OnlineLinkTest, TheHostsEventsReachTheGuestAfterAnUrgentSnapshot) {
    startBoth(0);
    Elemental& attacker = unitAt(host.match(), 101, 2, 8);
    // The guest has its twin, paired by the urgent snapshot before the event.
    Elemental& twin = unitAt(guest.match(), 101, 2, 8);
    // Both units have to be past spawning, the attacker on the host and its twin on the guest,
    // before the hit is posted.
    while (attacker.state == ElementalState::Spawning || twin.state == ElementalState::Spawning)
        link->frame();
    const int32_t before = guest.match().player(1)->tower->hitpoints;
    // Periodic snapshots may have gone out during the wait, so the test compares with this count
    // and not with zero.
    const int snapshots = link->sentOfType[8];
    host.match().postTowerHitEvent(attacker, *host.match().player(1)->tower);
    // Type 8 is the snapshot and type 10 the tower hit. Both are sent inside the post itself,
    // before a frame runs.
    EXPECT_EQ(link->sentOfType[8], snapshots + 1);
    EXPECT_EQ(link->sentOfType[10], 1);
    link->frame();
    link->frame();
    EXPECT_LT(guest.match().player(1)->tower->hitpoints, before);
    EXPECT_EQ(log.text().find("WARNING"), std::string::npos);
}

// Each entry of the sent list is a packet type and a snapshot's reason, with -1 for packets that
// aren't snapshots. An event therefore has to give {8, 1} and then its own type, so that the guest
// has the host's state before it replays the event.
TEST_F(OnlineLinkTest, EachHostEventAndCastLeavesJustAfterAnUrgentSnapshotAndTheGameEndAlone) {
    startBoth(0);
    const struct {
        const char* name;
        int type;
        uint32_t bytes;
    } cases[] = {
        {"ClientSkillUsed", 7, 12},       {"HostCombatEvent", 9, 16},   {"HostTowerHitEvent", 10, 12},
        {"HostCheckpointCapture", 11, 12}, {"HostCreateElemental", 12, 8}, {"HostGraveyardSpawn", 13, 4},
        {"HostGEAutoCast", 14, 0},        {"HostCreateFlag", 15, 12},   {"HostFlagInteract", 16, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link->sent.clear();
        tq::Message message(c.name);
        // The size alone is set to what the message's kind requires; the field values don't
        // matter, as the test looks at what is sent and in which order.
        message.size = c.bytes;
        host.harness.bus.send(message);
        EXPECT_EQ(link->sent, (std::vector<std::pair<int, int32_t>>{{8, 1}, {c.type, -1}}));
    }
    link->sent.clear();
    tq::Message end("HostGameEnd");
    end.payload[0] = 1;
    end.size = 1;
    host.harness.bus.send(end);
    // The game end has no snapshot in front of it, unlike the events above.
    EXPECT_EQ(link->sent, (std::vector<std::pair<int, int32_t>>{{17, -1}}));
}

// The one payload byte is the winning side, 1 or 2, and the server counts the win at index side -
// 1: side 2 raises peers[1]. The pairings of both machines go into one counter, which therefore
// ends at 2.
TEST_F(OnlineLinkTest, TheHostsGameEndCountsOnItsServerAndPairsBothAgain) {
    startBoth(0);
    int paired = 0;
    std::vector<tq::Subscription> heard;
    for (SimulatedMachine* machine : {&host, &guest})
        heard.push_back(machine->harness.bus.subscribe("SeverPlayersPaired", [&](const tq::Message&) {
            ++paired;
            return true;
        }));
    tq::Message end("HostGameEnd");
    end.payload[0] = 2;
    end.size = 1;
    // Queued and not sent, so that the message is delivered within the host's next frame.
    host.harness.bus.enqueue(end);
    link->frame();
    link->frame();
    EXPECT_EQ(host.net.matchState().peers[1].victories, 1);
    EXPECT_EQ(host.net.matchState().peers[0].victories, 0);
    EXPECT_EQ(paired, 2);
}

TEST_F(OnlineLinkTest, TheHostsEndSendsAnUrgentSnapshotThatEndsTheGuestAlike) {
    startBoth(0);
    // A capture of its own, started after both matches have begun, so that the search below reads
    // the end of the match and not its start.
    tq::test::LogCapture log;
    // An uneven value that the guest can only know from the host. Its log line can name "towers 4
    // and 0" only if the urgent snapshot brought this tower over as well.
    host.match().player(1)->tower->hitpoints = 4;
    host.match().player(2)->tower->setHitpoints(0);
    link->frame();
    ASSERT_FALSE(host.match().inProgress);
    EXPECT_EQ(host.snapshot.reason, 1);
    for (int f = 0; f < 3; ++f)
        link->frame();
    EXPECT_EQ(guest.match().player(2)->tower->hitpoints, 0);
    EXPECT_EQ(guest.match().lastResult, host.match().lastResult);
    // Both machines log the same end.
    const std::string text = log.text();
    const std::string line = "Match ended: side 1 won; towers 4 and 0";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // Both machines write to the same log, so the second line is looked for from just behind the
    // first.
    EXPECT_NE(text.find(line, first + 1), std::string::npos) << text;
}

// A unit the host's global effect made reaches the guest by an urgent snapshot before the host's
// word about it (queued for the next frame): the word makes no twin.
TEST_F(OnlineLinkTest, AnAnnouncedUnitIsMadeOnceOnTheGuest) {
    startBoth(0);
    Elemental& made = unitAt(host.match(), 101, 1, -6);
    host.harness.bus.enqueue(messageOf<2>("HostCreateElemental", {101u, made.netId}));
    // The first of two urgent snapshots. The queued message sends another just before its own
    // packet, and a missing unit is made at the second urgent one. When the host's word arrives,
    // the guest already has a unit with this peer id.
    host.net.sendSnapshot(1);
    const auto twins = [&] {
        return std::ranges::count_if(guest.match().player(1)->units(),
                                     [&](const auto& unit) { return unit->peerNetId == made.netId; });
    };
    for (int f = 0; f < 4; ++f)
        link->frame();
    EXPECT_EQ(twins(), 1);
    for (int f = 0; f < 120; ++f)
        link->frame();
    // Two more seconds, in which periodic snapshots arrive, must not add a twin either.
    EXPECT_EQ(twins(), 1);
    EXPECT_EQ(guest.match().player(1)->units().size(), host.match().player(1)->units().size());
}

// A message changes its prefix on the way: what the host posts as "Host..." is heard on the guest
// as "Server...", with its size kept. An empty message crosses too and arrives with size 0.
TEST_F(OnlineLinkTest, TheGlobalEffectsMessagesCrossTheLink) {
    startBoth(0);
    std::vector<std::pair<std::string, uint32_t>> heard;
    std::vector<tq::Subscription> listening;
    for (const char* name : {"ServerCreateElemental", "ServerGEAutoCast"}) {
        // The name is captured by value because the loop variable changes, while the list is
        // captured by reference to collect from both handlers.
        listening.push_back(guest.harness.bus.subscribe(name, [&heard, name](const tq::Message& message) {
            heard.emplace_back(name, message.size);
            return true;
        }));
    }
    host.harness.bus.send(messageOf<2>("HostCreateElemental", {101u, 4}));
    host.harness.bus.send(tq::Message("HostGEAutoCast"));
    link->frame();
    link->frame();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (std::pair<std::string, uint32_t>{"ServerCreateElemental", 8}));
    EXPECT_EQ(heard[1], (std::pair<std::string, uint32_t>{"ServerGEAutoCast", 0}));
    // The host has no unit 4 here, just the message about it, so the guest made this unit on the
    // message alone.
    ASSERT_EQ(guest.match().player(1)->units().size(), 1u);
    EXPECT_EQ(guest.match().player(1)->units()[0]->peerNetId, 4u);
}

// ---------------------------------------------------------------------------------------------
// The peer's departure

class OnlineDepartureTest : public OnlineFixture {
protected:
    enum class Departure { Cut, GuestLeaves, HostLeaves };

    // Plays one way of parting on a match that has just begun. The three frames let the notice
    // arrive and each match act on it; after that the link must no longer count a game as running.
    void depart(Departure departure) {
        startBoth(0);
        if (departure == Departure::Cut)
            link->cut();
        else
            link->leave(departure == Departure::GuestLeaves ? guest : host);
        for (int f = 0; f < 3; ++f)
            link->frame();
        EXPECT_FALSE(link->gameRunning());
    }
};

// With the link cut, neither side can be said to have left, so each machine sees an error and ends
// with a tie.
TEST_F(OnlineDepartureTest, ACutLinkEndsBothMatchesWithoutAWinner) {
    depart(Departure::Cut);
    for (SimulatedMachine* machine : {&host, &guest}) {
        EXPECT_EQ(machine->match().lastResult, MatchResult::Tie);
        EXPECT_TRUE(machine->match().context.role.peerLeft);
        EXPECT_TRUE(machine->match().context.role.peerError);
    }
}

TEST_F(OnlineDepartureTest, WhoStaysWinsWhenThePeerLeaves) {
    depart(Departure::GuestLeaves);
    EXPECT_EQ(host.match().lastResult, MatchResult::Side1Won);
    EXPECT_FALSE(host.match().context.role.peerError);
    // The machine that left gets no result at all, not a defeat.
    EXPECT_EQ(guest.match().lastResult, std::nullopt);
}

// A win by the peer's departure was not played: it unlocks none of the achievements of a match's
// end, though every tower strike of the match (there was none) was a giant's and a weak unit's.
TEST_F(OnlineDepartureTest, AWinByTheDepartureUnlocksNoAchievementOfTheMatchsEnd) {
    // Set up before depart, which loads and begins the match, so that the achievements are
    // listening when it ends.
    MatchAchievements achievements(host.harness);
    depart(Departure::GuestLeaves);
    ASSERT_EQ(host.match().lastResult, MatchResult::Side1Won);
    // Both flags are still true because no strike has cleared them. This confirms that the
    // conditions would be met, and that the achievements stay locked because of the departure.
    ASSERT_TRUE(host.match().allGiantStrikes && host.match().allWeakStrikes);
    const AchievementsControl& unlocked = achievements.rig.control;
    EXPECT_FALSE(unlocked.isUnlocked(15));
    EXPECT_FALSE(unlocked.isUnlocked(17));
}

TEST_F(OnlineDepartureTest, AGuestLeftByTheHostWinsToo) {
    depart(Departure::HostLeaves);
    EXPECT_EQ(guest.match().lastResult, MatchResult::Side2Won);
    EXPECT_TRUE(guest.match().context.role.peerLeft);
    EXPECT_EQ(host.match().lastResult, std::nullopt);
}

// The reason is the first payload byte. A 2 means an error and ends in a tie; an empty payload is
// a plain departure, which the guest wins as side 2.
TEST_F(OnlineLinkTest, ABrokenLinkWithReasonTwoIsAnErrorAndNoReasonIsAPlainDeparture) {
    startGuest();
    const struct {
        std::vector<uint8_t> payload;
        bool error;
    } cases[] = {{{2}, true}, {{}, false}};
    for (const auto& each : cases) {
        // Begins the match anew for each case, as the departure before has ended it and left a
        // result.
        guest.harness.begin();
        tq::Message message("PeerDisconected");
        std::copy(each.payload.begin(), each.payload.end(), message.payload);
        message.size = static_cast<uint32_t>(each.payload.size());
        guest.harness.bus.send(message);
        guest.harness.frame();
        EXPECT_EQ(guest.match().lastResult, each.error ? MatchResult::Tie : MatchResult::Side2Won);
        EXPECT_EQ(guest.match().context.role.peerError, each.error);
    }
}

// The same notice is sent before any match has begun, when nothing may be shown, and then twice on
// the end screen, where it may be shown once.
TEST_F(OnlineLinkTest, OnTheEndScreenTheDepartureShowsOnceAndOutsideAMatchNothingHappens) {
    std::vector<std::string>& shown = guest.shown;
    guest.presentation.screens = [&shown] { return std::make_unique<tq::test::RecordingScreens>(shown); };
    const tq::Message gone("PeerDisconected");
    guest.harness.bus.send(gone);
    EXPECT_TRUE(shown.empty());
    startGuest();
    // Ends the match in the ordinary way, so that the peer's departure finds the end screen and
    // not a running game.
    guest.match().player(1)->tower->setHitpoints(0);
    guest.harness.frame();
    ASSERT_FALSE(guest.match().inProgress);
    // Drops what the start and the end of the match have shown, so that only the departure is left
    // to compare.
    shown.clear();
    guest.harness.bus.send(gone);
    guest.harness.bus.send(gone);
    EXPECT_EQ(shown, std::vector<std::string>{"peer gone"});
    EXPECT_TRUE(guest.match().context.role.peerLeft);
}

// ---------------------------------------------------------------------------------------------
// A whole online match

struct OnlineRun {
    // Empty if that machine's match hadn't ended when the run stopped.
    std::optional<MatchResult> hostResult;
    std::optional<MatchResult> guestResult;
    std::array<int32_t, 2> hostTowers{};
    std::array<int32_t, 2> guestTowers{};
    // One entry for each 600 frames: units of side 1 and side 2 on the host, then the same two on
    // the guest.
    std::vector<std::array<size_t, 4>> counts;
    // Compares every field, so two runs are equal only if their samples during the match agree as
    // well as their ends.
    bool operator==(const OnlineRun&) const = default;
};

class OnlineMatchTest : public OnlineFixture {
protected:
    // As the machine's player casts: announced to the peer.
    static void castOwn(SimulatedMachine& machine, size_t slot) {
        // The machine's own side, so that the host casts for side 1 and the guest for side 2. A
        // skill that isn't ready is simply not cast in that turn.
        GamePlayer& side = *machine.match().player(machine.localSide());
        side.skills[slot]->castNow(side);
    }

    // Three minutes of the shipped online test match, five frames of latency, each side casting its
    // four skills in turn on its own machine, at times that leave every cast echoed by the counts.
    OnlineRun play() {
        OnlineRun run;
        startBoth(5, "data/bralls/test/online.xml");
        constexpr int kFrames = 3 * 60 * 60;
        for (int f = 0; f < kFrames && host.match().inProgress; ++f) {
            // The host casts at frames 10, 100, 190 and 280 from slots 0 to 3 and begins again at
            // 370; the guest does so from frame 60, every 120 frames.
            if (f % 90 == 10)
                castOwn(host, (f / 90) % 4);
            if (f % 120 == 60)
                castOwn(guest, (f / 120) % 4);
            link->frame();
            // Samples at frames 599, 1199 and so on. The closest host cast before a sample is 19
            // frames back (1180 before 1199) and needs 5 to cross; a guest's cast is at least 59
            // back and needs about 10 for the way there and back.
            if (f % 600 == 599) {
                run.counts.push_back({host.match().player(1)->units().size(), host.match().player(2)->units().size(),
                                      guest.match().player(1)->units().size(), guest.match().player(2)->units().size()});
            }
        }
        // The loop stops with the host's match. These 20 frames are four times the latency, enough
        // for the host's last packets to reach the guest and end its match too.
        for (int f = 0; f < 20; ++f)
            link->frame();
        run.hostResult = host.match().lastResult;
        run.guestResult = guest.match().lastResult;
        for (int side = 1; side <= 2; ++side) {
            run.hostTowers[side - 1] = host.match().player(side)->tower->hitpoints;
            run.guestTowers[side - 1] = guest.match().player(side)->tower->hitpoints;
        }
        // The link goes before the matches it joins. Unloading both machines leaves the fixture
        // ready for another startBoth, as the test calls play twice.
        link.reset();
        host.harness.unload();
        guest.harness.unload();
        return run;
    }
};

TEST_F(OnlineMatchTest, ASeededOnlineMatchEndsAlikeOnBothMachinesTwice) {
    const OnlineRun first = play();
    EXPECT_EQ(first.hostResult, first.guestResult);
    EXPECT_EQ(first.hostTowers, first.guestTowers);
    // The match has to last at least 600 frames; without a sample the loop below would check
    // nothing.
    ASSERT_FALSE(first.counts.empty());
    for (size_t i = 0; i < first.counts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first.counts[i][0], first.counts[i][2]);
        EXPECT_EQ(first.counts[i][1], first.counts[i][3]);
    }
    // The second run loads both machines with the same fixed seeds and casts at the same frames,
    // so any difference means that something outside the seeds steers the match.
    EXPECT_EQ(play(), first);
}

} // namespace
