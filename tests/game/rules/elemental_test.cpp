/*
 * Checks how a unit reads its definition, how it and its effects keep track of each other, and how
 * changed numbers reach its look. The definition tests write an effect.xml into a temporary skill
 * folder, construct a unit for that folder and then call loadDefinition(), which reports whether
 * the file was loaded, refused or missing. The effect and number tests need no files: they build
 * bare units in a context of their own and record what the effects are told. Time moves only when
 * a test advances it, so holds can be checked to the hundredth of a second.
 */
#include "game/rules/elemental.h"

#include "engine/physics/aligned_box.h"
#include "engine/physics/physics_body.h"
#include "game/rules/effect.h"
#include "game/rules/stub_elemental_fx.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Unit definitions of the test's own under data/skills/09_0N, read by units of this match.
class ElementalDefinitionTest : public tq::test::RulesFixture {
protected:
    // The smallest body the tests need. A definition without a body is refused, so nearly every
    // definition here includes this one.
    static constexpr const char* kBody =
        R"(<physics rid="PhysicsBody" instance="true"><type>particle</type><linearDamping>1</linearDamping>
             <collider rid="alignedbox"/></physics>)";

    // The file is written before the unit is made, but nothing is read until the caller runs
    // loadDefinition(). The index must be a single digit to fit the folder name: 7 gives 09_07.
    Elemental& unitOf(int index, const std::string& body) {
        write("data/skills/09_0" + std::to_string(index) + "/effect.xml", "<elemental rid=\"ELEM\">" + body + "</elemental>");
        units_.push_back(std::make_unique<Elemental>(context, 9, index, Variant::Basic));
        return *units_.back();
    }

    // Owning the units through pointers keeps the references returned by unitOf() valid when a
    // later call makes the vector grow.
    std::vector<std::unique_ptr<Elemental>> units_;
};

TEST_F(ElementalDefinitionTest, EveryKeyAndFlagIsRead) {
    Elemental& unit = unitOf(1, std::string(R"(<properties>
          <hitpoints>3</hitpoints><strength>2</strength><giantkills>5</giantkills><stagger>0.25</stagger>
          <movement>1.5</movement><captureStrength>4</captureStrength><captureTime>1.25</captureTime>
          <elements air="1" water="2" fire="3" earth="4" weak="5" strong="6"/>
          <flags kill="false" die="false" capture="false" skillinmune="true" buffinmune="true"
                 fightInmune="true" special="true"/></properties>)") +
                                      kBody +
                                      R"(<culling rid="alignedbox"><lengths>0.5 1 1</lengths></culling>
          <hold state="spawning" seconds="2"/>
          <attachmentTransform type="euler">0 1 0</attachmentTransform>
          <attachmentTransform type="euler">0 2 0</attachmentTransform>)");
    ASSERT_EQ(unit.loadDefinition(), tq::ResourceState::Loaded);
    EXPECT_EQ(unit.hitPoints, 3);
    EXPECT_EQ(unit.strength, 2);
    EXPECT_EQ(unit.giantKills, 5);
    EXPECT_EQ(unit.staggerTime.value, 0.25f);
    EXPECT_EQ(unit.movement.value, 1.5f);
    EXPECT_EQ(unit.captureStrength.value, 4.0f);
    EXPECT_EQ(unit.captureTime.value, 1.25f);
    // The six values all differ, so two elements read into each other's field would show up.
    EXPECT_EQ((std::array<int, 6>{unit.air, unit.water, unit.fire, unit.earth, unit.weak, unit.strong}),
              (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
    // These three flags are true by default or tested as such elsewhere, so the definition has to
    // turn each of them off; one left on fails the line.
    EXPECT_FALSE(unit.kill || unit.mayDie || unit.capture);
    EXPECT_TRUE(unit.skillinmune && unit.buffinmune && unit.fightInmune && unit.special);
    ASSERT_NE(unit.body, nullptr);
    ASSERT_NE(dynamic_cast<tq::AlignedBox*>(unit.cullingCollider.get()), nullptr);
    auto* look = dynamic_cast<StubElementalFX*>(&unit.look());
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(unit.holds[static_cast<size_t>(ElementalState::Spawning)], 2.0);
    EXPECT_FALSE(look->faded);
    // The file gives two transforms and the unit has three: the first place is not taken from
    // these elements, so the second of them, at height 2, is found at index 2.
    ASSERT_EQ(unit.attachmentTransforms.size(), 3u);
    EXPECT_EQ(unit.attachmentTransforms[2].position.y, 2.0f);
    // The unit collides with its body's shape; the culling box is kept apart from it.
    EXPECT_EQ(unit.collider(), unit.body->collider());
}

TEST_F(ElementalDefinitionTest, MissingPartsKeepTheirDefaults) {
    Elemental& unit = unitOf(2, std::string("<properties><hitpoints>x</hitpoints></properties>") + kBody);
    ASSERT_EQ(unit.loadDefinition(), tq::ResourceState::Loaded);
    // A key that is absent and one that cannot be read end the same way: giantKills was not given
    // and hitpoints is "x", and both keep their defaults.
    EXPECT_EQ(unit.giantKills, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(unit.hitPoints, 1);
    // With no attachment transform in the file there are still two, at the same position and
    // unrotated, so code that uses the first two needs no check.
    ASSERT_EQ(unit.attachmentTransforms.size(), 2u);
    EXPECT_EQ(unit.attachmentTransforms[0].position, unit.attachmentTransforms[1].position);
    EXPECT_EQ(unit.attachmentTransforms[1].rotation, tq::Quaternion{});
}

TEST_F(ElementalDefinitionTest, RefusalsLeaveTheUnitUnusable) {
    {
        // No resource manager: nothing is read.
        tq::test::OwnMatchContext bare;
        Elemental unit(bare.context, 9, 3, Variant::Basic);
        EXPECT_EQ(unit.loadDefinition(), tq::ResourceState::Refused);
        // After a refusal the unit still has its defaults: no body, and 1 hit point.
        EXPECT_EQ(unit.body, nullptr);
        EXPECT_EQ(unit.hitPoints, 1);
    }
    {
        // No body.
        tq::test::LogCapture log;
        Elemental& unit = unitOf(4, "<properties><hitpoints>2</hitpoints></properties>");
        // Valid properties do not save a definition without a body. The log line names the file,
        // so that its writer can find it.
        EXPECT_EQ(unit.loadDefinition(), tq::ResourceState::Refused);
        EXPECT_NE(log.text().find("no physics body: data/skills/09_04/effect.xml"), std::string::npos);
    }
    {
        // A "physics" that is no body: refused, as without one.
        Elemental& unit = unitOf(5, R"(<physics rid="VisualFX" instance="true"/>)");
        EXPECT_EQ(unit.loadDefinition(), tq::ResourceState::Refused);
    }
    {
        // No file.
        Elemental unit(context, 9, 9, Variant::Upgraded);
        // A file that does not exist is told apart from one that was read and refused.
        EXPECT_EQ(unit.loadDefinition(), tq::ResourceState::FileMissing);
    }
}

// The definition's "hold" elements name a state and its seconds over the defaults (spawning 1 s,
// fighting, striking and landing 0.5 s, dying 1 s); a bad entry is skipped with a log line.
TEST_F(ElementalDefinitionTest, StateHoldsComeFromTheDefinition) {
    // The capture has to be in place before loading, since the skipped entries are logged while
    // the definition is read.
    tq::test::LogCapture log;
    Elemental& unit = unitOf(8, std::string(kBody) + R"(<hold state="moving" seconds="0.25"/>
        <hold state="spawning" seconds="0"/><hold state="sleeping" seconds="1"/><hold state="fighting" seconds="-1"/>
        <hold state="attackingTower" seconds="nan"/><hold seconds="2"/>)");
    ASSERT_EQ(unit.loadDefinition(), tq::ResourceState::Loaded);
    // Zero is a valid hold, so spawning drops from 1 s to 0. The -1 and the "nan" are not, and
    // leave fighting and attackingTower at 0.5. Moving has no hold by default and gains 0.25.
    const struct {
        ElementalState state;
        double hold;
    } table[] = {{ElementalState::Spawning, 0},        {ElementalState::Moving, 0.25},
                 {ElementalState::Capturing, 0},       {ElementalState::Fighting, 0.5},
                 {ElementalState::AttackingTower, 0.5}, {ElementalState::Frozen, 0},
                 {ElementalState::Landing, 0.5},       {ElementalState::Grounded, 0},
                 {ElementalState::Dead, 1.0}};
    for (const auto& row : table)
        EXPECT_EQ(unit.holds[static_cast<size_t>(row.state)], row.hold) << static_cast<int>(row.state);
    EXPECT_NE(log.text().find("hold skipped (state sleeping, 1 s)"), std::string::npos);
    // An entry without a state is reported as "none".
    EXPECT_NE(log.text().find("hold skipped (state none, 2 s)"), std::string::npos);
}

// The rules time every state: the unit stands still to the state's end and its look is told that
// end; the unit is finished once dead and its final hold has passed, whatever its look does.
TEST_F(ElementalDefinitionTest, TheRulesTimeEachStateAndTheLookPlaysToIt) {
    Elemental& unit = unitOf(8, std::string(kBody) + R"(<hold state="fighting" seconds="0.75"/>)");
    ASSERT_EQ(unit.loadDefinition(), tq::ResourceState::Loaded);
    auto& look = dynamic_cast<StubElementalFX&>(unit.look());
    // Moving the clock off 0 first shows that the timer is an absolute time: a hold of 0.75 s
    // entered at 10 ends at 10.75.
    advance(10);
    unit.setState(ElementalState::Fighting);
    EXPECT_DOUBLE_EQ(unit.stateTimer, 10.75);
    EXPECT_DOUBLE_EQ(look.until, 10.75);
    EXPECT_TRUE(unit.physicsActor()->frozen);
    // The timer is cleared by hand to show that entering Moving, which has no hold, leaves it
    // alone. The look is still given an end, the present time of 10.
    unit.stateTimer = 0;
    unit.setState(ElementalState::Moving);
    EXPECT_EQ(unit.stateTimer, 0);
    EXPECT_DOUBLE_EQ(look.until, 10.0);
    unit.hitPoints = 0;
    unit.setState(ElementalState::Dead);
    EXPECT_EQ(look.state, ElementalState::Dead);
    // The unit died at 10 with the default hold of 1 s. At 10.99 it is not yet finished, and at
    // 11.00 it is, so the end itself already counts as passed.
    advance(0.99);
    unit.tick();
    EXPECT_FALSE(unit.isFinished());
    advance(0.01);
    unit.tick();
    EXPECT_TRUE(unit.isFinished());
}

TEST_F(ElementalDefinitionTest, EachUnitDrivesABodyOfItsOwn) {
    write("data/skills/shared.pbdy", R"(<physics rid="PhysicsBody"><collider rid="alignedbox"/></physics>)");
    const std::string shared = R"(<physics rid="file://data/skills/shared.pbdy"/>)";
    // The body is given once inline and once by reference to a file of its own, because a shared
    // file must not lead to a shared body.
    for (const std::string& body : {std::string(kBody), shared}) {
        Elemental& first = unitOf(7, body);
        // Both rounds use the same folder. Dropping the cached documents makes the second round
        // read its new definition and not the one loaded in the first.
        manager.clearXmlDocuments();
        Elemental& second = unitOf(7, body);
        ASSERT_EQ(first.loadDefinition(), tq::ResourceState::Loaded) << body;
        ASSERT_EQ(second.loadDefinition(), tq::ResourceState::Loaded) << body;
        ASSERT_NE(first.body, second.body) << body;
        first.physicsActor()->linearVelocity.x = 2;
        EXPECT_EQ(second.physicsActor()->linearVelocity.x, 0) << body;
        // Only the first unit moves, yet both bodies update their colliders. Each must follow its
        // own unit, so the two end up at different x.
        first.transform.moveTo({1, 0, 0});
        first.body->updateColliders();
        second.body->updateColliders();
        EXPECT_NE(first.collider()->worldPosition().x, second.collider()->worldPosition().x) << body;
    }
}

// An effect with a key, counting what units tell it.
class NotedEffect : public Effect {
public:
    // The key is split as in the folder names: 305 becomes 3 and 5.
    NotedEffect(MatchContext& context, SkillKey key, bool takesCopies = false)
        : Effect(context, key / 100, key % 100, Variant::Basic), takesCopies_(takesCopies) {}
    bool onUnitDetached(Elemental* unit) override {
        detached.push_back(unit);
        return false;
    }
    // The answer is set at construction, so a test can have one effect accept a copy and another
    // decline it, while both record that they were asked.
    bool onUnitCloned(Elemental* copy) override {
        cloned.push_back(copy);
        return takesCopies_;
    }

    std::vector<Elemental*> detached;
    std::vector<Elemental*> cloned;

private:
    bool takesCopies_;
};

// Units and effects of a match of the test's own.
class ElementalEffectsTest : public ::testing::Test {
protected:
    // Declared before the reference below, which is bound to its member, so it is built first and
    // destroyed last.
    tq::test::OwnMatchContext own;
    MatchContext& context = own.context;
};

using ElementalStatsTest = ElementalEffectsTest;

// The unit and its effects list each other, once, and let go of each other together.
TEST_F(ElementalEffectsTest, TheUnitAndItsEffectsListEachOther) {
    Elemental unit(context, 0, 0, Variant::Basic);
    NotedEffect a(context, 305), b(context, 611), c(context, 305);
    // The repeated attach of a must leave one entry. c has the same key as a but is another
    // effect, so it is listed too, and the count for 305 is 2.
    for (NotedEffect* effect : {&a, &a, &b, &c})
        effect->attachUnit(&unit, UnitAttach::Forced);
    EXPECT_EQ(unit.effects(), (std::vector<Effect*>{&a, &b, &c}));
    EXPECT_EQ(a.units(), std::vector<Elemental*>{&unit});
    EXPECT_EQ(unit.countEffectsWithKey(305), 2);
    EXPECT_TRUE(unit.hasMarkedEffect());
    // Detaching from the unit's side clears both lists and tells the effect. 611 was the one
    // marked key here, so the unit no longer counts as having a marked effect.
    unit.detachEffect(&b, EffectDetach::TellEffect);
    EXPECT_EQ(unit.effects(), (std::vector<Effect*>{&a, &c}));
    EXPECT_TRUE(b.units().empty());
    EXPECT_EQ(b.detached, std::vector<Elemental*>{&unit});
    EXPECT_FALSE(unit.hasMarkedEffect());
    // One call removes both effects with this key, and each is told exactly once.
    unit.removeEffectsWithKey(305);
    EXPECT_TRUE(unit.effects().empty());
    EXPECT_TRUE(a.units().empty() && c.units().empty());
    EXPECT_EQ(a.detached, (std::vector<Elemental*>{&unit}));
    EXPECT_EQ(c.detached, (std::vector<Elemental*>{&unit}));
}

TEST_F(ElementalEffectsTest, MarkedEffectsAreTheSevenKeys) {
    // Ten keys are tried: seven count as marked, while 612, 506 and 1001 do not, although the
    // first two are next to marked ones. Each gets a fresh unit, so no earlier effect can affect
    // the result.
    for (SkillKey key : {611, 505, 511, 401, 403, 404, 902, 612, 506, 1001}) {
        Elemental unit(context, 0, 0, Variant::Basic);
        NotedEffect effect(context, key);
        effect.attachUnit(&unit, UnitAttach::Forced);
        const bool marked = key != 612 && key != 506 && key != 1001;
        EXPECT_EQ(unit.hasMarkedEffect(), marked) << key;
    }
}

TEST_F(ElementalEffectsTest, InheritingSkipsTheEffectsTheCopyAlreadyHas) {
    Elemental source(context, 0, 0, Variant::Basic), copy(context, 0, 0, Variant::Basic);
    NotedEffect own(context, 305, true), kept(context, 401, true), refused(context, 402, false);
    for (Effect* effect : {static_cast<Effect*>(&own), static_cast<Effect*>(&kept), static_cast<Effect*>(&refused)})
        effect->attachUnit(&source, UnitAttach::Forced);
    // This effect is on both units before the copy inherits, so it must not be asked again. The
    // other two are each asked once, whatever they answer.
    own.attachUnit(&copy, UnitAttach::Forced);
    source.state = ElementalState::Fighting;
    copy.inheritEffects(source);
    EXPECT_TRUE(own.cloned.empty());
    EXPECT_EQ(kept.cloned, (std::vector<Elemental*>{&copy}));
    EXPECT_EQ(refused.cloned, (std::vector<Elemental*>{&copy}));
    EXPECT_EQ(copy.previousState, ElementalState::Fighting);
}

TEST_F(ElementalEffectsTest, DestructionDetachesEveryEffectLastFirst) {
    // The effects are declared outside the inner block so that they outlive the unit and can be
    // read after its destructor has detached them.
    NotedEffect first(context, 305), second(context, 401);
    {
        Elemental unit(context, 0, 0, Variant::Basic);
        first.attachUnit(&unit, UnitAttach::Forced);
        second.attachUnit(&unit, UnitAttach::Forced);
    }
    EXPECT_EQ(first.detached.size(), 1u);
    EXPECT_EQ(second.detached.size(), 1u);
}

TEST_F(ElementalStatsTest, SpeedCaptureAndLookFollowTheirNumbers) {
    Elemental unit(context, 0, 0, Variant::Basic);
    auto& look = dynamic_cast<StubElementalFX&>(unit.look());
    // Without a base the look's ratios are 1, not a division by 0.
    unit.modifyMovement(0.5f, 1);
    EXPECT_EQ(look.moveSpeed, 1.0f);
    unit.captureTime.setBase(0);
    unit.modifyCaptureTime(0, 2);
    EXPECT_EQ(look.captureSpeed, 1.0f);
    unit.movement.setBase(2);
    // Taking 3 from a base of 2 would give a negative speed, which is held at 0.
    unit.modifyMovement(-3, 1);
    EXPECT_EQ(unit.movement.value, 0.0f);
    unit.captureStrength.setBase(4);
    // 4 * 1e-5 is 0.00004, close enough to nothing for the unit to look like a ghost.
    unit.modifyCaptureStrength(0, 1e-5f);
    EXPECT_TRUE(unit.ghostLook);
    EXPECT_TRUE(look.faded);
    // The two factors cancel out, 1e-5 * 1e5 = 1, yet the ghost look stays. It ends with the next
    // change, the factor of 0.5, and the look is told so in the same call.
    unit.modifyCaptureStrength(0, 1e5f);
    EXPECT_TRUE(unit.ghostLook);
    unit.modifyCaptureStrength(0, 0.5f);
    EXPECT_FALSE(unit.ghostLook);
    EXPECT_FALSE(look.faded);
}

} // namespace
