/*
 * Checks a single brain in a small built scene, without playing a match: what it takes from its
 * file, what a bind adds from the match, and which casts it asks for. A test first puts skills on
 * a side's bar, then binds a brain to a file and that side, and then compares the brain's fields
 * or the casts recorded in `casts`. The order matters, because skill records are read at the bind
 * against the bar as it stands then. The fixture's `brain` keeps its state from one bind to the
 * next, so tests that need untouched defaults make their own.
 */
#include "game/ai/ai_brain.h"

#include "engine/core/random.h"
#include "game/rules/effect.h"
#include "game/rules/factory_registries.h"
#include "tests/game/ai/ai_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <set>
#include <string>

namespace {

using tq::test::AIFixture;

// The value of drunkAt that stands for no drunkenness at all. It is assigned and never computed,
// so the tests compare it exactly.
constexpr double kNeverDrunk = std::numeric_limits<double>::max();

using AIBrainTest = AIFixture;

// Defaults survive only when the personality element is absent. Once it is there, an attribute it
// leaves out reads as 0 and not as its default: the third row names no decisiontime and expects 0,
// not 1.2. A number ends at the first character that does not fit, so " 2.5s" gives 2.5 and "2x"
// gives 2.
TEST_F(AIBrainTest, PersonalityDefaultsAndWhatAFileSets) {
    // The rows are filled by position, and the float columns stand in a different order from the
    // attributes in the XML. Two swapped floats would still compile.
    const struct {
        const char* name;
        std::string body;
        float decisiontime, attackweight, defenseweight, supportweight, controlweight, aggresiveness, control;
        int32_t type;
    } cases[] = {
        {"no personality", "", 1.2f, 10, 15, 2, 5, 1, 1, 0},
        {"every attribute", R"(<personality type="3" decisiontime="1.5" aggresiveness="3" defensiveness="1"
             supportiveness="1" control="2" attackweight="14" defenseweight="15" supportweight="2" controlweight="5"/>)",
         1.5f, 14, 15, 2, 5, 3, 2, 3},
        {"no decisiontime, a missing weight", R"(<personality type="1" attackweight="12" defenseweight="15"
             supportweight="2" aggresiveness="1" control="1"/>)",
         0, 12, 15, 2, 0, 1, 1, 1},
        {"text after the number, blanks before it", R"(<personality decisiontime=" 2.5s" type="2x"/>)", 2.5f, 0, 0, 0, 0,
         0, 0, 2},
    };
    for (const auto& c : cases) {
        // A new brain for each row, since a file without a personality would leave the numbers of
        // the row before in place.
        AIBrain fresh;
        fresh.setPath(brainFile(c.body));
        fresh.bind(scene.match.brainBinding(), side(1));
        EXPECT_EQ(fresh.state(), tq::ResourceState::Loaded) << c.name;
        EXPECT_FLOAT_EQ(fresh.decisiontime, c.decisiontime) << c.name;
        EXPECT_FLOAT_EQ(fresh.attackweight, c.attackweight) << c.name;
        EXPECT_FLOAT_EQ(fresh.defenseweight, c.defenseweight) << c.name;
        EXPECT_FLOAT_EQ(fresh.supportweight, c.supportweight) << c.name;
        EXPECT_FLOAT_EQ(fresh.controlweight, c.controlweight) << c.name;
        EXPECT_FLOAT_EQ(fresh.aggresiveness, c.aggresiveness) << c.name;
        EXPECT_FLOAT_EQ(fresh.control, c.control) << c.name;
        EXPECT_EQ(fresh.type, c.type) << c.name;
    }
}

TEST_F(AIBrainTest, UnreadableNumbersReadAsZeroWithALogLine) {
    tq::test::LogCapture log;
    // Four ways to fail: no digits at all, a number beyond the float range (which ends near
    // 3.4e38), and the words nan and inf, which C number parsing would accept. A refused drunk
    // ends as never drunk, not as drunk from the start.
    bindTo(brainFile(R"(<personality decisiontime="fast" attackweight="1e39" defenseweight="nan" drunk="inf"/>)"));
    EXPECT_EQ(brain.decisiontime, 0.0f);
    EXPECT_EQ(brain.attackweight, 0.0f);
    EXPECT_EQ(brain.defenseweight, 0.0f);
    EXPECT_EQ(brain.drunkAt, kNeverDrunk);
    const std::string text = log.text();
    for (const char* name : {"\"decisiontime\"", "\"attackweight\"", "\"defenseweight\"", "\"drunk\""})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}

// The attribute is a delay, not a point in time: bound at game time 12 with drunk 30, the brain
// turns at 42. A personality without the attribute takes the delay away again.
TEST_F(AIBrainTest, DrunkennessCountsFromTheGameTimeOfTheRead) {
    advance(12);
    bindTo(brainFile(R"(<personality drunk="30"/>)"));
    EXPECT_DOUBLE_EQ(brain.drunkAt, 42.0);
    bindTo(brainFile(R"(<personality decisiontime="1"/>)"));
    EXPECT_EQ(brain.drunkAt, kNeverDrunk);
    // Without "personality" nothing changes.
    bindTo(brainFile(R"(<personality drunk="30"/>)"));
    // Game time has not moved since the last bind, so 42 is the value kept from it; a reset would
    // show kNeverDrunk here.
    bindTo(brainFile(""));
    EXPECT_DOUBLE_EQ(brain.drunkAt, 42.0);
}

TEST_F(AIBrainTest, TheSkillTableIsReadOnlyOnceBound) {
    skill(1, 0, 101);
    const std::string file = brainFile(R"(<aiskillproperties><skill id="101" elemental="1" airattack="6"/></aiskillproperties>)");
    AIBrain unbound;
    // Loading directly, without a bind, succeeds but leaves the table empty: there is no side yet
    // whose bar the records could be matched to.
    EXPECT_EQ(unbound.loadFromFile(file, &scene.resources), tq::ResourceState::Loaded);
    EXPECT_TRUE(unbound.skills.records.empty());
    EXPECT_EQ(unbound.owner, nullptr);
    bindTo(file);
    ASSERT_EQ(brain.skills.records.size(), 1u);
    EXPECT_EQ(brain.skills.owner, &side(1));
}

TEST_F(AIBrainTest, ClearForgetsTheRunningFlags) {
    // Every field gets a value that differs from its cleared one, so a field that clear() skips
    // shows up.
    brain.seen1004Unready = brain.seen807Unready = brain.freeSpawners = true;
    brain.readyAt = 5;
    brain.readySlot = 2;
    brain.rallyCounter = 4;
    brain.clear();
    EXPECT_FALSE(brain.seen1004Unready || brain.seen807Unready || brain.freeSpawners);
    EXPECT_EQ(brain.readyAt, 0.0f);
    EXPECT_EQ(brain.readySlot, -1);
    EXPECT_EQ(brain.rallyCounter, 0);
    // A fresh brain has not been cleared: readyAt starts at -1.
    EXPECT_EQ(AIBrain().readyAt, -1.0f);
}

TEST_F(AIBrainTest, TalliesStartFromFiveDrawsOfTheMatchInElementOrder) {
    for (uint32_t seed : {1u, 7u, 12345u}) {
        tq::Random matchDraws(seed);
        AIBrain made;
        made.seed(matchDraws);
        // A second generator with the same seed replays the draws. The fields are listed in draw
        // order, so each is compared with its own draw, reduced to 0, 1 or 2; the enemy tallies
        // start at 1 whatever the seed.
        tq::Random again(seed);
        for (int64_t drawn : {made.ownTally.air, made.ownTally.water, made.ownTally.fire, made.ownTally.earth,
                              made.ownTally.special})
            EXPECT_EQ(drawn, static_cast<int64_t>(again.u32() % 3)) << seed;
        for (int64_t start : {made.enemyTally.air, made.enemyTally.water, made.enemyTally.fire, made.enemyTally.earth,
                              made.enemyTally.special})
            EXPECT_EQ(start, 1);
    }
}

// Two rules meet in a bind. Of the global effects that matter, the first in the list decides: 23
// before 13 holds lane skills, while 12 before 23 frees spawners and leaves lane skills alone.
// Drunkenness is called off only when the difficulty is 1 and is also offered; either one alone
// leaves the file's delay in force.
TEST_F(AIBrainTest, TheMatchRulesOfABind) {
    const std::string file = brainFile(R"(<personality decisiontime="1" drunk="30"/>)");
    const struct {
        const char* name;
        std::vector<int32_t> globalEffects;
        int difficulty, show;
        bool freeSpawners, holdLaneSkills, neverDrunk;
    } cases[] = {
        {"23 before 13", {23, 13}, 0, 1, false, true, false},
        {"5 then 14", {5, 14}, 0, 1, true, false, false},
        {"12 before 23", {12, 23}, 0, 0, true, false, false},
        {"none", {1, 2}, 0, 0, false, false, false},
        {"difficulty 1 offered", {}, 1, 1, false, false, true},
        {"difficulty 1 not offered", {}, 1, 0, false, false, false},
        {"difficulty 0 offered", {}, 0, 1, false, false, false},
    };
    GameProfile profile;
    scene.match.profile = &profile;
    for (const auto& c : cases) {
        AIBrain fresh;
        // Set beforehand to show that a bind clears the flag only in the never-drunk case and
        // otherwise leaves it as it was.
        fresh.drunk = true;
        scene.match.globalEffects = c.globalEffects;
        profile.difficulty = c.difficulty;
        profile.difficultyShow = c.show;
        fresh.setPath(file);
        fresh.bind(scene.match.brainBinding(), side(2));
        EXPECT_EQ(fresh.freeSpawners, c.freeSpawners) << c.name;
        EXPECT_EQ(fresh.holdLaneSkills, c.holdLaneSkills) << c.name;
        EXPECT_EQ(fresh.drunkAt == kNeverDrunk, c.neverDrunk) << c.name;
        EXPECT_EQ(fresh.drunk, !c.neverDrunk) << c.name;
    }
    // The profile is a local of this test while the scene belongs to the fixture, so the pointer
    // must not outlive it.
    scene.match.profile = nullptr;
}

TEST_F(AIBrainTest, CastsByTargetKind) {
    skill(1, 0, 301, EffectTargetKind::Tile);
    Skill& onUnit = skill(1, 1, 201, EffectTargetKind::Elemental);
    // With lanes of all three kinds allowed, the unit rows turn on the unit itself and not on
    // whose lane it stands in.
    onUnit.lanesFriendly = onUnit.lanesNeutral = onUnit.lanesEnemy = true;
    skill(1, 2, 802, EffectTargetKind::Player);
    skill(1, 3, 901);
    // A unit skill whose effect takes only the side's own units.
    Skill& onOwn = skill(1, 4, 512, EffectTargetKind::Elemental);
    onOwn.lanesFriendly = onOwn.lanesNeutral = onOwn.lanesEnemy = true;
    onOwn.prototype = std::make_unique<Effect>(scene.match.context, 5, 12, Variant::Basic);
    onOwn.prototype->owner = &side(1);
    // With side 1 as the owner, this makes slot 4 refuse the unit of side 2 and still take the
    // side's own.
    onOwn.prototype->targets.enemy = false;
    bindTo(brainFile(""));
    Elemental& enemy = unit(2, 103, {.x = 3, .speed = -1});
    Elemental& own = unit(1, 103, {.x = -3, .speed = 1});
    BoardLane* middle = &lane(2);
    // The expected cast names only the target its kind calls for; the other pointers stay null and
    // are compared too, so a stray extra target fails. A player skill follows the unit to that
    // unit's side, and without a unit falls back to the caster's own.
    const struct {
        const char* name;
        int32_t slot;
        Elemental* unit;
        BoardLane* lane;
        bool casts;
        AISkillCast expected;
    } atEvent[] = {
        {"lane skill on the lane", 0, &enemy, middle, true, {.slot = 0, .lane = middle}},
        {"lane skill without a lane", 0, &enemy, nullptr, false, {}},
        {"unit skill on the unit", 1, &enemy, middle, true, {.slot = 1, .unit = &enemy}},
        {"unit skill without a unit", 1, nullptr, middle, false, {}},
        {"unit skill on a unit its effect takes", 4, &own, middle, true, {.slot = 4, .unit = &own}},
        {"unit skill on a unit its effect refuses", 4, &enemy, middle, false, {}},
        {"player skill on the unit's side", 2, &enemy, nullptr, true, {.slot = 2, .player = &side(2)}},
        {"player skill on the own side", 2, nullptr, nullptr, true, {.slot = 2, .player = &side(1)}},
        {"no target kind", 3, &enemy, middle, true, {.slot = 3}},
    };
    for (const auto& c : atEvent) {
        casts.clear();
        // The return value and the cast can differ. A lane skill without a lane sends nothing yet
        // returns true, while a unit skill with a missing or refused unit returns false.
        const bool refusedUnit = !c.casts && c.slot != 0;
        EXPECT_EQ(brain.castAt(c.slot, c.unit, c.lane), !refusedUnit) << c.name;
        ASSERT_EQ(casts.size(), c.casts ? 1u : 0u) << c.name;
        if (!c.casts)
            continue;
        const AISkillCast& cast = casts[0].cast;
        EXPECT_EQ(casts[0].side, 1) << c.name;
        EXPECT_EQ(cast.slot, c.expected.slot) << c.name;
        EXPECT_EQ(cast.player, c.expected.player) << c.name;
        EXPECT_EQ(cast.lane, c.expected.lane) << c.name;
        EXPECT_EQ(cast.unit, c.expected.unit) << c.name;
        EXPECT_EQ(cast.force, CastForce::Normal) << c.name;
    }
    // Plain casts: a lane skill is not cast, yet counts as cast.
    casts.clear();
    EXPECT_TRUE(brain.castPlain(0));
    EXPECT_TRUE(casts.empty());
    EXPECT_TRUE(brain.castPlain(2));
    EXPECT_TRUE(brain.castPlain(3));
    // Only slots 2 and 3 got through, in that order: the player skill aimed at the caster's own
    // side, the other with no player.
    ASSERT_EQ(casts.size(), 2u);
    EXPECT_EQ(casts[0].cast.player, &side(1));
    EXPECT_EQ(casts[1].cast.player, nullptr);
    EXPECT_EQ(casts[1].cast.force, CastForce::Normal);
    // A slot holding no skill acts on nothing.
    side(1).skills.resize(6);
    // One slot below the bar, one inside it that the resize left null, and one just past its end.
    for (int32_t slot : {-1, 5, 6})
        EXPECT_FALSE(brain.castAt(slot, nullptr, middle) || brain.castPlain(slot)) << slot;
    EXPECT_EQ(casts.size(), 2u);
    // Without a cast entry nothing goes anywhere.
    brain.castSkill = nullptr;
    // The result is still true, so it does not tell whether anything received the cast.
    EXPECT_TRUE(brain.castPlain(3));
}

// Every key a side can draft (the registered keys of the player categories) has a record in
// every shipped brain: a skill without one is never cast by the computer, not even by key.
TEST_F(AIBrainTest, EveryShippedBrainDescribesEveryDraftableKey) {
    std::set<SkillKey> keys;
    for (SkillKey key = 100; key < 1200; ++key) {
        if (EffectFactoryRegistry::instance().contains(key) || ElementalFactoryRegistry::instance().contains(key))
            keys.insert(key);
    }
    // Pins the number of registered keys. Registering another skill fails here first, and every
    // shipped brain then needs a record for it.
    ASSERT_EQ(keys.size(), 77u);
    int slot = 0;
    // All the keys go on one bar, because a brain keeps records only for skills its side holds.
    for (SkillKey key : keys)
        skill(1, slot++, key);
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("data/ai/brains"))
        files.insert(entry.path().string());
    // Without this count, an empty folder would let the loop below pass without checking anything.
    ASSERT_EQ(files.size(), 6u);
    for (const std::string& file : files) {
        // Made anew for each file, so a logged line is blamed on the file that caused it.
        tq::test::LogCapture log;
        AIBrain shipped;
        shipped.setPath(file);
        shipped.bind(scene.match.brainBinding(), side(1));
        EXPECT_EQ(shipped.state(), tq::ResourceState::Loaded) << file;
        EXPECT_EQ(log.text(), "") << file;
        std::set<SkillKey> described;
        for (const AISkillProperties& record : shipped.skills.records)
            described.insert(record.key);
        std::set<SkillKey> missing;
        // Both inputs must be sorted, which the sets ensure. Comparing the difference with an
        // empty set makes a failure print the missing keys.
        std::set_difference(keys.begin(), keys.end(), described.begin(), described.end(),
                            std::inserter(missing, missing.end()));
        EXPECT_EQ(missing, std::set<SkillKey>{}) << file;
    }
}

TEST_F(AIBrainTest, TheShippedPersonalities) {
    advance(1);
    bindTo("data/ai/brains/balanced.xml");
    EXPECT_EQ(brain.type, 0);
    EXPECT_FLOAT_EQ(brain.decisiontime, 1.2f);
    EXPECT_EQ(brain.drunkAt, kNeverDrunk);
    bindTo("data/ai/brains/rusher.xml");
    EXPECT_EQ(brain.type, 0);
    EXPECT_FLOAT_EQ(brain.decisiontime, 1.5f);
    EXPECT_FLOAT_EQ(brain.aggresiveness, 3);
    EXPECT_FLOAT_EQ(brain.attackweight, 14);
    EXPECT_FLOAT_EQ(brain.defenseweight, 15);
    // Game time 1 at the bind plus the file's delay of 90.
    EXPECT_DOUBLE_EQ(brain.drunkAt, 91.0);
}

} // namespace
