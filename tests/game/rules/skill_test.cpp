/*
 * Drives skills through XML loading, cost and charge arithmetic, and cooldown sharing, and checks
 * the resulting fields. Most tests write a skill file, let a player's setSkill load it into a
 * slot, and then read that slot; the arithmetic tests build a Skill directly and set its fields by
 * hand. Skills on one side are tied together by the match's shared cooldowns, found by a name
 * ending in the side number, so starting one skill can block another. Tests that start cooldowns
 * call prepareForMatch on the player first, and advance time with frame.
 */
#include "game/rules/skill.h"

#include "game/rules/game_player.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class SkillTest : public tq::test::RulesFixture {
protected:
    // Loads the skill of key 3, 8 (an effect skill without an effect of its own) from the given
    // "properties" children, on side 1.
    Skill& loaded(const std::string& children, int side = 1) {
        // Loops call this repeatedly with different text for the same path, so parsed documents
        // are dropped to make the next load see the new text. Each call fills slot 0 again; don't
        // use a reference from an earlier call.
        skillFile("03_08", "skill.xml", children);
        manager.clearXmlDocuments();
        match().player(side)->setSkill(3, 8, Variant::Basic, 0, 0);
        Skill* skill = match().player(side)->skills[0].get();
        // ASSERT_NE needs a function returning void, so a failed load is recorded here and the
        // placeholder keeps the returned reference valid.
        EXPECT_NE(skill, nullptr) << children;
        return skill ? *skill : placeholder_;
    }

private:
    Skill placeholder_{context, 0, 0, Variant::Basic};
};

constexpr const char* kCharges = "<charges initial=\"0.25\" max=\"2\"/>";

// Elements are numbered air 1, water 2, fire 3, earth 4 and tried in that order, whatever the
// order of the attributes: earth 1.5 written before air 4 still gives element 1 and cost 4.
TEST_F(SkillTest, CostTakesTheFirstPositiveElement) {
    const struct {
        const char* cost;
        int element;
        float value;
    } cases[] = {
        {"<cost air=\"0\" water=\"2\"/>", 2, 2},
        {"<cost fire=\"3\" earth=\"5\"/>", 3, 3},
        {"<cost earth=\"1.5\" air=\"4\"/>", 1, 4},
        // None positive: no element, the last value read.
        {"<cost air=\"0\" water=\"-1\" fire=\"0\" earth=\"-2\"/>", 0, -2},
        {"<cost/>", 0, 0},
    };
    for (const auto& c : cases) {
        const Skill& skill = loaded(std::string(c.cost) + kCharges);
        EXPECT_EQ(skill.costElement, c.element) << c.cost;
        EXPECT_EQ(skill.cost, c.value) << c.cost;
        // With no positive element, cost may keep a leftover such as -2, but baseCost is 0.
        EXPECT_EQ(skill.baseCost, c.element ? c.value : 0) << c.cost;
        EXPECT_EQ(skill.charge, 0.25f);
        EXPECT_EQ(skill.maxCharge, 2.0f);
        EXPECT_EQ(skill.side, 1);
        // No cooldown element is in the file, yet the skill still gets a shared cooldown.
        ASSERT_NE(skill.cooldown, nullptr);
    }
}

TEST_F(SkillTest, AFailedLoadLeavesAnEmptySlot) {
    const struct {
        const char* name;
        const char* file;  // null: no file
    } cases[] = {
        {"no file", nullptr},
        {"no properties", "<skill><cost air=\"1\"/><charges/></skill>"},
        {"no cost", "<properties><charges/></properties>"},
        {"no charges", "<properties><cost air=\"1\"/></properties>"},
        {"not XML", "<properties><cost"},
    };
    for (const auto& c : cases) {
        // A fresh directory per case keeps one case's file from being found by the next. Locals
        // are destroyed in reverse order, so the working directory object goes before the
        // directory it was given.
        tq::test::TempDir other;
        tq::test::WorkingDirectory inside(other.path());
        manager.clearXmlDocuments();
        if (c.file)
            other.write("data/skills/03_08/skill.xml", c.file);
        GamePlayer& player = *match().player(2);
        player.skills.clear();
        tq::test::LogCapture log;
        player.setSkill(3, 8, Variant::Basic, 0, 1);
        // Loading into slot 1 of an empty list still grows it to two: slot 0 is padding, slot 1 is
        // the failed load. Code walking the slots must therefore expect null.
        ASSERT_EQ(player.skills.size(), 2u) << c.name;
        EXPECT_EQ(player.skills[0], nullptr) << c.name;
        EXPECT_EQ(player.skills[1], nullptr) << c.name;
        EXPECT_EQ(log.text(), "\nSkill 03_08 not loaded: its slot stays empty") << c.name;
    }
}

// Word lists split on any run of spaces or tabs, including leading ones, and unknown words such as
// "bogus" are ignored.
TEST_F(SkillTest, TargetWords) {
    {
        const Skill& s = loaded(std::string("<cost air=\"1\"/>") + kCharges +
                                "<target selector=\"elemental\" elementals=\"friendly Enemy bogus\""
                                " tiles=\" nobase\tmiddle  neutral\" players=\"enemy\"/>");
        EXPECT_EQ(s.targetKind, EffectTargetKind::Elemental);
        EXPECT_TRUE(s.unitsFriendly);
        EXPECT_FALSE(s.unitsEnemy);  // words are compared exactly
        // "nobase" sets both base flags, while "nobaseEnemy" below sets only the enemy one.
        EXPECT_TRUE(s.noOwnBase && s.noEnemyBase && s.lanesMiddle && s.lanesNeutral);
        EXPECT_FALSE(s.lanesFriendly || s.lanesEnemy);
        EXPECT_TRUE(s.playersEnemy);
        EXPECT_FALSE(s.playersFriendly);
    }
    {
        const Skill& s = loaded(std::string("<cost air=\"1\"/>") + kCharges +
                                "<target selector=\"tile\" tiles=\"friendly enemy nobaseEnemy\" elementals=\"enemy\""
                                " players=\"friendly\"/>");
        EXPECT_EQ(s.targetKind, EffectTargetKind::Tile);
        EXPECT_TRUE(s.lanesFriendly && s.lanesEnemy && s.noEnemyBase && s.unitsEnemy && s.playersFriendly);
        EXPECT_FALSE(s.noOwnBase || s.lanesMiddle || s.lanesNeutral || s.unitsFriendly);
    }
    const struct {
        const char* selector;
        EffectTargetKind kind;
    } selectors[] = {{"player", EffectTargetKind::Player}, {"Player", EffectTargetKind::None}, {"", EffectTargetKind::None}};
    for (const auto& c : selectors) {
        const Skill& s = loaded(std::string("<cost air=\"1\"/>") + kCharges + "<target selector=\"" + c.selector + "\"/>");
        EXPECT_EQ(s.targetKind, c.kind) << c.selector;
    }
}

TEST_F(SkillTest, UpgradedReadsItsOwnFileOrTheBasicOne) {
    skillFile("02_01", "skill.xml", "<cost fire=\"40\"/><charges max=\"1\"/>");
    GamePlayer& player = *match().player(2);
    player.setSkill(2, 1, Variant::Upgraded, 7, 0);
    ASSERT_NE(player.skills[0], nullptr);
    const Skill& skill = *player.skills[0];
    EXPECT_EQ(skill.cost, 40);
    EXPECT_EQ(skill.skin, 7);
    // The prototype effect is made upgraded all the same, and belongs to the skill's side.
    ASSERT_NE(skill.prototype, nullptr);
    EXPECT_TRUE(skill.prototype->upgraded);
    // The key is the folder's first number times 100 plus the second: 2 * 100 + 1.
    EXPECT_EQ(skill.prototype->key(), 201);
    EXPECT_EQ(skill.prototype->owner, &player);

    skillFile("02_01", "skill+.xml", "<cost fire=\"30\"/><charges max=\"1\"/>");
    player.setSkill(2, 1, Variant::Upgraded, 0, 1);
    // With both files present, skill+.xml wins for the upgraded variant: 30, not 40.
    EXPECT_EQ(player.skills[1]->cost, 30);
    // A unit skill has no effect of its own.
    skillFile("01_01", "skill.xml", "<cost air=\"20\"/><charges max=\"1\"/>");
    player.setSkill(1, 1, Variant::Basic, 0, 2);
    EXPECT_EQ(player.skills[2]->prototype, nullptr);
}

TEST_F(SkillTest, CooldownsAreSharedByNameWithinASide) {
    const std::string plain = std::string("<cost air=\"1\"/>") + kCharges;
    skillFile("01_01", "skill.xml", plain + "<gcd time=\"0\"/>");
    skillFile("01_02", "skill.xml", plain);
    skillFile("01_03", "skill.xml", plain + "<cooldown name=\"Fire\"/>");
    skillFile("01_04", "skill.xml", plain + "<cooldown name=\"Fire\" time=\"0\"/>");
    skillFile("02_01", "skill.xml", plain + "<cooldown name=\"Death\"/>");
    skillFile("02_02", "skill.xml", plain + "<cooldown time=\"3\"/>");
    // Defaults are set before any skill loads, because loading takes its times from them when the
    // file gives none.
    match().sharedCooldown("Fire1")->defaultDuration = 5;
    match().sharedCooldown("GCDPlayer11")->defaultDuration = 0.5;
    GamePlayer& blue = *match().player(1);
    GamePlayer& red = *match().player(2);
    blue.prepareForMatch();
    red.prepareForMatch();
    for (GamePlayer* player : {&blue, &red}) {
        int slot = 0;
        // Keys split back into folder numbers, 103 into 1 and 3, and slots follow list order, so
        // b[4] is 02_01.
        for (const int key : {101, 102, 103, 104, 201, 202})
            player->setSkill(key / 100, key % 100, Variant::Basic, 0, slot++);
    }
    const auto& b = blue.skills;
    EXPECT_EQ(b[0]->cooldown, match().sharedCooldown("Default1"));
    EXPECT_EQ(b[1]->cooldown, b[0]->cooldown);
    EXPECT_EQ(red.skills[0]->cooldown, match().sharedCooldown("Default2"));
    EXPECT_EQ(b[0]->cooldownTime, 0);        // Default1 has no configured time
    EXPECT_EQ(b[2]->cooldownTime, 5);        // the configured time of Fire1
    EXPECT_EQ(red.skills[2]->cooldownTime, 0);  // Fire2 is not configured
    EXPECT_EQ(b[3]->cooldownTime, 0);        // 0 in the file is no cooldown
    // A time of 0 changes only this skill's own time; it still shares Fire1 with b[2] and waits
    // when that one is cast.
    EXPECT_EQ(b[3]->cooldown, b[2]->cooldown);
    EXPECT_EQ(b[4]->cooldown, match().sharedCooldown("Death1"));
    // A "cooldown" without a name: the side number alone.
    EXPECT_EQ(b[5]->cooldown, match().sharedCooldown("1"));
    EXPECT_EQ(b[5]->cooldownTime, 3);
    // The global cooldown time: the file's, else the player's global cooldown's default.
    EXPECT_EQ(b[0]->globalCooldownTime, 0);
    // b[0] has a gcd time of 0 in its file, which beats the 0.5 default; b[1] has none and takes
    // it.
    EXPECT_EQ(b[1]->globalCooldownTime, 0.5);
    EXPECT_EQ(red.skills[1]->globalCooldownTime, 0);

    // Casting one Default1 skill makes the other wait; side 2's Default2 stays free.
    b[1]->cooldownTime = 2;
    b[1]->startCooldowns(blue);
    EXPECT_TRUE(b[0]->cooldown->active);
    EXPECT_FALSE(red.skills[0]->cooldown->active);
    EXPECT_TRUE(blue.globalCooldown->active);
    EXPECT_FALSE(red.globalCooldown->active);
    // Time 0 means none.
    b[3]->startCooldowns(blue);
    EXPECT_FALSE(b[3]->cooldown->active);
    // Two seconds cover both the 2 of Default1 and the 0.5 of the global cooldown; a cooldown is
    // over once exactly its duration has passed.
    frame(2.0);
    EXPECT_FALSE(b[0]->cooldown->active);
    EXPECT_FALSE(blue.globalCooldown->active);
}

// Charge grows by amount / cost, and what exceeds max is turned back into amount. For cost 4,
// charge 0.5 and amount 3, the sum is 1.25; it is cut to 1 and 0.25 * 4 = 1 is returned. A cost of
// 0 or less can't be divided by, so it fills the charge and returns everything.
TEST(SkillChargeTest, AddChargeReturnsWhatDoesNotFit) {
    const struct {
        float cost, charge, max, amount;
        float expectedCharge, expectedRest;
    } cases[] = {
        {4, 0.5f, 1, 3, 1, 1},
        {4, 0, 1, 2, 0.5f, 0},
        {2, 0.9f, 1, 2, 1, 1.8f},
        {0, 0.2f, 3, 7, 3, 7},   // free: full, all returned
        {-1, 0, 1, 2, 1, 2},
    };
    tq::test::OwnMatchContext own;
    for (const auto& c : cases) {
        Skill skill(own.context, 1, 1, Variant::Basic);
        skill.cost = c.cost;
        skill.charge = c.charge;
        skill.maxCharge = c.max;
        EXPECT_FLOAT_EQ(skill.addCharge(c.amount), c.expectedRest) << c.cost << " " << c.charge;
        EXPECT_FLOAT_EQ(skill.charge, c.expectedCharge);
        // previousCharge holds the value from before the call, even when nothing is left over.
        EXPECT_EQ(skill.previousCharge, c.charge);
    }
}

// The modifier adds first, then multiplies: (10 + 2) * 0.5 = 6, which a minimum of 8 raises to 8.
// The global cooldown stays at 3, where scaling would have given 2.5 before the limits.
TEST_F(SkillTest, StartCooldownsScalesTheOwnCooldownOnly) {
    const struct {
        double min;
        double expected;
    } cases[] = {{1, 6}, {8, 8}};
    for (const auto& c : cases) {
        // A new match per case keeps the modifier change and the running cooldowns from carrying
        // over.
        tq::test::OwnMatchContext own;
        GamePlayer& player = *own.context.player(1);
        player.prepareForMatch();
        player.cooldownModifier.change(kUnsourced, 2, 0.5);
        player.cooldownModifier.min = c.min;
        player.cooldownModifier.max = 100;
        Skill skill(own.context, 1, 1, Variant::Basic);
        skill.cooldown = own.context.sharedCooldown("Default1");
        skill.cooldownTime = 10;
        skill.globalCooldownTime = 3;
        skill.charge = 1.5f;
        skill.startCooldowns(player);
        // Casting empties the charge completely; the half above one full charge isn't kept.
        EXPECT_EQ(skill.charge, 0);
        EXPECT_DOUBLE_EQ(skill.cooldown->endTime - skill.cooldown->startTime, c.expected);
        EXPECT_DOUBLE_EQ(player.globalCooldown->endTime - player.globalCooldown->startTime, 3);
    }
}

TEST_F(SkillTest, ResetSkillsEmptiesChargesAndStopsCooldowns) {
    skillFile("01_01", "skill.xml", "<cost air=\"2\"/><charges max=\"1\"/><cooldown name=\"A\" time=\"9\"/>");
    skillFile("01_02", "skill.xml", "<cost water=\"2\"/><charges max=\"1\"/><cooldown name=\"B\" time=\"9\"/>");
    GamePlayer& player = *match().player(1);
    player.prepareForMatch();
    player.setSkill(1, 1, Variant::Basic, 0, 0);
    player.setSkill(1, 2, Variant::Basic, 0, 1);
    // Slot 5 after two skills: 2 to 4 stay empty.
    player.setSkill(1, 1, Variant::Basic, 0, 5);
    ASSERT_EQ(player.skills.size(), 6u);
    EXPECT_TRUE(!player.skills[2] && !player.skills[3] && !player.skills[4]);
    player.skills[0]->charge = 0.75f;
    player.skills[1]->charge = 1;
    // Neither file sets a gcd time, so this gives the global cooldown a duration to run and be
    // stopped.
    player.skills[1]->globalCooldownTime = 4;
    player.skills[0]->startCooldowns(player);
    player.skills[1]->startCooldowns(player);
    // startCooldowns has just zeroed the charge, so it is set again to give the reset something to
    // clear and to record as previousCharge.
    player.skills[0]->charge = 0.75f;
    // The empty slots 2 to 4 are in the list here, so the reset has to skip nulls.
    player.resetSkills();
    EXPECT_EQ(player.skills[0]->previousCharge, 0.75f);
    EXPECT_EQ(player.skills[0]->charge, 0);
    EXPECT_FALSE(player.skills[0]->cooldown->active);
    EXPECT_FALSE(player.skills[1]->cooldown->active);
    EXPECT_FALSE(player.globalCooldown->active);
}

// This file has no charges element and would fail a full load, but readCost needs only the cost.
// It also falls back to skill.xml for the upgraded variant, and leaves the cooldown null.
TEST_F(SkillTest, ReadCostReadsTheCostAlone) {
    skillFile("04_02", "skill.xml", "<cost earth=\"6\"/>");
    Skill skill(match(), 4, 2, Variant::Upgraded);
    EXPECT_TRUE(skill.readCost());
    EXPECT_EQ(skill.costElement, 4);
    EXPECT_EQ(skill.cost, 6);
    EXPECT_EQ(skill.cooldown, nullptr);
    Skill missing(match(), 4, 3, Variant::Basic);
    EXPECT_FALSE(missing.readCost());
}

// A separate suite name lets a test filter run the threaded case alone.
class SkillLoadThreadsTest : public tq::test::RulesFixture {};

TEST_F(SkillLoadThreadsTest, SkillsLoadOnTheLoaderTaskWhileTheGameThreadPumps) {
    for (const char* folder : {"01_01", "01_02", "01_03", "01_04"})
        skillFile(folder, "skill.xml", "<cost air=\"1\"/><charges max=\"1\"/><cooldown name=\"C\" time=\"1\"/>");
    GamePlayer& player = *match().player(1);
    // Atomic because the loader writes it while the game thread polls it; a plain bool would be a
    // data race.
    std::atomic<bool> done{false};
    // Until the join, only the loader touches the player; the game thread touches just the flag
    // and the bus.
    std::thread loader([&] {
        player.prepareForMatch();
        for (int i = 0; i < 4; ++i)
            player.setSkill(1, i + 1, Variant::Basic, 0, i);
        done = true;
    });
    while (!done)
        bus.pump();
    loader.join();
    for (const auto& skill : player.skills)
        ASSERT_NE(skill, nullptr);
    // The cooldowns made on the loader hear their messages on the game thread.
    player.skills[0]->startCooldowns(player);
    // Skill 0 was cast, but all four files name cooldown "C", so skill 3 waits too. Its end after
    // one second shows that frame reaches a cooldown created on the other thread.
    EXPECT_TRUE(player.skills[3]->cooldown->active);
    frame(1.0);
    EXPECT_FALSE(player.skills[3]->cooldown->active);
}

} // namespace
