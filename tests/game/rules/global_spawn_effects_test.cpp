/*
 * Checks the global effects that act while a match plays: timed waves, a unit per skill cast, an
 * effect on new units, copies of cast units and the return of dying ones. A recorder placed ahead
 * of the tested effect writes down spawns and casts with the spawn clock's time; a test casts the
 * effect, steps frames up to a time and compares keys, sides and spacings. Units wait in queues
 * that let them out one per delay, so some tests read or fill these directly. The end replays a
 * match from one seed and compares the runs.
 */
#include "game/rules/global_spawn_effects.h"

#include "engine/core/message_bus.h"
#include "game/rules/skill.h"
#include "tests/game/rules/global_effects_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tq::test::expectSpacings;
using tq::test::LogCapture;
using tq::test::SpawnRecord;

// The two flags sit above the key in the first field of the message to the other machine: key 102
// upgraded is 0x40000066, and the same for side 2 is 0xC0000066. Keys have to stay below bit 30.
constexpr uint32_t kUpgradedBit = 1u << 30;
constexpr uint32_t kSide2Bit = 1u << 31;

// Keeps the order of the records, which is the order of spawning, so the result can go straight to
// expectSpacings.
std::vector<double> timesOf(const std::vector<SpawnRecord>& records) {
    std::vector<double> times;
    for (const SpawnRecord& record : records)
        times.push_back(record.time);
    return times;
}

// Keys in order of spawning. Comparing the whole list checks order and number, and that no other
// unit came.
std::vector<SkillKey> keysOf(const std::vector<SpawnRecord>& records) {
    std::vector<SkillKey> keys;
    for (const SpawnRecord& record : records)
        keys.push_back(record.key);
    return keys;
}

class GlobalSpawnEffectsTest : public tq::test::GlobalEffectsFixture {
protected:
    // The units of the side made after the time.
    std::vector<SpawnRecord> spawnedSince(double time, int number) {
        // Strictly later than the time: a unit recorded at that very instant, before a frame has
        // moved the clock, is left out.
        std::vector<SpawnRecord> found;
        for (const SpawnRecord& record : recorder->spawned)
            if (record.time > time && record.side == number)
                found.push_back(record);
        return found;
    }
    // A wave maker of one entry per key, count 1 each, built in place.
    GEAutoSpawn& spawner(const std::vector<GEAutoSpawn::Wave>& waves, float loop, float delay) {
        // The figures come from the arguments instead of data. minLoop and loopDecay keep their
        // defaults unless the test sets them.
        auto& made = bare<GEAutoSpawn>(10019, EffectSlotKind::None, -1);
        made.waves = waves;
        made.loop = loop;
        made.delay = delay;
        return made;
    }
};

// ---------------------------------------------------------------------------------------------
// Waves

TEST_F(GlobalSpawnEffectsTest, WavesShrinkTheirSpacingEntryByEntryDownToTheLeastLoop) {
    auto& global = loaded<GEAutoSpawn>(10019);
    EXPECT_EQ(global.loop, 20);
    EXPECT_EQ(global.minLoop, 10);
    EXPECT_EQ(global.loopDecay, 0.25f);
    EXPECT_EQ(global.delay, 1);
    ASSERT_EQ(global.waves.size(), 3u);
    const double cast = spawnNow();
    castGlobal(global);
    // watch notes the clock when nextWave changes, which happens once per wave. The eight spacings
    // below add up to 127.5 seconds and one more wave would come at 138.75, so 135 takes in nine
    // waves with room for frame rounding.
    const std::vector<double> waves = watch(global.nextWave, cast + 135);
    ASSERT_FALSE(waves.empty());
    // The first wave comes at the first step, a frame after the cast.
    EXPECT_LE(waves[0] - cast, kFrame + 1e-9);
    // Within a pass each spacing is three quarters of the one before: 20, 15, 11.25. With the
    // first entry it starts over at 20 instead of going on to about 8.4.
    expectSpacings(waves, {20, 15, 11.25, 20, 15, 11.25, 20, 15});
    // The field ends at the least loop although the spacings still start over at 20, so waves are
    // timed by nextWave and not by this value.
    EXPECT_EQ(global.loop, 10);
    for (int number = 1; number <= 2; ++number) {
        // Each wave's one unit, in the order of the entries.
        const std::vector<SpawnRecord> units = spawnedSince(cast, number);
        EXPECT_EQ(keysOf(units), (std::vector<SkillKey>{101, 102, 103, 101, 102, 103, 101, 102, 103})) << number;
    }
}

TEST_F(GlobalSpawnEffectsTest, OneWaveEntryComesEveryLoop) {
    GEAutoSpawn& global = spawner({{.id = 101, .count = 1}}, 20, 1);
    global.minLoop = 10;
    global.loopDecay = 0.25f;
    const double cast = spawnNow();
    castGlobal(global);
    // With a single entry each wave is the first of its pass, so the decay does not show. Waves
    // come at about 0, 20, 40 and 60 seconds, and 62 stops well before the next.
    expectSpacings(watch(global.nextWave, cast + 62), {20, 20, 20});
}

TEST_F(GlobalSpawnEffectsTest, AWaveLetsItsUnitsOutOnePerDelay) {
    // A loop of 100 keeps a second wave out of the five seconds watched.
    GEAutoSpawn& global = spawner({{.id = 102, .count = 3}}, 100, 1);
    const double cast = spawnNow();
    castGlobal(global);
    const std::vector<double> waves = watch(global.nextWave, cast + 5);
    ASSERT_EQ(waves.size(), 1u);
    for (int number = 1; number <= 2; ++number) {
        const std::vector<SpawnRecord> units = spawnedSince(cast, number);
        ASSERT_EQ(units.size(), 3u);
        // The first unit waits a delay after its wave too, so the three come about 1, 2 and 3
        // seconds after it.
        expectSpacings({waves[0], units[0].time, units[1].time, units[2].time}, {1, 1, 1});
    }
}

TEST_F(GlobalSpawnEffectsTest, MiddleUnitsStepTowardTheOtherSideBeforeTheyArePlaced) {
    GEAutoSpawn& global = spawner({{.id = 101, .count = 1, .middle = true}}, 100, 0.5f);
    const double cast = spawnNow();
    castGlobal(global);
    runTo(cast + 1);
    const std::vector<SpawnRecord> one = spawnedSince(cast, 1);
    const std::vector<SpawnRecord> two = spawnedSince(cast, 2);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    // Both stood where a held unit of the key stands; side 1's stepped +1, side 2's -1.
    EXPECT_FLOAT_EQ(one[0].x - two[0].x, 2.0f);
    // The unit has to be listed in the lane under its stepped x, which is why the step must come
    // before the placing.
    EXPECT_EQ(match().board.laneAt(one[0].x)->units.front(), one[0].unit);
}

TEST_F(GlobalSpawnEffectsTest, BouncingWavesWaitForATowerStrikeThenAlternateFromTheStruckSide) {
    auto& global = loaded<GEAutoSpawn>(10027);
    ASSERT_TRUE(global.bounce.enabled);
    const double cast = spawnNow();
    castGlobal(global);
    // Thirty seconds is longer than the 20 between the first two waves, so waves that did not wait
    // for a strike would have shown.
    runTo(cast + 30);
    EXPECT_TRUE(spawnedSince(cast, 1).empty());
    EXPECT_TRUE(spawnedSince(cast, 2).empty());

    // A tornado's strike decides nothing.
    Elemental tornado(match().context, 4, 5, Variant::Basic);
    // Owned by side 2 like the striker below, so the kind of unit is what sets the two strikes
    // apart.
    tornado.owner = &side(2);
    side(1).notifyTowerHit(&tornado);
    runTo(cast + 31);
    EXPECT_TRUE(spawnedSince(cast, 1).empty());

    // Side 2 strikes side 1's tower: side 1 gets the first wave, then side 2, then side 1.
    Elemental& striker = unitOf(104, 2);
    side(1).notifyTowerHit(&striker);
    const double struck = spawnNow();
    // The waves fall about 0, 20 and 35 seconds after the strike. The extra 2 seconds leave time
    // for the last unit's delay.
    runTo(struck + 20 + 15 + 2);
    const std::vector<SpawnRecord> one = spawnedSince(struck, 1);
    const std::vector<SpawnRecord> two = spawnedSince(struck, 2);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_LT(one[0].time, two[0].time);
    EXPECT_LT(two[0].time, one[1].time);
    // The entries advance by wave and not by side: 101 and 103 go to side 1, and 102, between
    // them, to side 2.
    EXPECT_EQ(keysOf(one), (std::vector<SkillKey>{101, 103}));
    EXPECT_EQ(keysOf(two), (std::vector<SkillKey>{102}));
}

TEST_F(GlobalSpawnEffectsTest, OnlyTheDecidingMachineMakesWavesAndOnlineItTellsTheOther) {
    {
        // The guest waits for the host's units.
        context().role.authoritative = false;
        // With a loop of 5 seconds several waves would fall within the 12 run below, so an empty
        // record means that none was made.
        GEAutoSpawn& global = spawner({{.id = 101, .count = 1}}, 5, 0.5f);
        const double cast = spawnNow();
        castGlobal(global);
        runTo(cast + 12);
        EXPECT_TRUE(spawnedSince(cast, 1).empty() && spawnedSince(cast, 2).empty());
        // Ended before the role is given back, or its waves would mix with those of the wave maker
        // below.
        global.expire();
        context().role.authoritative = true;
    }
    context().role.online = true;
    std::vector<std::array<uint32_t, 2>> told;
    tq::Subscription listening = harness.bus.subscribe("HostCreateElemental", [&](const tq::Message& message) {
        EXPECT_EQ(message.size, 8u);
        std::array<uint32_t, 2> fields{};
        // The payload is read as two 32-bit fields: the key with its flags, then the net id of the
        // unit made here.
        std::memcpy(fields.data(), message.payload, sizeof fields);
        told.push_back(fields);
        return true;
    });
    GEAutoSpawn& global = spawner({{.id = 102, .enhanced = true, .count = 1}}, 100, 0.5f);
    const double cast = spawnNow();
    castGlobal(global);
    runTo(cast + 1);
    const std::vector<SpawnRecord> one = spawnedSince(cast, 1);
    const std::vector<SpawnRecord> two = spawnedSince(cast, 2);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_TRUE(one[0].upgraded);
    // One message per unit, side 1's first.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], (std::array<uint32_t, 2>{102 | kUpgradedBit, one[0].unit->netId}));
    EXPECT_EQ(told[1], (std::array<uint32_t, 2>{102 | kUpgradedBit | kSide2Bit, two[0].unit->netId}));
}

TEST_F(GlobalSpawnEffectsTest, AKeyWithoutAUnitUsesUpItsEntryAndMakesNothing) {
    LogCapture captured;
    GEAutoSpawn& global = spawner({{.id = 199, .count = 2}, {.id = 101, .count = 1}}, 3, 0.5f);
    const double cast = spawnNow();
    castGlobal(global);
    // The first wave is the two entries of 199, and the second, 3 seconds later, the one of 101,
    // due at about 3.5 with its delay. Had the entries without a unit stayed at the head of the
    // queue, 101 would not have come out.
    runTo(cast + 4.5);
    EXPECT_EQ(keysOf(spawnedSince(cast, 1)), (std::vector<SkillKey>{101}));
    EXPECT_TRUE(global.queue1.entries.empty());
    EXPECT_NE(captured.text().find("key 199 makes no unit"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// A unit per skill

TEST_F(GlobalSpawnEffectsTest, FireSkillsGiveTheirCasterAnUpgradedUnitOfTheFireKey) {
    auto& global = loaded<GEAutoElemental>(10016);
    EXPECT_EQ(global.fireKey, 102);
    EXPECT_EQ(global.airKey, 0);
    EXPECT_EQ(global.banned, (std::unordered_set<SkillKey>{103}));
    castGlobal(global);
    struct Case {
        const char* name;
        int side;
        // Bar slots hold 101 (air), 102, 103 (fire), 104.
        int slot;
        bool banFire;
        bool authoritative;
        size_t made;
    };
    const Case cases[] = {
        {"side 1's fire skill", 1, 2, false, true, 1},
        {"side 2's fire skill", 2, 2, false, true, 1},
        {"an air skill, no air key", 1, 0, false, true, 0},
        {"a banned fire skill", 1, 2, true, true, 0},
        {"on the guest", 2, 2, false, false, 0},
    };
    for (const Case& c : cases) {
        // Replaces the ban read from data, which names 103, the very skill most cases cast from
        // slot 2.
        global.banned = c.banFire ? std::unordered_set<SkillKey>{103} : std::unordered_set<SkillKey>{};
        context().role.authoritative = c.authoritative;
        // The recorder still holds the units of earlier cases, so a case is judged by the
        // difference. Asking for key 102 leaves out any unit of the skill's own key, 103.
        const size_t before = recorder->spawnedBy(c.side, 102).size();
        // No frame runs between this cast and the count, so the extra unit has to be made within
        // the cast itself.
        ASSERT_EQ(side(c.side).castSkill(c.slot, nullptr, nullptr, nullptr, CastForce::Forced), CastResult::Cast)
            << c.name;
        const std::vector<SpawnRecord> made = recorder->spawnedBy(c.side, 102);
        ASSERT_EQ(made.size() - before, c.made) << c.name;
        if (c.made > 0)
            EXPECT_TRUE(made.back().upgraded) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// An effect on every new unit

TEST_F(GlobalSpawnEffectsTest, NewTierOneUnitsGetTheEffectOnceMutedAndNoOtherUnitDoes) {
    // Comes before the first unit, so that the haste it gets has a recording visual and the log
    // can show that it was muted before its cast.
    giveVisualsTo(204);
    auto& global = loaded<GEAutoEffect>(10012);
    EXPECT_EQ(global.effectKey, 204);
    EXPECT_FALSE(global.tier2);
    castGlobal(global);
    const auto hasteOn = [&](const Elemental& unit) { return unit.countEffectsWithKey(204); };

    Elemental& plain = unitOf(101, 1);
    EXPECT_EQ(hasteOn(plain), 1);
    EXPECT_EQ(recorder->castsOf(204).size(), 1u);
    EXPECT_EQ(log, (tq::test::HookLog{"fx muted", "fx cast"}));
    EXPECT_TRUE(global.done.contains(plain.runningId));
    // The same unit heard of again gets nothing more.
    global.onUnitSpawned(&plain);
    EXPECT_EQ(hasteOn(plain), 1);

    EXPECT_EQ(hasteOn(unitOf(203, 2)), 0) << "tier 2";
    // A clone inherits the haste of its original, but gets no haste of its own.
    Elemental* clone = plain.clone(&side(1), CloneKind::Copy, CloneMark::Marked);
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(global.done.contains(clone->runningId)) << "clone";
    Elemental* held = match().world().createElemental(1, 2, false, 0, &side(2), true);
    ASSERT_NE(held, nullptr);
    // Set between making and placing, because the effect decides when the unit is placed. A
    // parent's running id is what marks a part of a split unit.
    held->parentRunningId = plain.runningId;
    match().world().placeElemental(*held, nullptr);
    EXPECT_EQ(hasteOn(*held), 0) << "split part";
    Elemental* uncredited = match().world().createElemental(1, 4, false, 0, &side(2), true);
    // Like the parent's id above, this mark has to be there before the placing.
    uncredited->noKillCredit = true;
    match().world().placeElemental(*uncredited, nullptr);
    EXPECT_EQ(hasteOn(*uncredited), 0) << "no kill credit";
    // Still the one cast for the first unit: the clone's haste came along with the copying and not
    // from a cast.
    EXPECT_EQ(recorder->castsOf(204).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Copies of cast units

TEST_F(GlobalSpawnEffectsTest, CastUnitsAreCopiedOnePerDelayWithoutEmptySlots) {
    auto& global = loaded<GEAutoClone>(10017);
    EXPECT_EQ(global.count, 2);
    EXPECT_EQ(global.delay, 0.5f);
    castGlobal(global);
    const double start = spawnNow();
    // The casts overlap the copying. The copies of the first two units take the slots up to about
    // 2 seconds, so those of the unit cast at 1.2 wait their turn and come at about 2.5 and 3.
    for (double at : {0.0, 0.2, 1.2}) {
        runTo(start + at);
        unitOf(101, 1);
    }
    runTo(start + 6);
    std::vector<SpawnRecord> units = recorder->spawnedBy(1, 101);
    // Three cast units and two copies of each. A copy that was copied in turn would push the count
    // past nine.
    ASSERT_EQ(units.size(), 9u);
    // The chain starts at the first cast, as the first copy comes one delay after it.
    std::vector<double> times = {units[0].time};
    // Copies share key and side with the cast units, so the effect's own set of copied ids tells
    // them apart.
    for (const SpawnRecord& record : units)
        if (global.cloned.contains(record.unit->runningId))
            times.push_back(record.time);
    // Two copies of each, every copy half a second after the one before: the copies themselves
    // queue nothing, so no slot stays empty.
    expectSpacings(times, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    EXPECT_TRUE(global.queue.entries.empty());
}

TEST_F(GlobalSpawnEffectsTest, BannedKeysAndUnitsPastTheirFirstStateAreNotCopied) {
    auto& global = loaded<GEAutoClone>(10017);
    global.banned = {102};
    castGlobal(global);
    unitOf(102, 1);
    Elemental* moved = match().world().createElemental(1, 3, false, 0, &side(2), true);
    ASSERT_NE(moved, nullptr);
    // Taken through its states before the placing, so that it is already past the first one when
    // the effect hears of it.
    moved->setState(ElementalState::Spawning);
    moved->setState(ElementalState::Moving);
    match().world().placeElemental(*moved, nullptr);
    EXPECT_TRUE(global.queue.entries.empty());
    // A key without a unit: the entry is used up, nothing made.
    global.queue.append({.key = 199, .player = &side(1), .source = 1}, 1, spawnNow(), global);
    const size_t before = recorder->spawned.size();
    // Two frames are enough, because the entry was appended with the current time and is due at
    // once instead of a delay later.
    frames(2);
    EXPECT_TRUE(global.queue.entries.empty());
    EXPECT_EQ(recorder->spawned.size(), before);
}

TEST_F(GlobalSpawnEffectsTest, AnEntryOfACopyIsSkippedWithoutCostingADelay) {
    // A copy made before, standing for one whose source was queued.
    Elemental& copy = unitOf(101, 2);
    // Cast after the unit above was made, so that unit is not queued by itself and the queue holds
    // just the two entries appended below.
    auto& global = loaded<GEAutoClone>(10017);
    castGlobal(global);
    // The second argument tells which ids are still needed when the set is trimmed; answering true
    // keeps them all.
    global.cloned.insert(copy.runningId, [](uint64_t) { return true; });
    // Stands ahead of the entry for 102, and both are due now. If skipping it cost a delay, 102
    // would come half a second later and not within the single frame stepped below.
    global.queue.append({.key = 101, .player = &side(1), .source = copy.runningId}, 1, spawnNow(), global);
    global.queue.append({.key = 102, .player = &side(1), .source = 999}, 1, spawnNow(), global);
    const double start = spawnNow();
    harness.frame();
    const std::vector<SpawnRecord> made = spawnedSince(start, 1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].key, 102);
    EXPECT_TRUE(global.queue.entries.empty());
}

TEST_F(GlobalSpawnEffectsTest, AQueueHoldsAtMostItsBoundAndSaysSoOnce) {
    LogCapture captured;
    auto& global = loaded<GEAutoClone>(10017);
    // The effect is not cast and no frame runs, so nothing leaves the queue while seventy requests
    // for two units each fill it past its bound.
    for (int i = 0; i < 70; ++i)
        global.queue.append({.key = 101, .player = &side(1), .source = static_cast<uint64_t>(i + 1)}, 2, 0, global);
    EXPECT_EQ(global.queue.entries.size(), PendingUnits::kCapacity);
    const std::string text = captured.text();
    const size_t first = text.find("further units are dropped");
    ASSERT_NE(first, std::string::npos);
    // Searches on from just past the first hit. Many units are dropped here, yet the line may be
    // logged once only.
    EXPECT_EQ(text.find("further units are dropped", first + 1), std::string::npos);
}

TEST(RememberedIdsTest, KeepsOnlyTheIdsStillNeededOnceItHasGrown) {
    RememberedIds ids;
    // Ten of the thousand ids, the multiples of 100, are still needed. Without trimming the set
    // would hold all 1000, far above the bound checked below.
    for (uint64_t id = 1; id <= 1000; ++id)
        ids.insert(id, [](uint64_t kept) { return kept % 100 == 0; });
    // Every trim leaves the needed ids and those inserted since.
    EXPECT_LT(ids.size(), 128u);
    for (uint64_t id = 100; id <= 1000; id += 100)
        EXPECT_TRUE(ids.contains(id)) << id;
    EXPECT_TRUE(ids.contains(1000));
}

// ---------------------------------------------------------------------------------------------
// Dying units brought back

TEST_F(GlobalSpawnEffectsTest, InvertedDeathClonesComeBackForTheOtherSideAndStayThereWithRetrofeed) {
    // retrofeed decides whether a clone may come back again, so the two passes agree up to the
    // first return and part at the clone's own death.
    for (bool retrofeed : {true, false}) {
        auto& global = loaded<GEDeathClone>(10018);
        ASSERT_TRUE(global.skills && global.inverted && global.retrofeed);
        EXPECT_FALSE(global.combat || global.tower);
        EXPECT_EQ(global.count, 1);
        EXPECT_EQ(global.delay, 1);
        global.retrofeed = retrofeed;
        castGlobal(global);

        Elemental& fallen = unitOf(103, 1);
        const double killed = spawnNow();
        killBySkill(fallen);
        // The delay of 1 second, with two frames of slack because the clock moves in whole frames.
        runTo(killed + 1 + 2 * kFrame);
        const std::vector<SpawnRecord> back = spawnedSince(killed, 2);
        ASSERT_EQ(back.size(), 1u) << retrofeed;
        Elemental& clone = *back[0].unit;
        EXPECT_TRUE(clone.isClone);
        EXPECT_EQ(back[0].key, 103);

        // The clone felled again: clone and inversion cancel out, so it stays with side 2.
        const double again = spawnNow();
        killBySkill(clone);
        runTo(again + 1 + 2 * kFrame);
        EXPECT_EQ(spawnedSince(again, 2).size(), retrofeed ? 1u : 0u) << retrofeed;
        EXPECT_TRUE(spawnedSince(again, 1).empty()) << retrofeed;
        // Ends this pass's effect, or the next pass would have two of them bringing units back.
        global.expire();
    }
}

TEST_F(GlobalSpawnEffectsTest, TheCausesChosenDecideWhichDeathsComeBack) {
    auto& global = loaded<GEDeathClone>(10018);
    castGlobal(global);
    Elemental& killer = unitOf(104, 2);
    struct Case {
        const char* name;
        bool combat, skills, tower;
        bool withKiller;
        DeathCause cause;
        bool comesBack;
    };
    const Case cases[] = {
        {"combat kill, combat chosen", true, false, false, true, DeathCause::ByKiller, true},
        {"combat kill, skills only", false, true, false, true, DeathCause::ByKiller, false},
        {"skill death or survived damage, skills chosen", false, true, false, false, DeathCause::WithoutKiller, true},
        {"tower strike, skills only", false, true, false, false, DeathCause::TowerStrike, false},
        {"tower strike, tower chosen", false, false, true, false, DeathCause::TowerStrike, true},
        {"skill death, nothing chosen", false, false, false, false, DeathCause::WithoutKiller, false},
    };
    for (const Case& c : cases) {
        global.combat = c.combat;
        global.skills = c.skills;
        global.tower = c.tower;
        Elemental& unit = unitOf(101, 1);
        // The cause is set and the hook called by hand, so no unit has to fall in play and no
        // frame empties the queue between cases.
        unit.deathCause = c.cause;
        // Side 1's units wait in the second queue because the effect is inverted and brings them
        // back for side 2.
        const size_t before = global.queue2.entries.size();
        global.onUnitDamaged(&unit, c.withKiller ? &killer : nullptr);
        EXPECT_EQ(global.queue2.entries.size() - before, c.comesBack ? 1u : 0u) << c.name;
        // Looked at once, whatever came of it.
        EXPECT_EQ(unit.countEffectsWithKey(global.key()), 0) << c.name;
    }
}

TEST_F(GlobalSpawnEffectsTest, TornadoesUncreditedUnitsAndASuspendedCloneAreIgnoredAndStayAttached) {
    auto& global = loaded<GEDeathClone>(10018);
    castGlobal(global);
    Elemental& uncredited = unitOf(101, 1);
    // Marked after the spawn, when the effect had already attached itself, so the mark has to be
    // read when the damage is heard of.
    uncredited.noKillCredit = true;
    Elemental tornado(match().context, 4, 5, Variant::Basic);
    tornado.owner = &side(1);
    // The tornado is not placed in the world, so the effect is attached by hand to put it in the
    // same state as a spawned unit.
    global.attachUnit(&tornado, UnitAttach::Forced);
    Elemental& whileSuspended = unitOf(102, 1);
    for (Elemental* unit : {&uncredited, &tornado}) {
        global.onUnitDamaged(unit, nullptr);
        // Staying attached sets this apart from a death that was looked at and turned down, after
        // which the effect leaves the unit.
        EXPECT_EQ(unit->countEffectsWithKey(global.key()), 1);
    }
    global.suspended = true;
    global.onUnitDamaged(&whileSuspended, nullptr);
    EXPECT_EQ(whileSuspended.countEffectsWithKey(global.key()), 1);
    EXPECT_TRUE(global.queue1.entries.empty() && global.queue2.entries.empty());
    // The tornado is a local of this test and is gone when the test body returns, while the match
    // lives on. Without this the effect would keep a pointer to a destroyed unit.
    global.detachUnit(&tornado, UnitDetach::AlsoFromUnit);
}

TEST_F(GlobalSpawnEffectsTest, WithoutADelayDeathClonesStillComeASecondApart) {
    auto& global = loaded<GEDeathClone>(10018);
    global.delay = 0;
    global.count = 2;
    castGlobal(global);
    Elemental& fallen = unitOf(101, 1);
    const double killed = spawnNow();
    killBySkill(fallen);
    // For both clones to fit into 1.5 seconds at a spacing of 1, the first has to come within half
    // a second of the death.
    runTo(killed + 1.5);
    const std::vector<SpawnRecord> back = spawnedSince(killed, 2);
    ASSERT_EQ(back.size(), 2u);
    expectSpacings(timesOf(back), {1});
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Determinism

// The figures of every 600th frame, and how many units the match made.
struct GlobalRun {
    // Sampling catches two runs drifting apart in their figures, and the count below catches a
    // difference in units made between samples.
    std::vector<tq::test::FrameFigures> sampled;
    uint64_t made = 0;
    bool operator==(const GlobalRun&) const = default;
};

class GlobalEffectsDeterminismTest : public tq::test::HarnessFixture {
protected:
    // A minute of a five-lane match with copies, turncoats, waves and meteors, both sides casting
    // a unit every second.
    GlobalRun play(tq::test::MatchHarness& match, const std::string& profile) {
        // Non-fatal checks, because a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(match.load(profile, 23));
        EXPECT_TRUE(match.begin());
        // Running ids go on from match to match of one module.
        const uint64_t firstId = match.context().ids.nextRunningId;
        std::vector<tq::test::ScriptedCast> script;
        // Side 1 goes upward through keys 101 to 104, one per second, and side 2 downward from 104
        // half a second later. That makes 60 casts a side.
        for (int frame = 0; frame < 3600; frame += 60) {
            script.push_back({.frame = frame, .side = 1, .key = 101 + (frame / 60) % 4});
            script.push_back({.frame = frame + 30, .side = 2, .key = 104 - (frame / 60) % 4});
        }
        const tq::test::HarnessReport report = match.run(3600, script);
        // The match has to last the whole minute, or there would be fewer samples to compare.
        EXPECT_FALSE(report.ended);
        GlobalRun run{.made = match.context().ids.nextRunningId - firstId};
        for (const tq::test::FrameFigures& figures : report.frames)
            if (figures.frame % 600 == 0)
                run.sampled.push_back(figures);
        return run;
    }
};

TEST_F(GlobalEffectsDeterminismTest, AMatchOfSpawningAndCastingGlobalEffectsRepeatsFromItsSeed) {
    // Towers of 100000 hit points keep the match from ending within the minute, which play
    // requires. Ids 17, 18 and 19 bring the copies, death clones and waves tested above.
    const std::string players = R"(<player id="1" towerhp="100000"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/></player>
           <player id="2" towerhp="100000"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/></player>
           <geffect id="17"/><geffect id="18"/><geffect id="19"/><geffect id="20"/>)";
    const std::string profile =
        profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b5.xml</board>",
                              "<map>data/maps/combat.xml</map>", players));
    const GlobalRun first = play(harness, profile);
    ASSERT_EQ(first.sampled.size(), 6u);
    // The copies of the 120 units cast come one per half second, past the queue's bound; waves
    // and turncoats come on top.
    EXPECT_GT(first.made, 240u);
    harness.unload();
    // Played again on the same harness and then on a new one: anything carried over from the first
    // match would show in the former, and anything that depends on a particular harness in the
    // latter.
    EXPECT_EQ(play(harness, profile), first);
    tq::test::MatchHarness again;
    EXPECT_EQ(play(again, profile), first);
}

} // namespace
