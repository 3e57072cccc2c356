/*
 * Plays effects in a running match and checks when they start, tick, end and are deleted, and what
 * they are attached to in between. Most tests add a recording effect to the match, cast it, step
 * frames, and compare the shared hook log, which shows the order of events across several effects
 * and their visuals. Attachments are checked from both ends: the effect's own lists, and the lists
 * or lane slots of whatever carries it. The last test uses plain effects instead, playing one
 * seeded match twice and comparing the two reports.
 */
#include "game/rules/effect.h"

#include "game/match/game_module.h"
#include "game/rules/board_fx.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/game/rules/played_effects_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using tq::test::HookLog;
using tq::test::RecordingBoardFX;
using tq::test::RecordingEffect;

// Recording effects in a begun combat match on board b3.
class EffectPlayTest : public tq::test::PlayedEffectsFixture {
protected:
    // A recording effect added to the match, not cast yet.
    RecordingEffect& make(SkillKey key, EffectSlotKind kind, double duration, const std::string& tag) {
        // The match takes ownership through addEffect, so the returned reference dangles once the
        // effect is deleted. Tests that outlive an effect watch a flag of their own instead. Kind
        // and duration are set here because nothing is loaded from a definition.
        auto made = std::make_unique<RecordingEffect>(match().context, key, tag, log);
        made->kind = kind;
        made->duration = duration;
        return static_cast<RecordingEffect&>(*match().world().addEffect(std::move(made)));
    }

    // Reading the log also empties it, so each comparison covers only what happened since the
    // previous take. Several tests call it just to drop the entries of their setup.
    HookLog take() { return std::exchange(log, {}); }

    static bool lists(const std::vector<Effect*>& list, const Effect* effect) {
        return std::find(list.begin(), list.end(), effect) != list.end();
    }

    // Both flags are set together: the match's own and that of the clock channel the match runs
    // on. The timed effect test relies on this to see its time stand still while frames go on.
    void pause(bool paused) {
        match().paused = paused;
        match().context.clock.channels[MatchContext::kMatchChannel].paused = paused;
    }
};

TEST_F(EffectPlayTest, TheDeathDefinitionLoads) {
    Effect* death = match().world().spawnEffect(201, Variant::Basic);
    ASSERT_NE(death, nullptr);
    EXPECT_EQ(death->state(), tq::ResourceState::Loaded);
    EXPECT_EQ(death->kind, EffectSlotKind::Instant);
    EXPECT_EQ(death->duration, 0);
    EXPECT_FALSE(death->targets.friendly);
    EXPECT_TRUE(death->targets.enemy && death->targets.ground && death->targets.aerial);
    EXPECT_EQ(death->iconId, 3u);
    // Only the latest request is compared, so nothing else may ask the presentation for a visual
    // between the spawn and this line.
    EXPECT_EQ(presentation.asked.back(), "board visual 201");
    // Cast on side 2's player, it takes its units of the moment and is gone after its frame.
    Elemental& target = unitOf(102, 2);
    death->cast(&side(1), &side(2), nullptr, nullptr);
    // The unit is listed straight after the cast, before any frame has run.
    EXPECT_EQ(death->units(), std::vector<Elemental*>{&target});
    // The count is taken while the effect is still in the list, hence one less after the two
    // frames. The pointer must not be used after them; the unit outlives the effect and must no
    // longer list it.
    const size_t before = match().world().effects().size();
    frames(2);
    EXPECT_EQ(match().world().effects().size(), before - 1);
    EXPECT_TRUE(target.effects().empty());
}

TEST_F(EffectPlayTest, EffectsEndOnTheMatchClock) {
    {
        // Duration 0: started at the cast, ended by the next effect pass, never ticking.
        RecordingEffect& zero = make(305, EffectSlotKind::None, 0, "zero");
        zero.cast(&side(1), nullptr, nullptr, nullptr);
        // The start is logged by the cast itself, not by the next frame.
        EXPECT_EQ(take(), HookLog{"zero start"});
        harness.frame();
        EXPECT_EQ(take(), HookLog{"zero end"});
        EXPECT_EQ(zero.ticks, 0);
    }
    {
        // Duration -1: no end by time.
        RecordingEffect& lasting = make(305, EffectSlotKind::None, -1, "lasting");
        lasting.cast(&side(1), nullptr, nullptr, nullptr);
        frames(120);
        // The end time stays at -1 instead of becoming start - 1, which would already lie in the
        // past. One tick for each of the 120 frames shows that the effect is still running.
        EXPECT_EQ(lasting.endTime, -1);
        EXPECT_EQ(lasting.ticks, 120);
        EXPECT_EQ(take(), HookLog{"lasting start"});
        lasting.expire();
    }
    {
        // 2.5 s: the first pass at or after start + 2.5; a pause holds it. Ended, it ticks no
        // more, and is deleted once its visual has finished.
        bool deleted = false;
        // The flag is declared before the effect and lives on the stack, so it can still be read
        // after the effect is gone.
        RecordingEffect& timed = make(305, EffectSlotKind::None, 2.5, "timed");
        timed.deleted = &deleted;
        RecordingBoardFX& fx = tq::test::giveVisual(timed, log);
        // A negative value means not ended yet; the end hook replaces it with the match time of
        // the end.
        double endedAt = -1;
        timed.atEnd = [&] { endedAt = now(); };
        timed.cast(&side(1), nullptr, nullptr, nullptr);
        const double start = now();
        EXPECT_EQ(timed.endTime, start + 2.5);
        frames(60);
        pause(true);
        const double paused = now();
        // Far more frames than the effect has time left, so an effect that counted frames instead
        // of match time would end here.
        frames(600);
        EXPECT_EQ(now(), paused);
        EXPECT_LT(endedAt, 0);
        pause(false);
        double before = now();
        // The bound of 4 s stops the loop if the effect never ends. In each round the variable
        // before holds the clock ahead of the frame, so when the loop stops it is the last time at
        // which the effect was still running.
        while (endedAt < 0 && now() < start + 4) {
            before = now();
            harness.frame();
        }
        // Together these two lines pin the end to one frame: before < start + 2.5 <= endedAt. An
        // end one frame late would leave before at or past start + 2.5 and fail the second check.
        EXPECT_GE(endedAt, start + 2.5);
        EXPECT_LT(before, start + 2.5);
        const int ticks = timed.ticks;
        const int shown = fx.frames;
        frames(10);
        EXPECT_EQ(timed.ticks, ticks);
        // The ended effect stays in the match for its visual, which still gets each of the 10
        // frames while the effect's own ticks stand still.
        EXPECT_EQ(fx.frames, shown + 10);
        EXPECT_FALSE(deleted);
        fx.finished = true;
        harness.frame();
        EXPECT_TRUE(deleted);
    }
}

// An instant fixes its units at the cast, by player or by lane. The targets flags filter within
// that choice, and units that arrive later are not added.
TEST_F(EffectPlayTest, AnInstantTakesTheUnitsOfTheMoment) {
    Elemental& water = unitOf(102, 2);
    Elemental& fire = unitOf(103, 2);
    Elemental& own = unitOf(102, 1);
    RecordingEffect& onPlayer = make(201, EffectSlotKind::Instant, -1, "player");
    // With fire turned off the 103 unit is passed over, which leaves the 102 unit as the only one
    // of side 2 to be taken. Side 1's unit is out of reach because the cast names side 2's player.
    onPlayer.targets.fire = false;
    onPlayer.cast(&side(1), &side(2), nullptr, nullptr);
    EXPECT_EQ(onPlayer.units(), std::vector<Elemental*>{&water});
    EXPECT_EQ(onPlayer.players(), std::vector<GamePlayer*>{&side(2)});
    // The link to the player goes one way: the effect lists the player, but the player does not
    // list the instant. A buff, in the next test, is listed by both.
    EXPECT_FALSE(lists(side(2).effects(), &onPlayer));
    EXPECT_EQ(water.effects(), std::vector<Effect*>{&onPlayer});
    EXPECT_TRUE(fire.effects().empty());
    Elemental& later = unitOf(102, 2);
    EXPECT_TRUE(later.effects().empty());
    EXPECT_EQ(onPlayer.units().size(), 1u);

    // On a lane: the lane's units that pass, and no slot.
    RecordingEffect& onLane = make(202, EffectSlotKind::Instant, -1, "lane");
    onLane.cast(&side(1), nullptr, &lane(0), nullptr);
    EXPECT_EQ(onLane.lane, &lane(0));
    EXPECT_EQ(onLane.units(), std::vector<Elemental*>{&own});
    EXPECT_EQ(lane(0).laneBuff, nullptr);
    EXPECT_EQ(lane(0).laneEnchant, nullptr);
    EXPECT_TRUE(onLane.players().empty());
}

// A lane holds one buff. The test follows the slot, the units and the players through a first buff
// for the caster's side alone and a second for both sides that replaces it.
TEST_F(EffectPlayTest, ABuffTakesItsLaneAndTheChosenSides) {
    Elemental& mine = unitOf(102, 1);
    Elemental& theirs = unitOf(102, 2);
    RecordingEffect& old = make(305, EffectSlotKind::Buff, -1, "old");
    old.targets.enemy = false;
    old.cast(&side(1), nullptr, &lane(0), nullptr);
    EXPECT_EQ(lane(0).laneBuff, &old);
    EXPECT_EQ(old.units(), std::vector<Elemental*>{&mine});
    EXPECT_EQ(old.players(), std::vector<GamePlayer*>{&side(1)});
    EXPECT_EQ(side(1).effects(), std::vector<Effect*>{&old});
    // After one buff cast by side 1 the first entry is 1 and the second stays 0.
    EXPECT_EQ(match().board.uniqueLaneBuffs, (std::array<float, 2>{1, 0}));

    // A second buff ends the first before it attaches anything; friend and enemy flags take both
    // sides and both players.
    RecordingEffect& both = make(306, EffectSlotKind::Buff, -1, "new");
    // Starts at 99 so that the check for 0 also fails if the end hook never runs.
    size_t carriedAtTheEnd = 99;
    // Run from inside the old buff's end, this counts what the new one has attached by then.
    // Attaching first would give 4 here, two units and two players, and units would briefly carry
    // both buffs.
    old.atEnd = [&] { carriedAtTheEnd = both.units().size() + both.players().size(); };
    take();
    both.cast(&side(1), nullptr, &lane(0), nullptr);
    EXPECT_EQ(take(), (HookLog{"old end", "new start"}));
    EXPECT_EQ(carriedAtTheEnd, 0u);
    EXPECT_EQ(lane(0).laneBuff, &both);
    EXPECT_EQ(both.units(), (std::vector<Elemental*>{&mine, &theirs}));
    EXPECT_EQ(both.players(), (std::vector<GamePlayer*>{&side(1), &side(2)}));
    EXPECT_EQ(side(2).effects(), std::vector<Effect*>{&both});
    EXPECT_EQ(mine.effects(), std::vector<Effect*>{&both});
    // The replaced buff has let go of its owner and lane as well as its lists. It can still be
    // read because no frame has run since its end.
    EXPECT_TRUE(old.units().empty() && old.players().empty() && !old.owner && !old.lane);
}

// Uniqueness goes by owner and key together: side 1's second 409 ends its first on another lane,
// while side 2's 409 stays. Separately, a lane has one enchant slot, whatever the key.
TEST_F(EffectPlayTest, AnOwnerHoldsAnEnchantOfAKeyOnOneLane) {
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    RecordingEffect& onA = make(409, EffectSlotKind::Enchant, -1, "A");
    onA.cast(&side(1), nullptr, &lane(0), nullptr);
    RecordingEffect& theirs = make(409, EffectSlotKind::Enchant, -1, "theirs");
    theirs.cast(&side(2), nullptr, &lane(2), nullptr);
    take();
    RecordingEffect& onB = make(409, EffectSlotKind::Enchant, -1, "B");
    onB.cast(&side(1), nullptr, &lane(1), nullptr);
    EXPECT_EQ(take(), (HookLog{"A end", "B start"}));
    EXPECT_EQ(lane(0).laneEnchant, nullptr);
    EXPECT_EQ(lane(1).laneEnchant, &onB);
    EXPECT_EQ(lane(2).laneEnchant, &theirs);

    // A copy that is not unique leaves the owner's others alone.
    RecordingEffect& copy = make(409, EffectSlotKind::Enchant, -1, "copy");
    // The flag of the enchant being cast decides. B on lane 1 still has its default setting and is
    // not ended by the copy, although owner and key are the same.
    copy.enchantUnique = false;
    copy.cast(&side(1), nullptr, &lane(0), nullptr);
    EXPECT_EQ(take(), HookLog{"copy start"});
    EXPECT_EQ(lane(0).laneEnchant, &copy);
    EXPECT_EQ(lane(1).laneEnchant, &onB);

    // Another key's enchant ends the one on its lane only.
    RecordingEffect& other = make(410, EffectSlotKind::Enchant, -1, "other");
    // Key 410 takes the slot of lane 1 and ends B there. The copy on lane 0 stays, since it shares
    // neither the lane nor the key.
    other.cast(&side(1), nullptr, &lane(1), nullptr);
    EXPECT_EQ(take(), (HookLog{"B end", "other start"}));
    EXPECT_EQ(lane(1).laneEnchant, &other);
    EXPECT_EQ(lane(0).laneEnchant, &copy);
}

// Follows an enchant and a buff on one lane while the lane goes from side 1 to nobody and then to
// side 2. Losing the owner detaches the effects but does not end them; time goes on running for
// the enchant.
TEST_F(EffectPlayTest, AHandOverAttachesAgainUnderTheNewOwner) {
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    Elemental& mine = unitOf(102, 1);
    Elemental& theirs = unitOf(102, 2);
    RecordingEffect& enchant = make(409, EffectSlotKind::Enchant, 1.0, "enchant");
    // The visual counts as finished from the outset, so it does not hold the enchant back after
    // its end.
    tq::test::giveVisual(enchant, log).finished = true;
    enchant.cast(&side(1), nullptr, &lane(1), nullptr);
    // A player and a unit are attached by hand so that the enchant has something in both lists for
    // the hand-over to empty.
    enchant.attachPlayer(&side(1));
    enchant.attachUnit(&mine, UnitAttach::Forced);
    RecordingEffect& buff = make(305, EffectSlotKind::Buff, -1, "buff");
    buff.targets.enemy = false;
    buff.cast(&side(1), nullptr, &lane(1), nullptr);
    EXPECT_EQ(buff.units(), std::vector<Elemental*>{&mine});
    take();

    // To nobody: the owner lost, every list emptied, the owner kept; the enchant's end is then a
    // cancel.
    lane(1).setOwner(nullptr, OwnerReset::Keep);
    // The buff hears of the loss before the enchant, and the enchant before its visual. The buff
    // was given no visual, so it has no fx entry.
    EXPECT_EQ(take(), (HookLog{"buff lost 1", "enchant lost 1", "fx lost 1"}));
    for (const RecordingEffect* effect : {&enchant, &buff}) {
        EXPECT_TRUE(effect->units().empty() && effect->players().empty());
        EXPECT_EQ(effect->owner, &side(1));
        EXPECT_EQ(effect->lane, &lane(1));
    }
    EXPECT_TRUE(mine.effects().empty());
    EXPECT_TRUE(side(1).effects().empty());
    // Enough frames to pass the enchant's 1.0 s. The buff has duration -1 and is the only one of
    // the two left for the next owner.
    frames(70);
    EXPECT_EQ(take(), (HookLog{"enchant cancel", "fx cancel"}));
    EXPECT_EQ(lane(1).laneEnchant, nullptr);

    // To side 2: the buff now serves side 2.
    lane(1).setOwner(&side(2), OwnerReset::Reset);
    EXPECT_EQ(take(), HookLog{"buff gained 2"});
    EXPECT_EQ(buff.owner, &side(2));
    // The buff still excludes enemies, and who is an enemy follows the new owner: side 2's unit is
    // now taken and side 1's is not.
    EXPECT_EQ(buff.units(), std::vector<Elemental*>{&theirs});
    EXPECT_EQ(buff.players(), std::vector<GamePlayer*>{&side(2)});
    EXPECT_EQ(side(2).effects(), std::vector<Effect*>{&buff});
}

// Starting the match again must clear effects in every stage: a buff, an enchant and an instant
// still running, one that has ended but waits for its visual, and one never cast.
TEST_F(EffectPlayTest, AResetEndsEachEffectOnceAndNothingPointsToThemAfterwards) {
    Elemental& mine = unitOf(102, 1);
    unitOf(102, 2);
    bool deleted[5] = {};
    RecordingEffect& buff = make(305, EffectSlotKind::Buff, -1, "buff");
    buff.cast(&side(1), nullptr, &lane(0), nullptr);
    RecordingEffect& enchant = make(409, EffectSlotKind::Enchant, -1, "enchant");
    enchant.cast(&side(1), nullptr, &lane(1), nullptr);
    RecordingEffect& instant = make(201, EffectSlotKind::Instant, -1, "instant");
    instant.cast(&side(2), &side(1), nullptr, nullptr);
    RecordingEffect& ended = make(306, EffectSlotKind::None, 0, "ended");
    // The visual is not marked finished, so this effect ends in the frame below but is still in
    // the match at the reset.
    tq::test::giveVisual(ended, log);
    ended.cast(&side(1), nullptr, nullptr, &mine);
    RecordingEffect& uncast = make(307, EffectSlotKind::None, 0, "uncast");
    int i = 0;
    for (RecordingEffect* effect : {&buff, &enchant, &instant, &ended, &uncast})
        effect->deleted = &deleted[i++];
    harness.frame();
    EXPECT_EQ(ended.units(), std::vector<Elemental*>{});
    take();
    ASSERT_TRUE(harness.begin());
    // The log was emptied after the frame, so a second end of the ended effect would show here, as
    // would any hook of the uncast one. The enchant logs a cancel where the other two log an end.
    EXPECT_EQ(take(), (HookLog{"buff end", "enchant cancel", "instant end"}));
    // Only the flags are read from here on; the references to the five effects no longer point to
    // live objects.
    for (bool gone : deleted)
        EXPECT_TRUE(gone);
    for (int number = 1; number <= 2; ++number)
        EXPECT_TRUE(side(number).effects().empty());
    for (const BoardLane& each : match().board.lanes)
        EXPECT_TRUE(each.laneBuff == nullptr && each.laneEnchant == nullptr);
    // The next match's units and lanes carry on without them.
    Elemental& fresh = unitOf(102, 1);
    frames(5);
    EXPECT_TRUE(fresh.effects().empty());
}

// An effect cast during the pass makes a listener spawn two more: the pass steps them all.
TEST_F(EffectPlayTest, EffectsCastDuringThePassAreSteppedInIt) {
    // Added first, the listener comes before the effects that are added during the pass. It shows
    // that growing the list neither skips a newcomer nor steps an earlier effect twice.
    RecordingEffect& ear = make(1, EffectSlotKind::None, -1, "ear");
    ear.listener = true;
    ear.cast(&side(1), nullptr, nullptr, nullptr);
    RecordingEffect* trigger = nullptr;
    std::vector<RecordingEffect*> spawned;
    ear.atCast = [&](Effect& cast) {
        // The listener reacts to the trigger alone. Without this check, the casts of the spawned
        // effects could set off further spawns without end.
        if (&cast != trigger)
            return;
        for (const char* tag : {"first", "second"}) {
            spawned.push_back(&make(3, EffectSlotKind::None, -1, tag));
            spawned.back()->cast(&side(2), nullptr, nullptr, nullptr);
        }
    };
    RecordingEffect& caster = make(4, EffectSlotKind::None, -1, "caster");
    caster.atTick = [&] {
        // Lets the caster spawn once, however often it ticks.
        if (trigger)
            return;
        // The pointer is set before the cast because the listener compares against it during the
        // cast.
        trigger = &make(2, EffectSlotKind::None, -1, "trigger");
        trigger->cast(&side(1), nullptr, nullptr, nullptr);
    };
    caster.cast(&side(1), nullptr, nullptr, nullptr);
    harness.frame();
    ASSERT_EQ(spawned.size(), 2u);
    for (const RecordingEffect* each : spawned)
        EXPECT_EQ(each->ticks, 1);
    // The list grows from two effects to five within one frame. A pass that fixed its length at
    // the start would leave the trigger and both spawned effects at 0 ticks.
    EXPECT_EQ(trigger->ticks, 1);
    EXPECT_EQ(ear.ticks, 1);
}

// Unit events pass through the effect to its visual, and the log shows the effect's own hook
// running first in each case.
TEST_F(EffectPlayTest, HooksReachTheVisual) {
    RecordingEffect& enchant = make(409, EffectSlotKind::Enchant, -1, "enchant");
    RecordingBoardFX& fx = tq::test::giveVisual(enchant, log);
    enchant.answer = true;
    enchant.cast(&side(1), nullptr, &lane(0), nullptr);
    Elemental& a = unitOf(102, 1);
    Elemental& b = unitOf(102, 2);
    take();
    enchant.notifyUnitHit(&a, &b);
    enchant.notifyUnitDamaged(&a, nullptr);
    enchant.notifyUnitRemovedFromLane(&a);
    EXPECT_TRUE(enchant.notifyUnitCloned(&b));
    const std::string ua = tq::test::unitName(&a), ub = tq::test::unitName(&b);
    // With answer set, the hit and the clone are each followed by an applied entry for b: the
    // second unit of the hit, and the cloned unit itself. The damage with no source gives none
    // instead of a unit name.
    EXPECT_EQ(take(), (HookLog{"enchant hit " + ua, "fx hit " + ua + " by " + ub, "fx applied " + ub,
                               "enchant damaged " + ua, "fx damaged " + ua + " by none", "enchant removed " + ua,
                               "fx removed " + ua, "enchant cloned " + ub, "fx cloned " + ub, "fx applied " + ub}));
    // A unit entering the owned lane, and leaving it.
    enchant.answer = false;
    // No hook is called by hand for the entry: creating the unit is enough to log it. Leaving is
    // then reported directly.
    Elemental& c = unitOf(102, 1);
    enchant.notifyUnitLeaveLane(&c);
    const std::string uc = tq::test::unitName(&c);
    EXPECT_EQ(take(), (HookLog{"fx enter " + uc, "fx leave " + uc}));
    fx.finished = true;
}

// What a seeded match with lane buffs came to: its frames and the buffs cast.
struct BuffedRun {
    tq::test::HarnessReport report;
    int buffs = 0;

    // The defaulted comparison covers the whole report as well as the count, so a difference in a
    // single frame makes two runs unequal.
    bool operator==(const BuffedRun&) const = default;
};

class EffectDeterminismTest : public tq::test::HarnessFixture {
protected:
    // Units of both sides and, every 45 frames, a buff of 1.5 s listing three visuals cast by side
    // 1 or 2 on a lane, for 300 frames of a match of the seed.
    BuffedRun play(uint32_t seed) {
        const std::string definition = files.write("buff/effect.xml", R"(<effect rid="EFFE">
            <properties><duration>1.5</duration><slot buff="1"/></properties>
            <gfx><boardFX rid="TaggedBoardFX" tag="a"/><boardFX rid="TaggedBoardFX" tag="b"/>
            <boardFX rid="TaggedBoardFX" tag="c"/></gfx></effect>)");
        const std::vector<tq::test::ScriptedCast> script = {
            {.frame = 0, .side = 1, .key = 102}, {.frame = 0, .side = 2, .key = 103},
            {.frame = 60, .side = 1, .key = 101}, {.frame = 90, .side = 2, .key = 104},
            {.frame = 150, .side = 1, .key = 103}, {.frame = 200, .side = 2, .key = 102}};
        // Each call builds its own harness, so two plays in a test can influence each other only
        // through state shared by the process.
        tq::test::MatchHarness match;
        BuffedRun run;
        EXPECT_TRUE(match.load(profile, seed));
        EXPECT_TRUE(match.begin());
        for (int frame = 0; frame < 300; ++frame) {
            // True at frames 0, 45, 90 and so on up to 270, which makes 7 buffs in 300 frames.
            if (frame % 45 == 0) {
                MatchContext& context = match.context();
                auto made = std::make_unique<Effect>(context, 3, 5, Variant::Basic);
                made->load(definition, context.resources, EffectVisual::Keep);
                ++run.buffs;
                Effect* buff = match.match().world().addEffect(std::move(made));
                // Frame 45 gives 1 + 1 % 2 = 2, so side 2 casts, on lane 1 % 3 = 1. Frame 90 gives
                // side 1 and lane 2, and frame 135 side 2 and lane 0 again.
                const int caster = 1 + frame / 45 % 2;
                buff->cast(context.player(caster), nullptr, &context.board.lanes[frame / 45 % 3], nullptr);
            }
            // The match is run one frame at a time so that a buff can be cast between frames. The
            // frames of each step are joined into one report, and the end frame is overwritten
            // until the last step's remains.
            tq::test::HarnessReport step = match.run(1, script);
            run.report.frames.insert(run.report.frames.end(), step.frames.begin(), step.frames.end());
            run.report.endFrame = step.endFrame;
        }
        return run;
    }

    std::string profile = profileFile(matchBody());
};

// Covers state that survives from one match to the next within a process, which would make the
// second play differ although the seed is the same.
TEST_F(EffectDeterminismTest, TheSameSeedPlaysTheSameTwiceInOneProcess) {
    const BuffedRun first = play(21);
    const BuffedRun second = play(21);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.buffs, 7);
    // Equal runs would prove little if no effect had ever been in play, so the busiest frame must
    // hold at least one.
    const auto most = std::max_element(first.report.frames.begin(), first.report.frames.end(),
                                       [](const auto& a, const auto& b) { return a.effects < b.effects; });
    EXPECT_GE(most->effects, 1u);
}

} // namespace
