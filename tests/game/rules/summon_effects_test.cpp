/*
 * Plays summoning and lane effects inside a running match and checks the units, cooldowns,
 * messages and tower points they leave behind. A typical test spawns an effect by its key, casts
 * it for a side, on a lane or on none, and then lets frames run, because units rise and ended
 * effects are deleted only as frames pass. An ended effect is therefore followed by its serial and
 * not by its reference. The last section plays one seeded match twice with these effects mixed in
 * and compares the outcomes.
 */
#include "game/rules/summon_effects.h"

#include "engine/core/message_bus.h"
#include "engine/core/subscription.h"
#include "game/rules/board.h"
#include "game/rules/cooldown.h"
#include "game/rules/skill.h"
#include "game/rules/tower.h"
#include "tests/game/rules/killing_fixture.h"
#include "tests/game/rules/lane_effects_fixture.h"
#include "tests/game/rules/unit_colliders.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One frame's step of the clock: what a time measured at a frame may lie past the exact time.
constexpr double kFrame = 0.0171;

class SummonTest : public tq::test::LaneEffectsFixture {
protected:
    // Frames until match time moves on by the seconds, noting the spawn-clock time of each unit
    // the side gains.
    std::vector<double> spawnTimes(int number, double seconds) {
        std::vector<double> times;
        const double until = now() + seconds;
        while (now() < until) {
            // The count before the frame marks where the new units begin, which holds as long as
            // units are appended and none leaves the list in that same frame.
            const size_t before = side(number).units().size();
            harness.frame();
            for (size_t i = before; i < side(number).units().size(); ++i)
                times.push_back(spawnNow());
        }
        return times;
    }
    // The units the side gained since it had `before`.
    std::vector<Elemental*> newUnits(int number, size_t before) {
        // Goes by index alone, so `before` must still fit: a unit that left the list since then
        // would shift the newer ones below it. The pointers stay owned by the side.
        std::vector<Elemental*> made;
        for (size_t i = before; i < side(number).units().size(); ++i)
            made.push_back(side(number).units()[i].get());
        return made;
    }
    // A default damage value is enough to kill, and the death then takes its normal course through
    // the match. Tests that set hitPoints by hand skip that course and call the graveyard
    // themselves.
    static void kill(Elemental& unit) { unit.takeDamage({}); }

    // Every message of the name the match's bus delivers, by payload.
    std::vector<std::string> heard;
    // The callback writes to this fixture's `heard`, so the returned subscription must not outlive
    // the fixture.
    tq::Subscription listen(const char* name) {
        return harness.bus.subscribe(name, tq::kAnySender, [this](const tq::Message& message) {
            // The size goes along because payloads are raw numbers full of zero bytes: lane index
            // 0 would otherwise read as an empty string.
            heard.emplace_back(reinterpret_cast<const char*>(message.payload), message.size);
            return true;
        });
    }
};

template <class T, size_t N>
std::string bytesOf(const std::array<T, N>& values) {
    // Keeps the numbers as they lie in memory, so one int32_t becomes 4 bytes, the same form in
    // which `listen` records a payload.
    return std::string(reinterpret_cast<const char*>(values.data()), sizeof(T) * N);
}

// -------------------------------------------------------------------------------------------------
// Spawner

TEST_F(SummonTest, TheSpawnerDefinitionsRead) {
    auto& fire = spawn<EffectSpawner>(505);
    EXPECT_EQ(fire.remaining, 3u);
    // Three units 3 s apart, the first after 3 s: 2.2 x 3 + 3 = 9.6 s. The last unit is due at 9
    // s, so the extra fifth of a delay lets it come before the effect ends.
    EXPECT_NEAR(fire.duration, (3 - 1 + 0.2) * 3 + 3, 1e-6);
    // The same sum, tier x 100 + number, is the key its units carry in the next test.
    EXPECT_EQ(fire.tier * 100 + fire.num, 103);
    auto& camp = spawn<EffectSpawner>(611);
    EXPECT_EQ(camp.kind, EffectSlotKind::Enchant);
    EXPECT_EQ(camp.remaining, 4u);
    EXPECT_FLOAT_EQ(camp.sentence, 4.0f);
    EXPECT_TRUE(camp.captureNerf);
    EXPECT_EQ(camp.cancelKeys, (std::vector<int>{505, 1108}));
    EXPECT_TRUE(camp.targets.friendly) << "what its dooms read";
}

TEST_F(SummonTest, ASpawnerMakesItsUnitsAtItsPaceAndEnds) {
    auto& fire = spawn<EffectSpawner>(505);
    // Copied while the spawner exists; once it has ended, the reference may point at a deleted
    // effect.
    const uint64_t serial = fire.serial;
    const double castAt = spawnNow();
    fire.cast(&side(1), nullptr, nullptr, nullptr);
    const std::vector<double> times = spawnTimes(1, 10.0);
    ASSERT_EQ(times.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The units are due 3, 6 and 9 s after the cast, and each shows at the first frame at or
        // after its time.
        EXPECT_GE(times[i], castAt + 3.0 * static_cast<double>(i + 1)) << i;
        EXPECT_LT(times[i], castAt + 3.0 * static_cast<double>(i + 1) + kFrame) << i;
    }
    EXPECT_FALSE(running(serial));
    EXPECT_EQ(side(1).units().front()->key(), 103);
    // 9905 is the effect an enchant spawner puts on its later units; this spawner is no enchant
    // and leaves it off.
    EXPECT_EQ(side(1).units().front()->countEffectsWithKey(9905), 0);
}

TEST_F(SummonTest, AnEnchantSpawnerNerfsItsLaterUnitsAndDoomsEach) {
    auto& camp = spawn<EffectSpawner>(611);
    camp.cast(&side(1), nullptr, &lane(0), nullptr);
    play(3.01);
    ASSERT_EQ(side(1).units().size(), 1u);
    // Refers to the unit itself and not to its slot, so it stays good when the list grows and
    // after the unit has died, until the match deletes it.
    Elemental& first = *side(1).units()[0];
    EXPECT_NEAR(first.transform.position.x, lane(0).xStart + 1.0f, 0.05f);
    EXPECT_EQ(first.countEffectsWithKey(9905), 0);
    // Now 5.01 s after the cast: the second unit is out, and it is the first to carry the nerf.
    play(2.0);
    ASSERT_EQ(side(1).units().size(), 2u);
    EXPECT_EQ(side(1).units()[1]->countEffectsWithKey(9905), 1);
    EXPECT_GT(first.hitPoints, 0);
    // The first dies 4 s after it came (3 s from the cast).
    play(1.9);
    EXPECT_GT(first.hitPoints, 0);
    // The checks stand at 6.91 s and 7.11 s after the cast, on either side of the 7 s at which the
    // sentence ends.
    play(0.2);
    EXPECT_LE(first.hitPoints, 0);
}

// The swarm's weak units are skill-immune, yet die of the sentence their spawner gave them: their
// lifetime is no skill aimed at them.
TEST_F(SummonTest, TheSwarmsImmuneWeakUnitsLiveTheirSentenceOnly) {
    lane(0).setOwner(&side(1), OwnerReset::Reset);
    spawn<EffectSpawner>(701).cast(&side(1), nullptr, &lane(0), nullptr);
    // Waits for the first unit instead of a fixed time, so the plays below count from the frame it
    // came. The cap of 600 frames ends the wait if none comes.
    for (int frame = 0; frame < 600 && side(1).units().empty(); ++frame)
        harness.frame();
    ASSERT_FALSE(side(1).units().empty());
    Elemental& first = *side(1).units()[0];
    EXPECT_EQ(first.key(), 208);
    EXPECT_TRUE(first.skillinmune);
    // Together the two plays pin the death between 5.9 and 6.1 s after the unit came.
    play(5.9);
    EXPECT_GT(first.hitPoints, 0);
    play(0.2);
    EXPECT_LE(first.hitPoints, 0);
}

// Both computer players hear of a spawner that takes no lane slot, side 1's first, whoever cast it;
// an enchant spawner tells nobody.
TEST_F(SummonTest, TheComputerPlayersHearOfSpawnersOutsideTheEnchantSlot) {
    std::vector<std::string> told;
    // Both brains append to the one list, so it also shows the order in which they were told.
    for (size_t i = 0; i < 2; ++i)
        match().brains[i] = std::make_unique<tq::test::RecordingBrain>(told, "side " + std::to_string(i + 1) + " ");
    spawn<EffectSpawner>(505).cast(&side(2), nullptr, nullptr, nullptr);
    EXPECT_EQ(told, (std::vector<std::string>{"side 1 note 505", "side 2 note 505"}));
    told.clear();
    spawn<EffectSpawner>(611).cast(&side(1), nullptr, &lane(0), nullptr);
    EXPECT_TRUE(told.empty());
    // The brains write into `told`, a local that is gone when the test returns, while the match
    // lives on until the fixture is torn down.
    for (auto& brain : match().brains)
        brain.reset();
}

TEST_F(SummonTest, AnEnchantSpawnerEndsTheListedLaneEffectsOfItsOwner) {
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(1), nullptr, &lane(1), nullptr);
    auto& theirs = spawn<EffectGraveyard>(1108);
    theirs.cast(&side(2), nullptr, &lane(2), nullptr);
    // Spawner 611 has 1108 among its cancel keys, so its cast ends side 1's graveyard on the other
    // lane before a frame has passed. Side 2's graveyard has the same key but another owner, and
    // stays.
    spawn<EffectSpawner>(611).cast(&side(1), nullptr, &lane(0), nullptr);
    EXPECT_FALSE(graveyard.isAttached());
    EXPECT_TRUE(theirs.isAttached());
}

TEST_F(SummonTest, ASpawnerWithoutOwnerMakesNothing) {
    auto& camp = spawn<EffectSpawner>(611);
    camp.cast(&side(1), nullptr, &lane(0), nullptr);
    // Taking the lane's owner away clears the effect's owner too. The 5 s that follow reach past 3
    // s, when the first unit would have been due.
    lane(0).setOwner(nullptr, OwnerReset::Reset);
    EXPECT_EQ(camp.owner, nullptr);
    play(5.0);
    EXPECT_TRUE(side(1).units().empty());
    EXPECT_TRUE(side(2).units().empty());
}

TEST_F(SummonTest, BrokenSpawnersMakeNothingAndDoNotCrash) {
    {
        // No "spawn": nothing to make, one log line.
        tq::test::LogCapture log;
        const std::string path = files.write("nospawn/effect.xml", R"(<effect rid="EFFE"><properties>
            <duration>2</duration></properties></effect>)");
        // Spawned with the sound definition of 505 and then loaded again from the broken file, so
        // the 0 below also shows that a load replaces the 3 units read before.
        auto& spawner = spawn<EffectSpawner>(505);
        spawner.load(path, context().resources, EffectVisual::Keep);
        EXPECT_EQ(spawner.remaining, 0u);
        EXPECT_NE(log.text().find("no \"spawn\""), std::string::npos);
        spawner.cast(&side(1), nullptr, nullptr, nullptr);
        play(2.5);
        EXPECT_TRUE(side(1).units().empty());
    }
    {
        // A key without a unit: each spawn skipped with a log line, the pace going on.
        tq::test::LogCapture log;
        const std::string path = files.write("nounit/effect.xml", R"(<effect rid="EFFE"><properties>
            <spawn amount="2" firstdelay="0.1" delay="0.1" tier="99" num="77"/></properties></effect>)");
        auto& spawner = spawn<EffectSpawner>(505);
        spawner.load(path, context().resources, EffectVisual::Keep);
        spawner.cast(&side(1), nullptr, nullptr, nullptr);
        const uint64_t serial = spawner.serial;
        // Both spawns, due at 0.1 and 0.2 s, lie within this time. Reckoned as for 505, the effect
        // lasts 1.2 x 0.1 + 0.1 = 0.22 s, so it must have ended as well.
        play(0.5);
        EXPECT_TRUE(side(1).units().empty());
        EXPECT_FALSE(running(serial));
        EXPECT_NE(log.text().find("makes no unit"), std::string::npos);
    }
}

// -------------------------------------------------------------------------------------------------
// Graveyard

TEST_F(SummonTest, TheGraveyardDefinitionReads) {
    auto& graveyard = spawn<EffectGraveyard>(1108);
    EXPECT_FLOAT_EQ(graveyard.percent, 0.5f);
    EXPECT_FLOAT_EQ(graveyard.cap, 10.0f);
    // Also serves as the state the tests below watch: the limit while the graveyard collects, -1
    // once it has begun to raise.
    EXPECT_EQ(graveyard.maxSouls, 3);
    EXPECT_FLOAT_EQ(graveyard.interval, 0.2f);
    EXPECT_FLOAT_EQ(graveyard.sentence, 4.0f);
    EXPECT_EQ(graveyard.kind, EffectSlotKind::Enchant);
}

TEST_F(SummonTest, TheThirdDeathRaisesThreeDoomedUnitsAtTheirPlaces) {
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(1), nullptr, &lane(0), nullptr);
    for (int i = 0; i < 3; ++i) {
        // Side 1's graveyard collects side 2's dead. The keys 102, 103 and 104 differ so that the
        // order of rising can be read off.
        kill(standing(2, -5, 102 + i));
        EXPECT_EQ(graveyard.maxSouls, i < 2 ? 3 : -1) << i;
    }
    // The end moves to make room for the raising: three souls at 0.2 s each, 0.6 s from the third
    // death.
    EXPECT_NEAR(graveyard.endTime, now() + 3 * 0.2, 1e-5);
    const size_t before = side(1).units().size();
    std::vector<double> times;
    std::vector<Elemental*> raised;
    for (int f = 0; f < 40; ++f) {
        harness.frame();
        // Those already noted are added to the count, so a unit is taken up only in the frame it
        // appears.
        for (Elemental* unit : newUnits(1, before + raised.size())) {
            raised.push_back(unit);
            times.push_back(spawnNow());
            // Measured from start to end, the fraction comes out the same whichever way the lane
            // runs.
            const float fraction = (unit->transform.position.x - lane(0).xStart) / (lane(0).xEnd - lane(0).xStart);
            const float expected = std::array{0.3f, 0.2f, 0.5f}[raised.size() - 1];
            EXPECT_NEAR(fraction, expected, 0.01f) << raised.size();
        }
    }
    ASSERT_EQ(raised.size(), 3u);
    // The last soul first.
    EXPECT_EQ(raised[0]->key(), 104);
    EXPECT_NEAR(times[1] - times[0], 0.2, kFrame);
    EXPECT_NEAR(times[2] - times[1], 0.2, kFrame);
    // Each doomed 4 s after it rose.
    Elemental* last = raised[2];
    last->hold(true);
    // Waits on the spawn clock, the one `times` was noted on. The first check comes about 0.1 s
    // before the sentence ends, the second a frame after it.
    while (spawnNow() < times[2] + 3.9)
        harness.frame();
    EXPECT_GT(last->hitPoints, 0);
    while (spawnNow() < times[2] + 4.0 + kFrame)
        harness.frame();
    EXPECT_LE(last->hitPoints, 0);
}

// Units a spawner or a graveyard brings stand where their colliders are from the frame they come.
TEST_F(SummonTest, SummonedUnitsComeWithTheirColliders) {
    spawn<EffectSpawner>(611).cast(&side(1), nullptr, &lane(0), nullptr);
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(2), nullptr, &lane(2), nullptr);
    // The graveyard is side 2's this time, so side 1's units have to die to fill it.
    for (int i = 0; i < 3; ++i)
        kill(standing(1, 5, 102 + i));
    const size_t before = side(1).units().size() + side(2).units().size();
    for (int f = 0; f < 200; ++f) {
        harness.frame();
        // Looked at after every frame: a collider that lagged only in the frame its unit came
        // would have caught up by the end.
        ASSERT_EQ(tq::test::unitsWithStaleColliders(match()), std::vector<uint64_t>{}) << f;
    }
    // The graveyard brings three units at most, so a gain of 4 needs at least one from the
    // spawner.
    EXPECT_GE(side(1).units().size() + side(2).units().size(), before + 4) << "a unit came from each";
}

TEST_F(SummonTest, TheGraveyardLeavesOutWhatItMustNotCollect) {
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(1), nullptr, &lane(0), nullptr);
    Skill& fire = skillOf(1, 103);
    struct Case {
        const char* name;
        void (*prepare)(Elemental&);
    };
    const Case cases[] = {
        {"a tower striker", [](Elemental& unit) { unit.previousState = ElementalState::AttackingTower; }},
        {"a splitting unit", [](Elemental& unit) { unit.hitPoints = -10; }},
        {"a tornado", [](Elemental& unit) { unit.index = 5, unit.category = 4; }},
        {"a unit still alive", [](Elemental& unit) { unit.hitPoints = 1; }},
        {"a replaced unit", [](Elemental& unit) { unit.noKillCredit = true; }},
    };
    for (const Case& c : cases) {
        Elemental& unit = standing(2, -5, 203);
        unit.hitPoints = 0;
        // Runs after hitPoints is set to 0, since two of the cases set it again, to -10 and to 1.
        c.prepare(unit);
        const float charge = fire.charge;
        // Called directly and not through a kill, so the graveyard sees the unit just as the case
        // prepared it. A refused unit must leave no soul, no refund and no mark.
        graveyard.onUnitRemovedFromLane(&unit);
        EXPECT_TRUE(graveyard.souls.empty()) << c.name;
        EXPECT_EQ(fire.charge, charge) << c.name;
        EXPECT_EQ(unit.countEffectsWithKey(1108), 0) << c.name;
    }
}

TEST_F(SummonTest, ACollectedDeathGivesBackItsShareOfTheCostOnce) {
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(1), nullptr, &lane(0), nullptr);
    // The fire poured into side 1's fire skills (the unit's and the upgrade's), in fire.
    const auto fireHeld = [&] {
        // A charge is a share of the skill's cost, so charge x cost turns it back into fire.
        // Adding both skills makes the sum independent of how the refund is split between them.
        return skillOf(1, 103).charge * skillOf(1, 103).cost + skillOf(1, 308).charge * skillOf(1, 308).cost;
    };
    const float before = fireHeld();
    Elemental& unit = standing(2, -5, 103);
    unit.hitPoints = 0;
    graveyard.onUnitRemovedFromLane(&unit);
    // min(0.5 x 20, 10) = 10 fire.
    EXPECT_FLOAT_EQ(fireHeld(), before + 10.0f);
    EXPECT_EQ(graveyard.souls.size(), 1u);
    // The same dead unit reported again adds neither fire nor a second soul.
    graveyard.onUnitRemovedFromLane(&unit);
    EXPECT_FLOAT_EQ(fireHeld(), before + 10.0f) << "once";
    EXPECT_EQ(graveyard.souls.size(), 1u);
    // A cost that cannot be read gives nothing.
    Elemental& unpriced = standing(2, -5, 102);
    // Category 99 and index 77 make the key 99 x 100 + 77 = 9977, for which no cost is found.
    unpriced.category = 99;
    unpriced.index = 77;
    unpriced.hitPoints = 0;
    graveyard.onUnitRemovedFromLane(&unpriced);
    // The failed lookup is cached too, with element 0; `at` would throw if there were no entry.
    EXPECT_EQ(graveyard.costCache.at(9977).element, 0);
    EXPECT_FLOAT_EQ(fireHeld(), before + 10.0f);
}

TEST_F(SummonTest, TheHostStartsTheRaisingWhenTimeRunsShortAndTellsTheGuest) {
    const tq::Subscription heardRaising = listen("HostGraveyardSpawn");
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(1), nullptr, &lane(0), nullptr);
    // Kept from before the raising, which replaces endTime.
    const double end = graveyard.endTime;
    kill(standing(2, -5, 102));
    // 9.5 s is still too early; the start falls within the next 0.2 s.
    play(9.5);
    EXPECT_EQ(graveyard.maxSouls, 3);
    EXPECT_TRUE(heard.empty());
    play(0.2);
    EXPECT_EQ(graveyard.maxSouls, -1);
    // With one soul held, the raising starts two intervals before the old end, at end - 0.4 s, and
    // then allows one interval for the soul. The new end is therefore end - 0.2 s, give or take a
    // frame.
    EXPECT_NEAR(graveyard.endTime, end - 2 * 0.2 + 0.2, kFrame);
    ASSERT_EQ(heard.size(), 1u);
    // The whole payload is the index of the graveyard's lane.
    EXPECT_EQ(heard[0], bytesOf(std::array<int32_t, 1>{0}));
}

TEST_F(SummonTest, TheGuestRaisesOnTheHostsWordOnly) {
    // Turns this match into the guest's, where the raising waits for a message instead of the
    // clock.
    context().role.authoritative = false;
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(1), nullptr, &lane(0), nullptr);
    kill(standing(2, -5, 102));
    const auto deliver = [&](const std::string& payload) {
        // The guest listens to ServerGraveyardSpawn, whereas the host above sends
        // HostGraveyardSpawn; the two names are not interchangeable.
        tq::Message message("ServerGraveyardSpawn");
        std::memcpy(message.payload, payload.data(), payload.size());
        message.size = static_cast<uint32_t>(payload.size());
        harness.bus.send(message);
    };
    // The host had begun by 9.7 s with the same single soul, so at 9.8 s only the role can be
    // holding this one back.
    play(9.8);
    EXPECT_EQ(graveyard.maxSouls, 3) << "the guest does not decide";
    struct Case {
        const char* name;
        std::string payload;
        const char* logged;
    };
    // The lane index needs 4 bytes, so two are too few, and 7 and -1 lie outside the board's
    // lanes. Lane 1 is a valid index but not this graveyard's lane; its nullptr leaves the log
    // unchecked.
    const Case refused[] = {{"two bytes", std::string(2, '\0'), "too short"},
                            {"lane 7 of 3", bytesOf(std::array<int32_t, 1>{7}), "no lane"},
                            {"lane -1", bytesOf(std::array<int32_t, 1>{-1}), "no lane"},
                            {"another lane", bytesOf(std::array<int32_t, 1>{1}), nullptr}};
    for (const Case& c : refused) {
        tq::test::LogCapture log;
        deliver(c.payload);
        EXPECT_EQ(graveyard.maxSouls, 3) << c.name;
        if (c.logged)
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name;
    }
    // The right lane starts the raising within the send itself, before another frame: one soul, so
    // the end is 0.2 s from now.
    deliver(bytesOf(std::array<int32_t, 1>{0}));
    EXPECT_EQ(graveyard.maxSouls, -1);
    EXPECT_NEAR(graveyard.endTime, now() + 0.2, 1e-6);
    // The first soul does not wait for an interval; it rises in the next frame.
    frames(1);
    ASSERT_EQ(side(1).units().size(), 1u) << "the soul rose";
    // Counted from 0 on this path too: at 30 % of the lane, as on the host.
    EXPECT_NEAR(side(1).units()[0]->transform.position.x, lane(0).xStart + 0.3f * (lane(0).xEnd - lane(0).xStart), 0.05f);
}

TEST_F(SummonTest, ASoulThatCannotRiseIsDropped) {
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(1), nullptr, &lane(0), nullptr);
    // Two souls are put in by hand, 9977 being a key without a unit. The kill below adds 103 as
    // the third, which starts the raising.
    graveyard.souls = {{.key = 102}, {.key = 9977}};
    tq::test::LogCapture log;
    kill(standing(2, -5, 103));
    EXPECT_EQ(graveyard.maxSouls, -1);
    frames(30);
    std::vector<SkillKey> risen;
    for (const std::unique_ptr<Elemental>& unit : side(1).units())
        risen.push_back(unit->key());
    // Souls rise from the back: 103 first, then 9977 is passed over with a log line, then 102. The
    // one that fails does not stop those after it.
    EXPECT_EQ(risen, (std::vector<SkillKey>{103, 102}));
    EXPECT_NE(log.text().find("cannot rise"), std::string::npos);
}

TEST_F(SummonTest, AGraveyardMayGoBeforeTheDeadUnitItCollected) {
    auto& graveyard = spawn<EffectGraveyard>(1108);
    graveyard.cast(&side(1), nullptr, &lane(0), nullptr);
    Elemental& unit = standing(2, -5, 102);
    kill(unit);
    // The link runs both ways: the dead unit carries the graveyard's effect, and the graveyard
    // lists the unit. Whichever goes first must undo both ends.
    ASSERT_EQ(unit.countEffectsWithKey(1108), 1);
    EXPECT_EQ(graveyard.units(), std::vector<Elemental*>{&unit});
    const uint64_t serial = graveyard.serial;
    graveyard.expire();
    EXPECT_EQ(unit.countEffectsWithKey(1108), 0);
    // expire takes the mark off the unit at once, but the effect itself is deleted in a later
    // step, so one frame has to pass.
    frames(1);
    EXPECT_EQ(match().world().findEffect(serial), nullptr) << "deleted";
    // The dead unit is deleted later, letting go of nothing freed.
    for (int f = 0; f < 600 && !match().world().deadUnits().empty(); ++f)
        harness.frame();
    EXPECT_TRUE(match().world().deadUnits().empty());
}

// -------------------------------------------------------------------------------------------------
// Forest

TEST_F(SummonTest, AFarForestStartsAShorterCooldown) {
    // The fixture's board has three lanes; this test needs a lane with index 3, so it starts over
    // on another board.
    harness.unload();
    start("data/boards/b5.xml");
    lane(3).setOwner(&side(1), OwnerReset::Reset);
    auto& forest = spawn<EffectForest>(801);
    EXPECT_FLOAT_EQ(forest.healing, 0.1f);
    EXPECT_EQ(forest.reduction, 2.0);
    forest.cast(&side(1), nullptr, &lane(3), nullptr);
    const Cooldown& cooldown = *skillOf(1, 801).cooldown;
    EXPECT_TRUE(cooldown.active);
    // The 25 s cooldown loses the reduction of 2 s three times on lane 3: 25 - 6 = 19 s.
    EXPECT_NEAR(cooldown.endTime - now(), 25.0 - 3 * 2.0, 1e-9);
}

TEST_F(SummonTest, AForestRunToItsEndHealsTheTowerUpToAWholePoint) {
    const tq::Subscription heardHealing = listen("TowerHealing");
    struct Case {
        int32_t maximum;
        int32_t healed;
    };
    // A tenth of 25 is 2.5 and heals 3. A tenth of 10 must heal 1 and not 2, even though 0.1f lies
    // slightly above a tenth and a plain round-up could tip over.
    for (const Case c : {Case{25, 3}, Case{10, 1}}) {
        Tower& tower = *side(1).tower;
        tower.maxHitpoints = c.maximum;
        tower.hitpoints = 1;
        auto& forest = spawn<EffectForest>(801);
        // Shortened before the cast, so that the play below runs past the forest's end.
        forest.duration = 0.5;
        forest.cast(&side(1), nullptr, &lane(0), nullptr);
        play(0.6);
        EXPECT_EQ(tower.hitpoints, 1 + c.healed) << c.maximum;
    }
    // One message for each forest that ran out; the second float equals the forest's healing
    // share.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], bytesOf(std::array<float, 2>{1.0f, 0.1f}));
}

TEST_F(SummonTest, AForestEndedEarlyHealsNothing) {
    const tq::Subscription heardHealing = listen("TowerHealing");
    Tower& tower = *side(1).tower;
    tower.hitpoints = 1;
    {
        // Ended before its time.
        auto& forest = spawn<EffectForest>(801);
        forest.cast(&side(1), nullptr, &lane(0), nullptr);
        play(1.0);
        forest.expire();
    }
    {
        // Ended by the owner's next forest.
        lane(1).setOwner(&side(1), OwnerReset::Reset);
        auto& first = spawn<EffectForest>(801);
        first.cast(&side(1), nullptr, &lane(0), nullptr);
        // The second forest ends the first although it lies on another lane. It is itself still
        // running when the test ends, so it has no healing to give yet.
        spawn<EffectForest>(801).cast(&side(1), nullptr, &lane(1), nullptr);
        EXPECT_FALSE(first.isAttached());
    }
    // Gives healing that came late, as the ended forests are cleared away, a chance to show.
    frames(2);
    EXPECT_EQ(tower.hitpoints, 1);
    EXPECT_TRUE(heard.empty());
}

// -------------------------------------------------------------------------------------------------
// Dispel

TEST_F(SummonTest, EveryThirdDispelRefreshesTheCastersSkillsAndEndsItsMarks) {
    auto& first = spawn<EffectDispel>(402);
    EXPECT_EQ(first.stacks, 3u);
    EXPECT_TRUE(first.cooldownKeys.contains(1108));
    // Each round needs a buff of the opponent to remove, so side 2 first casts a forest on the
    // lane the dispel is aimed at.
    const auto dispelOnce = [&] {
        spawn<EffectForest>(801).cast(&side(2), nullptr, &lane(2), nullptr);
        auto& dispel = spawn<EffectDispel>(402);
        dispel.cast(&side(1), nullptr, &lane(2), nullptr);
        frames(1);
        EXPECT_EQ(lane(2).laneBuff, nullptr);
    };
    // Counts the dispel's own live effects on the caster: one stays behind after each of the first
    // two casts.
    const auto marks = [&] { return side(1).countLiveEffects(402, nullptr); };
    dispelOnce();
    EXPECT_EQ(marks(), 1);
    dispelOnce();
    EXPECT_EQ(marks(), 2);
    // Only serials are kept, as the third dispel may delete the marks and leave their pointers
    // dangling.
    std::vector<uint64_t> serials;
    for (const Effect* effect : side(1).effects())
        serials.push_back(effect->serial);
    dispelOnce();
    EXPECT_EQ(marks(), 0);
    for (uint64_t serial : serials)
        EXPECT_FALSE(running(serial)) << "a mark left behind";
    // Refreshed does not mean ready at once: the skills stand at 0.99 of their charge with a
    // cooldown of 1 s.
    for (const std::unique_ptr<Skill>& skill : side(1).skills) {
        EXPECT_FLOAT_EQ(skill->charge, 0.99f) << skill->key();
        EXPECT_TRUE(skill->cooldown->active) << skill->key();
        EXPECT_NEAR(skill->cooldown->endTime - now(), 1.0, kFrame) << skill->key();
    }
}

TEST_F(SummonTest, DispellingTheOpponentsBuffRestartsItsSkillsOfThatKey) {
    spawn<EffectForest>(801).cast(&side(2), nullptr, &lane(2), nullptr);
    // Clears the cooldown the forest's own cast started, so an active one below can only come from
    // the dispel.
    skillOf(2, 801).cooldown->reset();
    spawn<EffectDispel>(402).cast(&side(1), nullptr, &lane(2), nullptr);
    frames(1);
    const Cooldown& restarted = *skillOf(2, 801).cooldown;
    EXPECT_TRUE(restarted.active);
    EXPECT_NEAR(restarted.endTime - now(), 25.0, kFrame);
    // 1108 is on the dispel's list, but the basic dispel restarts only the key of the buff it
    // removed.
    EXPECT_FALSE(skillOf(2, 1108).cooldown->active);
}

TEST_F(SummonTest, AnUpgradedDispelEnchantRestartsTheListedKeys) {
    auto& dispel = spawn<EffectDispel>(402);
    // Both fields are set by hand before the cast, making this instance the upgraded enchant. The
    // checks follow without a frame, so the cast itself has to restart the cooldowns.
    dispel.upgraded = true;
    dispel.kind = EffectSlotKind::Enchant;
    dispel.cast(&side(1), nullptr, &lane(2), nullptr);
    EXPECT_TRUE(skillOf(2, 1108).cooldown->active) << "listed";
    EXPECT_TRUE(skillOf(2, 308).cooldown->active) << "listed";
    EXPECT_FALSE(skillOf(2, 801).cooldown->active) << "not listed";
    EXPECT_FALSE(skillOf(1, 1108).cooldown->active) << "the caster's own";
}

// -------------------------------------------------------------------------------------------------
// Determinism

// An effect cast by a side at a frame of play: on a lane, or on the other side's first unit.
struct ScriptedEffect {
    int frame = 0;
    int side = 1;
    SkillKey key = 0;
    // -1 stands for no lane.
    int lane = -1;
};

// What a seeded match with these effects came to: its frames, and every unit left with its key,
// side and place.
struct LaneEffectsRun {
    tq::test::HarnessReport report;
    std::vector<std::array<float, 3>> units;

    // Positions are compared as exact floats, so the smallest drift makes two runs unequal.
    bool operator==(const LaneEffectsRun&) const = default;
};

class LaneEffectsDeterminismTest : public tq::test::LaneEffectsFixture {
protected:
    // Leaves out the base fixture's setup, since each play loads a harness of its own.
    void SetUp() override {}

    LaneEffectsRun play(uint32_t seed) {
        // Units come every 40 frames from 0 to 600. Side and key alternate in step, so side 1 gets
        // 101 and 103 and side 2 gets 102 and 104.
        std::vector<tq::test::ScriptedCast> units;
        for (int i = 0; i < 16; ++i)
            units.push_back({.frame = 40 * i, .side = 1 + i % 2, .key = 101 + i % 4});
        // The order matters: the dispel at frame 300 follows the forest side 2 casts on the same
        // lane at frame 260.
        const std::vector<ScriptedEffect> effects = {
            {.frame = 10, .side = 1, .key = 308, .lane = 0},  {.frame = 20, .side = 2, .key = 1108, .lane = 2},
            {.frame = 60, .side = 1, .key = 505},              {.frame = 90, .side = 2, .key = 611, .lane = 2},
            {.frame = 150, .side = 1, .key = 801, .lane = 0},  {.frame = 200, .side = 1, .key = 802},
            {.frame = 260, .side = 2, .key = 801, .lane = 2},  {.frame = 300, .side = 1, .key = 402, .lane = 2}};
        tq::test::MatchHarness played;
        EXPECT_TRUE(played.load(profile, seed));
        EXPECT_TRUE(played.begin());
        LaneEffectsRun run;
        for (int frame = 0; frame < 900; ++frame) {
            for (const ScriptedEffect& entry : effects) {
                if (entry.frame == frame)
                    castScripted(played, entry);
            }
            // Run one frame at a time, so that the effects of a frame are cast before it plays.
            // The one-frame reports are joined into a single one.
            const tq::test::HarnessReport step = played.run(1, units);
            run.report.frames.insert(run.report.frames.end(), step.frames.begin(), step.frames.end());
            run.report.endFrame = step.endFrame;
        }
        for (int number = 1; number <= 2; ++number) {
            // Read before the unload, as the units belong to the match. Keys turn into floats to
            // share an array with the position; whole numbers this small stay exact.
            for (const auto& unit : played.match().player(number)->units())
                run.units.push_back({static_cast<float>(unit->key()), static_cast<float>(number), unit->transform.position.x});
        }
        played.unload();
        return run;
    }

    static void castScripted(tq::test::MatchHarness& played, const ScriptedEffect& entry) {
        GameModule& match = played.match();
        Effect* effect = match.world().spawnEffect(entry.key, Variant::Basic);
        ASSERT_NE(effect, nullptr) << entry.key;
        BoardLane* target = entry.lane >= 0 ? &match.board.lanes[static_cast<size_t>(entry.lane)] : nullptr;
        // 3 - side swaps 1 and 2.
        GamePlayer* other = match.player(3 - entry.side);
        // A unit is aimed at only when no lane is given, the effect takes no slot and the other
        // side has a unit. Otherwise the cast goes out with a null unit.
        Elemental* unit = !target && effect->kind == EffectSlotKind::None && !other->units().empty()
                              ? other->units().front().get()
                              : nullptr;
        effect->cast(match.player(entry.side), nullptr, target, unit);
    }

    // Made once for the test, so both plays load the same profile.
    std::string profile = profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                                                "<map>data/maps/combat.xml</map>", kLanePlayers));
};

TEST_F(LaneEffectsDeterminismTest, TheSameSeedPlaysTheSameTwiceInOneProcess) {
    const LaneEffectsRun first = play(17);
    // Played after the first match in the same process, so anything that one left behind in shared
    // state would show as a difference.
    const LaneEffectsRun second = play(17);
    EXPECT_EQ(first, second);
    // Two runs in which nothing happened would be equal as well; units left over and a frame with
    // at least 4 effects show that the match was really played.
    EXPECT_FALSE(first.units.empty());
    const auto most = std::max_element(first.report.frames.begin(), first.report.frames.end(),
                                       [](const auto& a, const auto& b) { return a.effects < b.effects; });
    EXPECT_GE(most->effects, 4u);
}

} // namespace
