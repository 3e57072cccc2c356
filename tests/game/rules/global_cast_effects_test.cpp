/*
 * Exercises the global effects that cast spells for both sides, from the timing of their waves to
 * the meteor shower's returning victims. Each test gets an effect either from its stored
 * definition or built in place, casts it, moves the spawn clock on and then reads what the
 * fixture's recorder noted. The recorder keeps the casts of the whole test, so the start time is
 * taken before castGlobal and later casts are picked out by it. The host and guest tests change
 * the match role before casting, and drive or watch the effect through the message bus.
 */
#include "game/rules/global_cast_effects.h"

#include "engine/core/message_bus.h"
#include "tests/game/rules/global_effects_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tq::test::CastRecord;
using tq::test::expectSpacings;
using tq::test::SpawnRecord;

class GlobalCastEffectsTest : public tq::test::GlobalEffectsFixture {
protected:
    // A caster of one spell, built in place.
    GEAutoCast& caster(GEAutoCast::Spell spell, float loop, float delay) {
        auto& made = bare<GEAutoCast>(10022, EffectSlotKind::None, -1);
        // Only the spells, loop and delay are set here; minLoop, loopDecay and bounce stay as
        // bare() leaves them, so a test that needs those sets them itself before castGlobal.
        made.spells = {spell};
        made.loop = loop;
        made.delay = delay;
        return made;
    }
    // The comparison is strict: a cast recorded at exactly the given time is left out.
    std::vector<CastRecord> castsSince(double time, SkillKey key) {
        std::vector<CastRecord> found;
        for (const CastRecord& record : recorder->castsOf(key))
            if (record.time > time)
                found.push_back(record);
        return found;
    }
    static size_t countBy(const std::vector<CastRecord>& casts, int side) {
        return static_cast<size_t>(
            std::count_if(casts.begin(), casts.end(), [side](const CastRecord& c) { return c.caster == side; }));
    }
};

// ---------------------------------------------------------------------------------------------
// Waves of casts

TEST_F(GlobalCastEffectsTest, WavesShrinkBySpacingAndEachCastsTwiceOnEachSidesOwnPlayer) {
    // The loaded numbers are checked first because the spacings and cast times below are worked
    // out from them.
    auto& global = loaded<GEAutoCast>(10022);
    EXPECT_EQ(global.loop, 30);
    EXPECT_EQ(global.minLoop, 12);
    EXPECT_EQ(global.loopDecay, 0.2f);
    EXPECT_EQ(global.delay, 0.5f);
    ASSERT_EQ(global.spells.size(), 1u);
    EXPECT_EQ(global.spells[0].count, 2);
    EXPECT_EQ(global.spells[0].mode, 3);
    const double cast = spawnNow();
    castGlobal(global);
    // The window fits eight whole waves. They start about 0, 30, 54, 73.2, 88.56, 100.848, 112.848
    // and 124.848 s after the cast, and the last one's second cast comes at 125.848 s, just inside
    // 126.
    const std::vector<double> waves = watch(global.nextWave, cast + 126);
    ASSERT_FALSE(waves.empty());
    EXPECT_LE(waves[0] - cast, kFrame + 1e-9);
    // Each wave takes a fifth off the loop: 30, 24, 19.2, 15.36, 12.288. The next would be about
    // 9.83, so minLoop holds it at 12 from there on.
    expectSpacings(waves, {30, 24, 19.2, 15.36, 12.288, 12, 12});
    EXPECT_EQ(global.loop, 12);

    const std::vector<CastRecord> casts = castsSince(cast, 210);
    // Eight waves, two casts a wave, two sides: 32 records, four to a wave.
    ASSERT_EQ(casts.size(), 8u * 2 * 2);
    for (size_t wave = 0; wave < waves.size(); ++wave) {
        // Side 1 then side 2, each on its own player, 0.5 s and 1.0 s after the wave.
        for (size_t i = 0; i < 4; ++i) {
            const CastRecord& one = casts[wave * 4 + i];
            EXPECT_EQ(one.caster, static_cast<int>(i % 2) + 1) << wave << " " << i;
            EXPECT_EQ(one.playerTarget, one.caster) << wave << " " << i;
        }
        expectSpacings({waves[wave], casts[wave * 4].time, casts[wave * 4 + 2].time}, {0.5, 0.5});
        // Both sides cast in the same step of the clock, so the times are compared for equality.
        EXPECT_EQ(casts[wave * 4].time, casts[wave * 4 + 1].time);
    }
}

TEST_F(GlobalCastEffectsTest, EveryLaneTakesAnEffectOfEachSideWithSideTwosMuted) {
    rebuildLanes(5);
    giveVisualsTo(210);
    // A loop of 100 keeps a second wave out of the one second that is run, while the delay of 0.5
    // lets the first wave's cast happen within it.
    GEAutoCast& global = caster({.id = 210, .count = 1, .mode = 0}, 100, 0.5f);
    const double cast = spawnNow();
    castGlobal(global);
    runTo(cast + 1);
    const std::vector<CastRecord> casts = castsSince(cast, 210);
    ASSERT_EQ(casts.size(), 10u);
    for (size_t i = 0; i < casts.size(); ++i) {
        // Side 1 goes through lanes 0 to 4 before side 2 starts, so record 7 is side 2's cast on
        // lane 2.
        EXPECT_EQ(casts[i].caster, i < 5 ? 1 : 2) << i;
        EXPECT_EQ(casts[i].lane, static_cast<int>(i % 5)) << i;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "fx muted"), 5);
    EXPECT_EQ(std::count(log.begin(), log.end(), "fx unmuted"), 5);
}

TEST_F(GlobalCastEffectsTest, TheMiddleLaneIsTheLaneAtHalfTheCount) {
    // An even and an odd count share one answer, as 4 / 2 and 5 / 2 are both 2 in whole numbers.
    for (uint32_t lanes : {4u, 5u}) {
        rebuildLanes(lanes);
        GEAutoCast& global = caster({.id = 210, .count = 1, .mode = 2}, 100, 0.5f);
        const double cast = spawnNow();
        castGlobal(global);
        runTo(cast + 1);
        const std::vector<CastRecord> casts = castsSince(cast, 210);
        ASSERT_EQ(casts.size(), 2u) << lanes;
        EXPECT_EQ(casts[0].lane, 2) << lanes;
        EXPECT_EQ(casts[1].lane, 2) << lanes;
        global.expire();
    }
}

TEST_F(GlobalCastEffectsTest, TheTargetModesNameLanesPlayersAndUnits) {
    Elemental& own = unitOf(101, 1);
    unitOf(102, 2);
    struct Case {
        int32_t mode;
        SkillKey key;
        // What side 1's cast aimed at: a lane, a player or a unit (when named).
        int lane;
        // Sides are numbered from 1, so 0 means that no player is aimed at, as -1 means no lane.
        int player;
        Elemental* unit;
        size_t casts;
    };
    // Haste takes friendly units, death enemy ones; mode 7 names no target.
    const Case cases[] = {
        {1, 204, 0, 0, nullptr, 2},   {3, 204, -1, 1, nullptr, 2}, {4, 204, -1, 2, nullptr, 2},
        {5, 204, -1, 0, &own, 2},     {7, 204, -1, 0, nullptr, 0}, {6, 201, -1, 0, nullptr, 2},
    };
    // The death case has to stay last: its casts kill both units, and the mode 5 case needs side
    // 1's unit as its target.
    for (const Case& c : cases) {
        GEAutoCast& global = caster({.id = c.key, .count = 1, .mode = c.mode}, 100, 0.5f);
        const double cast = spawnNow();
        castGlobal(global);
        runTo(cast + 1);
        const std::vector<CastRecord> casts = castsSince(cast, c.key);
        ASSERT_EQ(casts.size(), c.casts) << c.mode;
        // This holds for mode 7 as well: a cast that finds no target is still taken off the
        // pending list.
        EXPECT_TRUE(global.pending.empty()) << c.mode;
        // Casts are told apart by time and key only, and several cases share key 204, so each
        // caster is ended before the next one starts.
        global.expire();
        // With no cast made there is no first record to look at.
        if (casts.empty())
            continue;
        EXPECT_EQ(casts[0].caster, 1) << c.mode;
        EXPECT_EQ(casts[0].lane, c.lane) << c.mode;
        EXPECT_EQ(casts[0].playerTarget, c.player) << c.mode;
        if (c.unit)
            EXPECT_EQ(casts[0].unit, c.unit) << c.mode;
    }
    // Side 1's death struck side 2's unit and side 2's struck side 1's.
    EXPECT_TRUE(side(1).units().empty() && side(2).units().empty());
}

TEST_F(GlobalCastEffectsTest, BouncingCastsWaitForATowerStrikeThenAlternateFromTheStruckSide) {
    GEAutoCast& global = caster({.id = 210, .count = 1, .mode = 3}, 10, 0.5f);
    global.bounce.enabled = true;
    const double cast = spawnNow();
    castGlobal(global);
    // Without the bounce, casts would fall due at about 0.5 and 10.5 s, so twelve silent seconds
    // show that the effect is waiting for a strike.
    runTo(cast + 12);
    EXPECT_TRUE(castsSince(cast, 210).empty());
    // Side 1 strikes side 2's tower: side 2 casts first.
    Elemental& striker = unitOf(101, 1);
    side(2).notifyTowerHit(&striker);
    const double struck = spawnNow();
    // With a loop of 10 and a delay of 0.5 there is room for casts about 0.5, 10.5 and 20.5 s
    // after the strike. Each wave is cast by one side only; both sides casting would give six
    // records.
    runTo(struck + 21);
    const std::vector<CastRecord> casts = castsSince(struck, 210);
    ASSERT_EQ(casts.size(), 3u);
    EXPECT_EQ(casts[0].caster, 2);
    EXPECT_EQ(casts[1].caster, 1);
    EXPECT_EQ(casts[2].caster, 2);
}

TEST_F(GlobalCastEffectsTest, TheSpellListIsTheFirstSpellAndTheElementalSiblingsAfterIt) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<effect rid="EFFE"><properties>
        <cast loop="5" delay="1" bounceMode="1"/>
        <spell id="210" target="3" count="2" enhanced="1"/>
        <spell id="204" target="5"/>
        <elemental id="201" target="6" count="1"/>
        </properties></effect>)"),
              tinyxml2::XML_SUCCESS);
    auto& global = bare<GEAutoCast>(10022, EffectSlotKind::None, -1);
    global.readXml(document.RootElement(), nullptr);
    // Three elements name a spell and two are kept: 204 is a second spell element, so it is passed
    // over, while the elemental 201 after it is taken.
    ASSERT_EQ(global.spells.size(), 2u);
    EXPECT_EQ(global.spells[0].id, 210);
    EXPECT_TRUE(global.spells[0].enhanced);
    EXPECT_EQ(global.spells[0].count, 2);
    EXPECT_EQ(global.spells[1].id, 201);
    EXPECT_EQ(global.spells[1].mode, 6);
    EXPECT_TRUE(global.bounce.enabled);
    // The cast element gives no lower limit for the loop, which leaves it at 0.
    EXPECT_EQ(global.minLoop, 0);
    // The meteor shower has no bounce.
    auto& meteors = bare<GEMeteorShower>(10020, EffectSlotKind::None, -1);
    meteors.readXml(document.RootElement(), nullptr);
    EXPECT_FALSE(meteors.bounce.enabled);
    EXPECT_EQ(meteors.spells.size(), 2u);
}

TEST_F(GlobalCastEffectsTest, AKeyWithoutAnEffectUsesUpItsCast) {
    tq::test::LogCapture captured;
    GEAutoCast& global = caster({.id = 299, .count = 2, .mode = 3}, 100, 0.5f);
    const double cast = spawnNow();
    castGlobal(global);
    runTo(cast + 2);
    // Both casts of the wave fall due within the first second, and both must be gone although
    // neither could make an effect.
    EXPECT_TRUE(global.pending.empty());
    EXPECT_NE(captured.text().find("key 299 makes no effect"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Host and guest

TEST_F(GlobalCastEffectsTest, TheHostTellsTheGuestOfEachCast) {
    context().role.online = true;
    int told = 0;
    tq::Subscription listening = harness.bus.subscribe("HostGEAutoCast", [&](const tq::Message&) {
        ++told;
        return true;
    });
    GEAutoCast& global = caster({.id = 210, .count = 2, .mode = 3}, 100, 0.5f);
    const double cast = spawnNow();
    castGlobal(global);
    runTo(cast + 2);
    EXPECT_EQ(castsSince(cast, 210).size(), 4u);
    // One message covers both sides: four casts were made, but only two steps of the wave.
    EXPECT_EQ(told, 2);
}

TEST_F(GlobalCastEffectsTest, TheGuestCastsOncePerSignal) {
    context().role.authoritative = false;
    GEAutoCast& global = caster({.id = 210, .count = 3, .mode = 3}, 100, 0.5f);
    const double cast = spawnNow();
    castGlobal(global);
    runTo(cast + 3);
    EXPECT_TRUE(castsSince(cast, 210).empty()) << "no signal, no cast";
    // All three casts are overdue by now, yet they stay queued: on a guest the passing of the
    // delay is not enough. One entry stands for both sides' casts.
    ASSERT_EQ(global.pending.size(), 3u);

    harness.bus.enqueue(tq::Message("ServerGEAutoCast"));
    // Queued messages are not handled at the moment of enqueue, so a few frames have to run before
    // the result can be read.
    frames(3);
    EXPECT_EQ(castsSince(cast, 210).size(), 2u) << "one signal, one cast for each side";

    // Two signals in one pump release two casts.
    harness.bus.enqueue(tq::Message("ServerGEAutoCast"));
    harness.bus.enqueue(tq::Message("ServerGEAutoCast"));
    frames(3);
    // Two casts from the first signal and four from these two. Signals are counted, so arriving
    // together does not merge them.
    EXPECT_EQ(castsSince(cast, 210).size(), 6u);
    EXPECT_TRUE(global.pending.empty());

    // A signal with nothing pending waits for the next wave's first cast.
    harness.bus.enqueue(tq::Message("ServerGEAutoCast"));
    frames(3);
    EXPECT_EQ(global.remoteSignals, 1u);
    // Makes the next wave due at once instead of after the loop of 100 s; the kept signal then
    // releases that wave's first cast.
    global.nextWave = 0;
    frames(3);
    EXPECT_EQ(castsSince(cast, 210).size(), 8u);
    EXPECT_EQ(global.remoteSignals, 0u);
}

// ---------------------------------------------------------------------------------------------
// Meteor shower

TEST_F(GlobalCastEffectsTest, MeteorVictimsOfTheWindowAfterACastComeBackForTheOtherSide) {
    struct Case {
        // Seconds between the meteor cast and the unit's death.
        double after;
        bool comesBack;
    };
    for (const Case c : {Case{1.0, false}, Case{2.0, true}, Case{3.0, false}}) {
        auto& global = loaded<GEMeteorShower>(10020);
        castGlobal(global);
        GEDeathClone* clone = global.deathClone();
        ASSERT_NE(clone, nullptr);
        EXPECT_TRUE(clone->suspended);
        EXPECT_TRUE(clone->inverted && clone->skills && clone->retrofeed);
        // The first wave's cast, half a second after it.
        const std::vector<double> casts = watch(global.lastCast, spawnNow() + 1);
        ASSERT_EQ(casts.size(), 1u);
        runTo(casts[0] + 0.2);
        // The victim is side 1's, so its return is looked for among the units that side 2 spawned.
        Elemental& victim = unitOf(103, 1);
        runTo(casts[0] + c.after);
        const double hit = spawnNow();
        killBySkill(victim);
        runTo(hit + 1.1);
        const std::vector<SpawnRecord> back = recorder->spawnedBy(2, 103);
        // The recorder still holds the spawns of earlier rounds. Without the time test, the unit
        // that came back in the 2.0 round would count in the 3.0 round too.
        EXPECT_EQ(!back.empty() && back.back().time > hit, c.comesBack) << c.after;
        global.expire();
        // The clone is an effect of its own and is ended by its own call, so that it cannot answer
        // the deaths of the next round.
        clone->expire();
    }
}

} // namespace
