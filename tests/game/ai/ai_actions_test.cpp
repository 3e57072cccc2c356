/*
 * Drives the brain's actions one call at a time and compares the skills it casts, and often the
 * returned answer, with the expected ones. A test puts units on the board, gives the side its
 * skills with hold, writes threats, attacks or encounters into brain.report, and then calls the
 * action. Casts collect in casts, which outlives a single call, so a test that acts twice has to
 * start a new record in between. The order of that record matters, since 407 goes out ahead of the
 * unit it accompanies. The last two tests remove or replace brain.castSkill to follow what happens
 * to a cast once it is sent.
 */
#include "game/ai/ai_brain.h"

#include "game/rules/game_capture.h"
#include "tests/game/ai/ai_casts_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::Held;

// Height that puts a test unit on the air line; units created without a height stand for the
// ground line.
constexpr float kAir = 10.0f;

const std::string kPureAir = R"(elemental="1" targets="1" airattack="5" airdefense="0" towerattack="1")";
const std::string kPureGround = R"(elemental="1" targets="1" groundattack="5" towerattack="1")";
const std::string kCompanion = R"(spell="1" buff="1")";

// Side 1's brain (type 0 unless a test says) with the report's lists filled by the test.
class AIActionsTest : public tq::test::AICastsFixture {
protected:
    AIActionsTest() {
        // The last pair starts at the smallest 64-bit number, so no value can lie below it, and
        // its 31 contains the bits 4, 8 and 16 of the pairs before it.
        brain.elementEdge = {{{0, 4}, {0, 8}, {0, 16}, {std::numeric_limits<int64_t>::min(), 31}}};
    }

    // An event of an enemy unit walking to the own tower.
    static AIEvent threat(Elemental& unit, BoardLane& lane, float time, float distance) {
        // Only the enemy half is filled in, the own unit and lane keep their defaults. The event
        // stores addresses, so the unit and the lane must outlive it.
        return {.enemyUnit = &unit, .enemyLane = &lane, .distance = distance, .time = time};
    }
    // An own unit reaching the enemy tower.
    static AIEvent attack(Elemental& unit, BoardLane& lane, float time) {
        return {.ownUnit = &unit, .ownLane = &lane, .distance = 5, .time = time};
    }
    // Both sides meet in one lane, and the time is fixed at 1; a test in which the order of events
    // matters overwrites it afterwards.
    static AIEvent encounter(Elemental& own, Elemental& enemy, BoardLane& lane, int32_t kind, float distance) {
        return {.ownUnit = &own, .enemyUnit = &enemy, .enemyLane = &lane, .ownLane = &lane, .kind = kind,
                .distance = distance, .time = 1};
    }
    // The unit of the recorded cast.
    Elemental* castUnit(size_t i) { return i < casts.size() ? casts[i].cast.unit : nullptr; }
};

TEST_F(AIActionsTest, PickEnchantLane) {
    hold({});
    brain.report.build(scene.match.context, 1);
    advance(1);
    // The same -1 serves as the table's mark and as the end time stored in the effect, so
    // comparing it exactly is sound.
    const double endless = -1;
    const struct {
        const char* name;
        // Seconds left per lane 0 to 4: NaN no enchant, endless none at all.
        std::vector<double> left;
        size_t lane;
    } cases[] = {
        {"no enchant: the first from the enemy base", {20, 20, 20, 20, std::nan("")}, 4},
        {"one ending in 1.9 s wins", {20, 20, 1.9, 20, 20}, 2},
        {"otherwise the soonest within 15 s", {20, 12, 20, 14, 20}, 1},
        {"none within 15 s: the first walked", {16, 20, 20, 30, 20}, 4},
        {"an endless enchant never ends", {20, 20, 20, endless, 20}, 4},
        {"every enchant endless", {endless, endless, endless, endless, endless}, 4},
    };
    // One effect per lane, created once and reused by every case; a case only links or unlinks it
    // and moves its end time.
    std::vector<Effect*> enchants;
    for (size_t i = 0; i < 5; ++i)
        enchants.push_back(&effect(401, 1));
    for (const auto& c : cases) {
        for (size_t i = 0; i < 5; ++i) {
            const double left = c.left[i];
            lane(i).laneEnchant = std::isnan(left) ? nullptr : enchants[i];
            // For a NaN entry the end time becomes NaN too, which does no harm because that lane's
            // enchant pointer was just set to null. An entry of 1.9 ends 1.9 s from now, while -1
            // is stored as it is and must not be taken for an enchant that has already run out.
            enchants[i]->endTime = left == endless ? -1.0 : now() + left;
        }
        // Addresses are compared, so the answer has to be the board's own lane. With 12 s left in
        // lane 1 and 14 s in lane 3, both are within the 15 s and the smaller wins: lane 1.
        EXPECT_EQ(brain.pickEnchantLane(), &lane(c.lane)) << c.name;
    }
    // The choice is made among the report's lanes, so emptying that list is enough to leave no
    // answer, although the board still has its five.
    brain.report.lanes.clear();
    EXPECT_EQ(brain.pickEnchantLane(), nullptr);
}

TEST_F(AIActionsTest, AttackWaves) {
    Elemental& ownGround = unit(1, 102, {.x = 0, .speed = 1});
    Elemental& ownAir = unit(1, 101, {.x = 0.5f, .speed = 1, .height = kAir});
    Elemental& enemyGround = unit(2, 103, {.x = 3, .speed = -1});
    Elemental& enemyAir = unit(2, 101, {.x = 4, .speed = -1, .height = kAir});
    const AIEvent groundWave = attack(ownGround, lane(2), 5);
    const AIEvent airWave = attack(ownAir, lane(2), 5);
    // The two threats share lane, time and distance. Only the unit differs, so its height alone
    // decides which line is threatened.
    const AIEvent groundThreat = threat(enemyGround, lane(2), 5, 5);
    const AIEvent airThreat = threat(enemyAir, lane(2), 5, 5);
    // A 407 in the expected list tells a wave from a plain push: both waves send it first, while
    // the push sends 101 alone. That is why a ground wave stopped by a ground threat still counts
    // as acted: the push takes its place.
    const struct {
        const char* name;
        int32_t type;
        std::vector<AIEvent> attacks;
        std::vector<AIEvent> threats;
        bool acted;
        std::vector<SkillKey> cast;
    } cases[] = {
        {"no threats: a forced push, air first", 0, {}, {}, true, {101}},
        {"air threats only: the ground wave runs", 0, {groundWave}, {airThreat}, true, {407, 102}},
        {"a ground threat stops the ground wave", 0, {groundWave}, {groundThreat}, true, {101}},
        {"an air wave: the companion, then a unit", 0, {airWave}, {}, true, {407, 101}},
        {"type 1 makes no air wave", 1, {airWave}, {}, false, {}},
        {"type 3 always tries a ground wave", 3, {}, {groundThreat}, true, {407, 102}},
    };
    // The text added to kPureGround begins with a space, which keeps its attribute apart from the
    // closing quote before it.
    hold({{407, EffectTargetKind::None, kCompanion},
          {102, EffectTargetKind::None, kPureGround + R"( tier2attack="1")"},
          {101, EffectTargetKind::None, kPureAir}});
    for (const auto& c : cases) {
        casts.clear();
        brain.type = c.type;
        // The tally lives on the brain and not in the report, so it is emptied along with the
        // casts; otherwise a case would start from what the previous one counted.
        brain.ownTally = {};
        brain.report.attacks = c.attacks;
        brain.report.threats = c.threats;
        EXPECT_EQ(brain.actAttack(), c.acted) << c.name;
        EXPECT_EQ(castKeys(), c.cast) << c.name;
    }
    // An active 902 stops the action before the waves.
    brain.type = 3;
    // Type 3 is set because it tries a ground wave even against a ground threat, so a false answer
    // here can be put down to the 902.
    Effect& shield = effect(902, 1);
    shield.attachPlayer(&side(1));
    casts.clear();
    EXPECT_FALSE(brain.actAttack());
    // The effect has to go before the guards are tested, or actAttack would go on answering false
    // because of the 902 and the loop would prove nothing.
    side(1).removeEffect(&shield, EffectDetach::TellEffect);
    // An enemy 607 or 603 in the own base lane blocks every attack.
    for (SkillKey guard : {607, 603}) {
        Elemental& blocker = unitOfKey(2, guard, {.x = -7});
        EXPECT_FALSE(brain.actAttack()) << guard;
        // Changing the key's parts turns the blocker into an ordinary unit. The 603 round then
        // tests 603 alone, and the 602 attack below finds nothing in its way.
        blocker.category = 1;
        blocker.index = 3;
    }
    EXPECT_TRUE(casts.empty());
    // The 602 unit goes without its companion.
    hold({{407, EffectTargetKind::None, kCompanion}, {602, EffectTargetKind::None, kPureGround}});
    brain.report.attacks.clear();
    // The type is still 3, so a ground wave is tried; 407 is held as well, yet 602 must be the
    // only cast.
    EXPECT_TRUE(brain.actAttack());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{602}));
}

TEST_F(AIActionsTest, Push) {
    // Stays in the air through the whole table, which is what makes the 501 and 1005 cases look
    // for an air defender.
    Elemental& enemyAir = unit(2, 101, {.x = 4, .speed = -1, .height = kAir});
    const std::string towerEnchant = R"(enchant="1" targets="1" groundattack="2" towerattack="3")";
    const std::string controlUnit = R"(elemental="1" targets="1" groundcontrol="2" grounddefense="2")";
    const struct {
        const char* name;
        std::vector<Held> held;
        AIPushForce force;
        bool acted;
        std::vector<SkillKey> cast;
    } cases[] = {
        {"the tower-attack enchant first", {{401, EffectTargetKind::Tile, towerEnchant}, {102, EffectTargetKind::None, kPureGround}},
         AIPushForce::Unforced, true, {401}},
        {"unforced stops there", {{102, EffectTargetKind::None, kPureGround}}, AIPushForce::Unforced, false, {}},
        {"forced: a control-defense unit before an attacker",
         {{102, EffectTargetKind::None, kPureGround}, {104, EffectTargetKind::None, controlUnit}}, AIPushForce::Forced,
         true, {104}},
        {"forced: a tower attacker", {{102, EffectTargetKind::None, kPureGround}}, AIPushForce::Forced, true, {102}},
        {"a 501 found is swapped for the best air defender",
         {{501, EffectTargetKind::None, kPureGround}, {101, EffectTargetKind::None, R"(elemental="1" targets="1" airdefense="4")"}},
         AIPushForce::Forced, true, {101}},
        {"a 501 without a defender stays", {{501, EffectTargetKind::None, kPureGround}}, AIPushForce::Forced, true, {501}},
        {"a 1005 without a defender: nothing", {{1005, EffectTargetKind::None, kPureGround}}, AIPushForce::Forced, false, {}},
    };
    for (const auto& c : cases) {
        // The casts are not cleared here: the expected lists count on hold to begin a new record.
        hold(c.held);
        brain.report.build(scene.match.context, 1);
        // The answer and the casts are checked separately because they can differ: a push may
        // report that it acted without having cast anything, as the lane skill below shows.
        EXPECT_EQ(brain.push(AILine::Ground, c.force), c.acted) << c.name;
        EXPECT_EQ(castKeys(), c.cast) << c.name;
    }
    // A lane skill without a lane to go to casts nothing, yet acts.
    hold({{401, EffectTargetKind::Tile, towerEnchant}});
    brain.report.lanes.clear();
    EXPECT_TRUE(brain.push(AILine::Ground, AIPushForce::Unforced));
    EXPECT_TRUE(casts.empty());
    // With no enemy in the air the forced push casts 1005 itself.
    enemyAir.transform.moveTo({4, 0, enemyAir.transform.position.z});
    hold({{1005, EffectTargetKind::None, kPureGround}});
    EXPECT_TRUE(brain.push(AILine::Air, AIPushForce::Forced));
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{1005}));
}

TEST_F(AIActionsTest, DefenseAreaSpellsAndTheSpawnHold) {
    Elemental& enemy = unit(2, 103, {.x = -7, .speed = -1});
    hold({{601, EffectTargetKind::Tile, R"(spell="1" targets="2" firedefense="5" grounddefense="5")"}});
    // Distance 2 in lane 0 is a threat in the own base lane, and one kin in the same lane makes it
    // a target for the area spell. The later steps change the report's copy of this event, not
    // this variable.
    AIEvent kin = threat(enemy, lane(0), 1, 2);
    kin.enemyLaneKin = 1;
    brain.report.threats = {kin};
    // During the spawn hold the whole action ends without a cast; after it the spell goes.
    brain.nextSpawnAt = static_cast<float>(brain.gameTime()) + 5;
    EXPECT_FALSE(brain.actDefense());
    EXPECT_TRUE(casts.empty());
    brain.nextSpawnAt = 0;
    EXPECT_TRUE(brain.actDefense());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{601}));
    EXPECT_EQ(casts[0].cast.lane, &lane(0));
    // Kin following: held back, the action ends.
    casts.clear();
    brain.report.threats[0].enemyFollowersKin = 1;
    EXPECT_FALSE(brain.actDefense());
    EXPECT_TRUE(casts.empty());
    // Types 2 to 4 leave threats in the own base lane alone.
    brain.report.threats[0].enemyFollowersKin = 0;
    brain.type = 2;
    EXPECT_FALSE(brain.actDefense());
    EXPECT_TRUE(casts.empty());
}

TEST_F(AIActionsTest, DefenseSpellsAtThreats) {
    Elemental& fire = unit(2, 103, {.x = 0, .speed = -1});
    const std::string killer = R"(spell="1" targets="1" firedefense="5")";
    const struct {
        const char* name;
        SkillKey key;
        bool drunk;
        bool enemyHas706;
        std::vector<SkillKey> cast;
    } cases[] = {
        {"a spell at the threat", 201, false, false, {201}},
        {"a drunk brain's mask has no defense bit", 201, true, false, {}},
        {"an enemy 706 blocks a chosen 405", 405, false, true, {}},
        {"405 without an enemy 706", 405, false, false, {405}},
    };
    for (const auto& c : cases) {
        hold({{c.key, EffectTargetKind::Elemental, killer}});
        brain.drunk = c.drunk;
        brain.enemyHas706 = c.enemyHas706;
        brain.report.threats = {threat(fire, lane(2), 2, 6)};
        EXPECT_EQ(brain.actDefense(), !c.cast.empty()) << c.name;
        EXPECT_EQ(castKeys(), c.cast) << c.name;
        // castUnit answers null when nothing was recorded, so a missing cast fails the comparison
        // instead of reading past the end of the list.
        if (!c.cast.empty())
            EXPECT_EQ(castUnit(0), &fire) << c.name;
    }
}

// A strong threat (kind 6) is answered by its elements only: its tier does not count.
TEST_F(AIActionsTest, DefenseLeavesTheTierOfAStrongThreatOut) {
    Elemental& strong = unitOfKey(2, 203, {.x = 0, .speed = -1, .hitPoints = 2});
    strong.fire = 1;
    // The spell's only strength is against tier 2 and fire together. It matches when the tier
    // counts (kind 0) and has nothing to offer when only the elements do.
    hold({{201, EffectTargetKind::Elemental, R"(spell="1" targets="1" tier2firedefense="5")"}});
    for (const int32_t kind : {0, AIEvent::kStrongThreat}) {
        casts.clear();
        AIEvent event = threat(strong, lane(2), 2, 6);
        event.kind = kind;
        brain.report.threats = {event};
        EXPECT_EQ(brain.actDefense(), kind == 0) << kind;
        EXPECT_EQ(casts.size(), kind == 0 ? 1u : 0u) << kind;
    }
}

TEST_F(AIActionsTest, DefenseEscort) {
    Elemental& near = unit(2, 103, {.x = 0, .speed = -1});
    Elemental& strong = unitOfKey(2, 203, {.x = 2, .speed = -1});
    hold({{201, EffectTargetKind::Elemental, R"(spell="1" targets="1" firedefense="5")"}});
    // The limit itself is outside: with the first threat at distance 4, a second at 13.9 is
    // escorted and gets the spell, while one at 14.0 is not and the spell goes to the first.
    for (const float gap : {9.9f, 10.0f}) {
        casts.clear();
        brain.report.threats = {threat(near, lane(2), 5, 4), threat(strong, lane(2), 6, 4 + gap)};
        brain.actDefense();
        // Within 10.0 of the first threat the tier-2 unit is escorted; beyond, the spell goes
        // at the threat itself.
        EXPECT_EQ(castUnit(0), gap < 10.0f ? &strong : &near) << gap;
    }
}

TEST_F(AIActionsTest, DefenseSpawnAllowanceDropsOnce) {
    Elemental& ground = unit(2, 103, {.x = 0, .speed = -1});
    Elemental& air = unit(2, 102, {.x = 1, .speed = -1, .height = kAir});
    // Only the air line's running mask (water) finds the unit.
    const std::string waterGuard = R"(elemental="1" targets="1" waterdefense="5")";
    // The rounds differ only in whether 1001 is held. It is not cast in either, but with it the
    // brain still spends 104 on the air threat after finding no unit for the ground one; without
    // it nothing is cast.
    for (const bool reviveHeld : {true, false}) {
        std::vector<Held> held = {{104, EffectTargetKind::None, waterGuard}};
        if (reviveHeld)
            held.push_back({1001, EffectTargetKind::Elemental, R"(spell="1" debuff="1")"});
        hold(held);
        brain.report.threats = {threat(ground, lane(2), 5, 3), threat(air, lane(2), 6, 3)};
        EXPECT_EQ(brain.actDefense(), reviveHeld) << reviveHeld;
        EXPECT_EQ(castKeys(), reviveHeld ? std::vector<SkillKey>{104} : std::vector<SkillKey>{}) << reviveHeld;
    }
}

TEST_F(AIActionsTest, DefenseBaseLaneEnchantAndHomeWalkers) {
    Elemental& fire = unit(2, 103, {.x = -7, .speed = -1});
    hold({{401, EffectTargetKind::Tile, R"(enchant="1" targets="2" firedefense="2" towerdefense="3")"},
          {201, EffectTargetKind::Elemental, R"(spell="1" targets="1" firedefense="5")"}});
    // Without a charge the stronger 201 is out of the choice, which leaves the lane enchant as the
    // answer to the threat.
    held(201).charge = 0;
    brain.report.threats = {threat(fire, lane(0), 2, 6)};
    EXPECT_TRUE(brain.actDefense());
    EXPECT_EQ(casts.back().cast.lane, &lane(0));
    // A lane already holding that key is left; another key is replaced.
    lane(0).laneEnchant = &effect(401, 1);
    casts.clear();
    EXPECT_FALSE(brain.actDefense());
    lane(0).laneEnchant = &effect(404, 1);
    EXPECT_TRUE(brain.actDefense());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{401}));
    // Home walkers are answered after the threats.
    lane(0).laneEnchant = nullptr;
    // With its charge back, 201 can answer the walker directly; the threats are emptied below so
    // that the cast can only come from the walkers' list.
    held(201).charge = 1;
    Elemental& walker = unit(2, 103, {.x = 2, .speed = -1});
    brain.report.threats.clear();
    brain.report.enemyHomeWalkers = {threat(walker, lane(2), 3, 3)};
    casts.clear();
    EXPECT_TRUE(brain.actDefense());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{201}));
    EXPECT_EQ(castUnit(0), &walker);
}

TEST_F(AIActionsTest, Support) {
    Elemental& own = unit(1, 102, {.x = 0, .speed = 1, .state = ElementalState::Frozen});
    Elemental& enemy = unit(2, 103, {.x = 1, .speed = -1});
    hold({{1001, EffectTargetKind::Elemental, R"(spell="1" debuff="1")"}});
    brain.report.encounters = {encounter(own, enemy, lane(2), 3, 1)};
    EXPECT_TRUE(brain.actSupport());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{1001}));
    EXPECT_EQ(castUnit(0), &own);
    // The unit is thawed so that the following encounters are not answered as a frozen unit's.
    own.state = ElementalState::Moving;

    // Kind 4 against a lone tier-1 enemy: the best tower attacker.
    Elemental& strong = unitOfKey(1, 203, {.x = 0.2f, .speed = 1});
    hold({{102, EffectTargetKind::None, kPureGround}});
    brain.report.encounters = {encounter(strong, enemy, lane(2), 4, 1)};
    EXPECT_TRUE(brain.actSupport());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{102}));
    // The encounter in the report stays as it was; one more enemy on the board is enough to end
    // the lone-enemy case, even at x 6, away from the fight.
    Elemental& second = unit(2, 104, {.x = 6, .speed = -1});
    casts.clear();
    EXPECT_FALSE(brain.actSupport());

    // An area spell on the enemy's lane, held back by kin following.
    hold({{601, EffectTargetKind::Tile, R"(spell="1" targets="2" firedefense="5")"}});
    AIEvent crowd = encounter(own, enemy, lane(2), 1, 5);
    crowd.enemyLaneKin = 1;
    brain.report.encounters = {crowd};
    EXPECT_TRUE(brain.actSupport());
    EXPECT_EQ(casts[0].cast.lane, &lane(2));
    casts.clear();
    brain.report.encounters[0].enemyFollowersKin = 1;
    EXPECT_FALSE(brain.actSupport());
    EXPECT_TRUE(casts.empty());
    // Held back, the support waits for the crowd: a later encounter's answer is not cast either.
    Elemental& frozen = unit(1, 104, {.x = 3, .speed = 1, .state = ElementalState::Frozen});
    hold({{601, EffectTargetKind::Tile, R"(spell="1" targets="2" firedefense="5")"},
          {1001, EffectTargetKind::Elemental, R"(spell="1" debuff="1")"}});
    // Needed again because the report holds copies: the earlier change to encounters[0] never
    // reached crowd.
    crowd.enemyFollowersKin = 1;
    brain.report.encounters = {crowd, encounter(frozen, enemy, lane(2), 3, 2)};
    EXPECT_FALSE(brain.actSupport());
    EXPECT_TRUE(casts.empty());
    // Removing the crowd proves that the revive was possible all along and that only the held-back
    // area spell kept it from being cast.
    brain.report.encounters.erase(brain.report.encounters.begin());
    EXPECT_TRUE(brain.actSupport()) << "the frozen unit's revive, once nothing holds the support back";
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{1001}));
    second.hitPoints = 0;
}

TEST_F(AIActionsTest, SupportOfAttacks) {
    Elemental& own = unit(1, 102, {.x = 5, .speed = 1});
    Elemental& other = unit(1, 104, {.x = 0, .speed = 1});
    Elemental& enemy = unit(2, 103, {.x = 1, .speed = -1});
    hold({{305, EffectTargetKind::Elemental, R"(unitbuff="1" targets="1" groundattack="3" towerattack="2")"}});
    // The fight is in lane 2 and the attack in lane 3, yet they affect each other, because the
    // order is judged by line and both are on the ground. The attack comes at time 4: a fight at 9
    // is later and the buff is cast, a fight at 3 comes first and it is not.
    AIEvent fight = encounter(other, enemy, lane(2), 1, 1);
    const struct {
        const char* name;
        int32_t type;
        float fightTime;
        std::vector<SkillKey> cast;
    } cases[] = {
        {"a unit buff on the attacker", 0, 9, {305}},
        {"an own unit fights first on its line: a duel only", 0, 3, {}},
        {"type 4 stops after the 910", 4, 9, {}},
    };
    for (const auto& c : cases) {
        casts.clear();
        brain.type = c.type;
        fight.time = c.fightTime;
        fight.kind = 2;
        brain.report.encounters = {fight};
        brain.report.attacks = {attack(own, lane(3), 4)};
        EXPECT_EQ(brain.actSupport(), !c.cast.empty()) << c.name;
        EXPECT_EQ(castKeys(), c.cast) << c.name;
    }
}

TEST_F(AIActionsTest, TheCapturePushGoesForTheFirstLooseFlag) {
    auto mode = std::make_unique<GameCapture>();
    // The reference is taken before the pointer moves into the match; the object itself stays
    // where it is, so it remains valid.
    GameCapture& capture = *mode;
    scene.match.gameMode = std::move(mode);
    const float rail = scene.match.context.settings.aerialRail;
    hold({{102, EffectTargetKind::None, kPureGround}, {101, EffectTargetKind::None, kPureAir}});
    // Carrier 0 means a loose flag. In order: carried on the ground, loose at the rail, loose on
    // the ground.
    for (const auto& [carrier, height] : {std::pair<uint64_t, float>{7, 0.0f}, {0, rail}, {0, 0.0f}}) {
        capture.flags.push_back(std::make_unique<CaptureModeFlag>());
        capture.flags.back()->carrier = carrier;
        capture.flags.back()->transform().position.y = height;
    }
    // Type 0 makes no capture push. The record is not cleared afterwards, so the next check of the
    // casts also shows that this call sent nothing.
    EXPECT_FALSE(brain.actEmergency());
    brain.type = 4;
    EXPECT_TRUE(brain.actEmergency());
    // The carried flag is passed over; the next lies at the rail: the air line.
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{101}));
    // With the second flag carried too, the third is the first loose one; it lies at height 0, so
    // the ground unit goes.
    capture.flags[1]->carrier = 9;
    casts.clear();
    EXPECT_TRUE(brain.actEmergency());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{102}));
}

TEST_F(AIActionsTest, OneDecisionCastsOneSkillAndItsCompanion) {
    hold({{407, EffectTargetKind::None, kCompanion},
          {102, EffectTargetKind::None, kPureGround + R"( tier2attack="1")"},
          {101, EffectTargetKind::None, kPureAir},
          {601, EffectTargetKind::Tile, R"(spell="1" targets="2" groundattack="3" firedefense="3")"}});
    unit(1, 101, {.x = 0, .speed = 1, .height = kAir});
    unit(2, 103, {.x = 1, .speed = -1});
    unit(2, 103, {.x = 1.2f, .speed = -1});
    // Which skill is chosen is left open, since it may vary with the type. What must hold is the
    // limit: at most two casts, and if there are two, the first is the companion.
    for (const int32_t type : {0, 1, 2, 3}) {
        casts.clear();
        brain.type = type;
        brain.accumulator = 1.0f;
        advance(1);
        brain.think();
        ASSERT_LE(casts.size(), 2u) << type;
        if (casts.size() == 2)
            EXPECT_EQ(castKeys()[0], 407) << type;
    }
}

// Without a recorder the casts go to the side's cast entry; what it refuses is counted, and the
// action still counts as acted.
TEST_F(AIActionsTest, RefusedCastsAreCounted) {
    hold({{102, EffectTargetKind::None, kPureGround}});
    brain.castSkill = nullptr;
    held(102).cooldown->active = true;
    // The argument is a position among the held skills, not a key: 102 is at 0 here and at 1 in
    // the next test, behind 407.
    EXPECT_TRUE(brain.castPlain(0));
    EXPECT_EQ(brain.refusedCasts, 1);
}

// A cast starts the side's global cooldown, as the rules do: the action's own cast after the
// companion would be refused, so it is not sent, and a later decision may choose it again.
TEST_F(AIActionsTest, NoCastIsSentWhileTheGlobalCooldownRuns) {
    hold({{407, EffectTargetKind::None, kCompanion}, {102, EffectTargetKind::None, kPureGround}});
    side(1).globalCooldown = scene.match.context.sharedCooldown("GCDPlayer11");
    // This recorder also starts the cooldown, so the first cast has the effect on later ones that
    // it has in a real match.
    brain.castSkill = [this](GamePlayer& caster, const AISkillCast& order) {
        casts.push_back({caster.side, order});
        caster.globalCooldown->start(0.5);
    };
    EXPECT_TRUE(brain.cast407());
    // No time passes between the two calls, so the 0.5 s are still running. The answer is true all
    // the same: it says that the action is settled, not that a cast went out.
    EXPECT_TRUE(brain.castPlain(1));
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{407}));
}

} // namespace
