/*
 * Takes a match module through load, start, begin and unload and checks what each step leaves
 * behind. Load makes the groups and rules and reads the tuning, start builds both sides from a
 * match definition or refuses it, begin sets the opening position and can be repeated, and unload
 * empties the match. Definitions are XML bodies handed to startWith, which starts the match and
 * pumps the bus so that messages have arrived before a test looks. Ready needs two halves, a
 * finished start and a loaded area, in either order.
 */
#include "game/match/game_module.h"

#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_controller.h"
#include "game/rules/skill.h"
#include "game/rules/tower.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tq::test::MatchHarness;

// GoogleTest builds a new fixture for each test, so the match, the profile and the bus start fresh
// and no test relies on what an earlier one did.
class GameModuleLifeTest : public tq::test::HarnessFixture {
protected:
    GameModule& match() { return harness.match(); }

    // Starts the match of the body at the difficulty, then lets the bus deliver what it holds.
    bool startWith(const std::string& body, int difficulty = 0) {
        if (!harness.readProfile(profileFile(body)))
            return false;
        // Written after the read, so the caller's value stands whatever the read put there, and
        // before the start, which chooses the starting effects by it.
        harness.profile.difficulty = difficulty;
        const bool started = harness.startMatch(5);
        // A handler may queue further messages, so one pump need not be enough; fifty rounds let
        // such chains run out. They also follow a refused start, so a Ready posted there would
        // still reach its subscriber and be counted.
        for (int pump = 0; pump < 50; ++pump)
            harness.bus.pump();
        return started;
    }

    // The keys come in the order the world holds its effects, so comparing them checks the order
    // as well as the set. A key is the category times 100 plus the number: category 2 with number
    // 1 gives 201.
    std::vector<int> effectKeys() {
        std::vector<int> keys;
        for (const auto& effect : match().world().effects())
            keys.push_back(effect->key());
        return keys;
    }
};

TEST_F(GameModuleLifeTest, LoadMakesTheWorldGroupsTheIntegratorGroupsAndTheSevenRulesOnce) {
    ASSERT_TRUE(match().load());
    // The repeat has to succeed and add nothing. Groups or rules made a second time would show up
    // as extra entries in the exact lists compared below.
    ASSERT_TRUE(match().load());
    tq::WorldArea& area = harness.world.area;
    const auto visible = [&](const char* name) { return area.findVisibilityGroup(name); };
    const auto colliding = [&](const char* name) { return area.findCollisionGroup(name); };
    EXPECT_EQ(area.visibilityGroups, (std::vector<tq::WorldArea::VisibilityGroup*>{visible("Effects"),
                                                                                   visible("ElementalEffects")}));
    tq::WorldArea::CollisionGroup* side1 = colliding("ElementalsPlayer1");
    tq::WorldArea::CollisionGroup* side2 = colliding("ElementalsPlayer2");
    tq::WorldArea::CollisionGroup* neutral = colliding("NeutralColliders");
    EXPECT_EQ(area.collisionGroups, (std::vector<tq::WorldArea::CollisionGroup*>{side1, side2, neutral}));
    tq::WorldArea::CollisionGroup* tower1 = &match().player(1)->towerGroup;
    tq::WorldArea::CollisionGroup* tower2 = &match().player(2)->towerGroup;
    // The tower groups belong to the players and not to the world area, so the integrator holds
    // five groups where the area holds three.
    EXPECT_EQ(harness.integrator.groups(),
              (std::vector<tq::WorldArea::CollisionGroup*>{side1, side2, neutral, tower1, tower2}));
    // Each side meets the other side's units and the other side's tower, but has no rule with its
    // own tower. Both sides also meet the checkpoints and the neutral colliders. The order counts,
    // because a rule's id must equal its place in this list.
    const std::vector<std::pair<tq::WorldArea::CollisionGroup*, tq::WorldArea::CollisionGroup*>> rules = {
        {side1, side2}, {side1, tower2}, {side2, tower1}, {side1, &match().board.checkpoints},
        {side2, &match().board.checkpoints}, {neutral, side1}, {neutral, side2}};
    const auto& made = harness.detector.persistentRules();
    // An assertion that ends the test, because the loop indexes the made rules by the length of
    // the expected list.
    ASSERT_EQ(made.size(), rules.size());
    for (size_t id = 0; id < rules.size(); ++id) {
        EXPECT_EQ(made[id].id, id);
        EXPECT_EQ(made[id].groupA, rules[id].first) << id;
        EXPECT_EQ(made[id].groupB, rules[id].second) << id;
        EXPECT_EQ(made[id].result, &match().contacts) << id;
    }
}

TEST_F(GameModuleLifeTest, LoadReadsTheMatchTuning) {
    // The game's own configuration.
    ASSERT_TRUE(match().load());
    // The bare module at the end of this test has the same 10 as its default, so it is the 12 from
    // the test's own file that proves the element is read.
    EXPECT_EQ(match().context.settings.aerialRail, 10.0f);
    EXPECT_EQ(match().world().kills.entry, 3u);
    EXPECT_EQ(match().world().kills.stages, (std::vector<uint32_t>{3, 5, 8, 12, 20}));
    EXPECT_EQ(match().world().kills.counterDuration, 2.0);
    ASSERT_NE(match().world().kills.counter, nullptr);
    ASSERT_NE(match().world().kills.message, nullptr);
    // A configuration of the test's own.
    harness.config.unload();
    harness.config.loadFromFile(files.write("config.xml", R"(<library rid="ResourceLibrary">
        <GameConfig rid="XMLResource"><aerialRail>12</aerialRail>
          <killsmessage entry="4" stages="4, 6 x 9" killsduration="1.5" msgduration="2.5" captureduration="3"/>
        </GameConfig></library>)"),
                                &harness.resources);
    // match() has already loaded with the game's values, so a second module on the same clock and
    // bus is what reads the replaced configuration.
    GameModule fresh({.clock = harness.clock, .bus = harness.bus, .resources = &harness.resources,
                      .config = &harness.config});
    ASSERT_TRUE(fresh.load());
    EXPECT_EQ(fresh.context.settings.aerialRail, 12.0f);
    const KillStreak& kills = fresh.world().kills;
    EXPECT_EQ(kills.entry, 4u);
    // Reading "4, 6 x 9" stops at the x: 4 and 6 are kept, and the 9 behind it is not reached.
    EXPECT_EQ(kills.stages, (std::vector<uint32_t>{4, 6}));
    EXPECT_EQ(kills.counterDuration, 1.5);
    EXPECT_EQ(kills.messageDuration, 2.5);
    // captureduration stands in the killsmessage element with the other durations, but its value
    // lands in the context's settings instead of the KillStreak.
    EXPECT_EQ(fresh.context.settings.captureDuration, 3.0);
    // Without the element the default stays.
    GameModule bare({.clock = harness.clock, .bus = harness.bus});
    // This module has neither resources nor a configuration, and load must still succeed.
    ASSERT_TRUE(bare.load());
    EXPECT_EQ(bare.context.settings.aerialRail, 10.0f);
}

TEST(GameModuleKillStagesTest, NumbersAreReadUntilOneFails) {
    // Spaces and commas separate numbers, even several in a row, so " 7 ,, 8 " gives 7 and 8. A
    // sign or a letter ends the reading, and so does a number too large for 32 bits: 99999999999
    // is above 4294967295, which leaves just the 5 before it.
    const struct {
        const char* text;
        std::vector<uint32_t> stages;
    } cases[] = {{"3,5,8,12,20", {3, 5, 8, 12, 20}}, {"4, 6 x 9", {4, 6}}, {"", {}}, {"x", {}},
                 {" 7 ,, 8 ", {7, 8}},         {"-1", {}},          {"5 99999999999", {5}}};
    for (const auto& c : cases) {
        // The parser appends to the list it is given. The leading 1 shows that: it has to survive
        // the call, and is taken off before the comparison.
        std::vector<uint32_t> stages{1};
        GameModule::parseKillStages(c.text, stages);
        stages.erase(stages.begin());
        EXPECT_EQ(stages, c.stages) << c.text;
    }
}

TEST_F(GameModuleLifeTest, AStartThatCannotServeIsRefusedWithoutReady) {
    files.write("notamode.xml", R"(<board rid="XMLResource"/>)");
    files.write("onetower.xml", R"(<gamemode rid="GC01"><towerp1>data/gfx/tower/towerp1.xml</towerp1></gamemode>)");
    files.write("badtower.xml", R"(<gamemode rid="GameBasic"><towerp1>data/gfx/tower/towerp1.xml</towerp1>
                                     <towerp2>data/boards/b3.xml</towerp2></gamemode>)");
    files.write("badboard.xml", "<board><size>6</size></board>");
    // The full folder path leads to the files written above, while the data/ paths lead to the
    // game's own files.
    const std::string folder = files.path().string() + "/";
    const struct {
        const char* name;
        std::string body;
        const char* logged;
    } cases[] = {
        {"mode file missing", matchBody(folder + "absent.xml"), "no game mode read"},
        {"root not a mode", matchBody(folder + "notamode.xml"), "no game mode read"},
        {"towerp2 missing", matchBody(folder + "onetower.xml"), "no game mode read"},
        {"towerp2 not a tower", matchBody(folder + "badtower.xml"), "cannot play"},
        {"board unreadable", matchBody("data/gamemodes/combat.xml", "<board>" + folder + "badboard.xml</board>"),
         "does not load"},
        {"no board", matchBody("data/gamemodes/combat.xml", ""), "names no board"},
        {"no map", matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>", ""), "names no map"},
    };
    for (const auto& c : cases) {
        // The capture and the subscription live for one case, so the log text or the count of an
        // earlier refusal cannot decide a later one.
        tq::test::LogCapture log;
        int readies = 0;
        tq::Subscription counting = harness.bus.subscribe("GameModule_Ready", [&](const tq::Message&) {
            ++readies;
            return true;
        });
        EXPECT_FALSE(startWith(c.body)) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
        EXPECT_EQ(readies, 0) << c.name;
        // A refused start also leaves nothing that could be begun: beginMatch answers false and
        // the match does not count as in progress.
        EXPECT_FALSE(match().beginMatch()) << c.name;
        EXPECT_FALSE(match().inProgress) << c.name;
    }
}

// Names from a match definition reach the log escaped: a newline in them forges no line.
TEST_F(GameModuleLifeTest, NamesWithControlCharactersAreLoggedEscaped) {
    // The XML reader turns the character reference &#10; into a real newline, so the name holds a
    // line break by the time it is logged.
    const std::string forged = "x&#10;Forged";
    const std::string brains =
        R"(<player id="1" ai="true"><aibrain>data/ai/)" + forged + R"(</aibrain></player><player id="2"/>)";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"board", matchBody("data/gamemodes/combat.xml", "<board>data/boards/" + forged + "</board>")},
        {"game mode", matchBody("data/gamemodes/" + forged)},
        {"brain", matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                            "<map>data/maps/combat.xml</map>", brains)},
    };
    for (const auto& c : cases) {
        tq::test::LogCapture log;
        // The result of the start is ignored, as only the log matters here.
        startWith(c.body);
        const std::string text = log.text();
        // Two checks are needed. The first finds no raw line break before the word; the second
        // finds the break written out as a backslash and an n, which proves that the name was
        // logged at all.
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find("x\\nForged"), std::string::npos) << c.name << ": " << text;
    }
}

TEST_F(GameModuleLifeTest, NoBoardIsRefusedBeforeTheGeneratorDraws) {
    EXPECT_FALSE(startWith(matchBody("data/gamemodes/combat.xml", "")));
    // startWith starts with seed 5, so a generator that has not drawn yet must give the same first
    // number as a new one with that seed.
    tq::Random fresh(5);
    EXPECT_EQ(match().context.random.u32(), fresh.u32());
}

TEST_F(GameModuleLifeTest, AGoodStartSetsUpBothSidesFromTheDefinition) {
    const std::string players =
        R"(<player id="1" towerhp="7" campfire="true"><resources air="1" water="2" fire="3" earth="4"/>
             <skill tier="1" number="4"/><skill tier="1" number="2"/>
             <effect difficulty="1" id="201"/><effect difficulty="2" id="301"/></player>
           <player id="2" towerhp="9"><resources air="5" water="6" fire="7" earth="8"/>
             <skill tier="1" number="3"/><effect difficulty="1" id="302"/></player>)";
    ASSERT_TRUE(startWith(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                                    "<map>data/maps/combat.xml</map>", players),
                          1));
    GamePlayer& blue = *match().player(1);
    GamePlayer& red = *match().player(2);
    // Skills keep the order of the definition and are not sorted: number 4 comes before number 2,
    // so slot 0 holds 104 and slot 1 holds 102.
    ASSERT_EQ(blue.skills.size(), 2u);
    EXPECT_EQ(blue.skills[0]->key(), 104);
    EXPECT_EQ(blue.skills[1]->key(), 102);
    EXPECT_EQ(red.skills[0]->key(), 103);
    EXPECT_EQ(blue.incomeRates(), (ElementAmounts{1, 2, 3, 4}));
    EXPECT_EQ(red.incomeRates(), (ElementAmounts{5, 6, 7, 8}));
    ASSERT_NE(blue.tower, nullptr);
    ASSERT_NE(red.tower, nullptr);
    // towerhp sets both the current and the maximum hit points; one is checked on each side.
    EXPECT_EQ(blue.tower->hitpoints, 7);
    EXPECT_EQ(red.tower->maxHitpoints, 9);
    EXPECT_TRUE(blue.campfire);
    EXPECT_FALSE(red.campfire);
    EXPECT_EQ(blue.towerGroup.items, (std::vector<tq::CollisionableInterface*>{blue.tower.get()}));
    // Only the starting effects of the match's difficulty, side 1's first.
    EXPECT_EQ(effectKeys(), (std::vector<int>{201, 302}));
    EXPECT_EQ(match().world().effects()[0]->owner, &blue);
}

TEST_F(GameModuleLifeTest, ReadyComesOnceWhetherTheAreaLoadsBeforeOrAfterTheStart) {
    const auto counter = [](tq::MessageBus& bus, int& count) {
        return bus.subscribe("GameModule_Ready", [&count](const tq::Message&) {
            ++count;
            return true;
        });
    };
    // After: the world streams its area once the start is done.
    int afterStart = 0;
    tq::Subscription counting = counter(harness.bus, afterStart);
    ASSERT_TRUE(startWith(matchBody()));
    harness.bus.enqueue(tq::Message("WM_AreaLoaded"));
    // The area message queued above is still waiting here, so this call and that message both try
    // to complete the pair, and together they may post a single Ready.
    match().postReadyWhenComplete();
    // The second pump is for a Ready that is queued while the first one delivers the area message.
    harness.bus.pump();
    harness.bus.pump();
    EXPECT_EQ(afterStart, 1);
    // Before: a match without a world has nothing to stream, its area counts as loaded at once.
    int beforeStart = 0;
    GameModule worldless({.clock = harness.clock, .bus = harness.bus, .resources = &harness.resources,
                          .config = &harness.config});
    counting = counter(harness.bus, beforeStart);
    ASSERT_TRUE(worldless.load());
    // harness.profile still holds what startWith read in the first half, so both modules start
    // from the same definition.
    ASSERT_TRUE(worldless.start(harness.profile));
    worldless.postReadyWhenComplete();
    harness.bus.pump();
    harness.bus.pump();
    EXPECT_EQ(beforeStart, 1);
}

TEST_F(GameModuleLifeTest, BeginningTwiceGivesTheSameStart) {
    const std::string players =
        R"(<player id="1" towerhp="6"><resources air="1" water="2" fire="3" earth="4"/>
             <skill tier="1" number="1"/><effect difficulty="0" id="201"/></player>
           <player id="2" towerhp="4"><resources air="5" water="6" fire="7" earth="8"/>
             <skill tier="1" number="2"/></player>)";
    ASSERT_TRUE(startWith(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b5.xml</board>",
                                    "<map>data/maps/combat.xml</map>", players)));
    // The figures a begin has to restore. The defaulted comparison goes through the arrays element
    // by element, so a single differing lane owner or effect time makes two starts unequal.
    struct Start {
        size_t units[2];
        std::vector<int> effects;
        ElementAmounts rates[2];
        int towers[2];
        int owners[5];
        // The match clock and every effect's start and end on it: a restart counts from 0 again.
        double clock;
        std::vector<double> effectTimes;
        bool operator==(const Start&) const = default;
    };
    const auto state = [&] {
        Start s{};
        for (int side = 1; side <= 2; ++side) {
            s.units[side - 1] = match().player(side)->units().size();
            s.rates[side - 1] = match().player(side)->incomeRates();
            s.towers[side - 1] = match().player(side)->tower->hitpoints;
        }
        s.effects = effectKeys();
        s.clock = match().context.matchTime();
        for (const auto& effect : match().world().effects())
            s.effectTimes.insert(s.effectTimes.end(), {effect->startTime, effect->endTime});
        // A lane without an owner is written as 0, which is no side's number, so it cannot be
        // mistaken for a lane of side 1 or 2.
        for (size_t i = 0; i < 5; ++i)
            s.owners[i] = match().board.lanes[i].owner ? match().board.lanes[i].owner->side : 0;
        return s;
    };
    ASSERT_TRUE(harness.begin());
    const Start first = state();
    EXPECT_EQ(first.owners[0], 1);
    EXPECT_EQ(first.owners[4], 2);
    // Play changes the match: units, a lane effect in a slot, hit points, a moved rate.
    GamePlayer& blue = *match().player(1);
    Elemental* unit = match().world().createElemental(1, 1, false, 0, &blue, false);
    ASSERT_NE(unit, nullptr);
    const uint64_t firstId = unit->runningId;
    // The enchant is spawned loose and then tied to the middle lane by hand, so the restart has
    // both an extra effect in the world and a lane slot pointing at it to clear away.
    Effect* enchant = match().world().spawnEffect(201, Variant::Basic);
    ASSERT_NE(enchant, nullptr);
    enchant->kind = EffectSlotKind::Enchant;
    enchant->lane = &match().board.lanes[2];
    match().board.lanes[2].laneEnchant = enchant;
    blue.tower->hitpoints = 1;
    blue.addResources({9, 9, 9, 9});
    harness.run(30);
    // Called directly, with no new start in between: the begin alone must bring back everything
    // that state() compares.
    ASSERT_TRUE(match().beginMatch());
    EXPECT_EQ(state(), first);
    // The slot is a plain pointer to an effect that the restart has taken out of the world, so it
    // must be cleared along with it.
    EXPECT_EQ(match().board.lanes[2].laneEnchant, nullptr);
    EXPECT_TRUE(match().world().deadUnits().empty());
    EXPECT_EQ(match().world().kills.recentKills, (std::array<uint64_t, 2>{}));
    // Running ids keep rising across restarts.
    EXPECT_GT(match().world().createElemental(1, 1, false, 0, &blue, false)->runningId, firstId);
}

// A unit and an effect made during play are added to what the start built, so the unload has to
// drop both kinds.
TEST_F(GameModuleLifeTest, UnloadLeavesNothingOfTheMatch) {
    ASSERT_TRUE(startWith(matchBody()));
    ASSERT_TRUE(harness.begin());
    match().world().createElemental(1, 1, false, 0, match().player(1), false);
    match().world().spawnEffect(201, Variant::Basic);
    match().unload();
    EXPECT_TRUE(match().world().effects().empty());
    EXPECT_TRUE(match().world().deadUnits().empty());
    EXPECT_TRUE(match().player(1)->units().empty());
    EXPECT_EQ(match().player(1)->tower, nullptr);
    EXPECT_TRUE(match().board.lanes.empty());
    EXPECT_EQ(match().gameMode, nullptr);
    EXPECT_EQ(harness.detector.ruleCount(), 0u);
    EXPECT_FALSE(match().running);
}

} // namespace
