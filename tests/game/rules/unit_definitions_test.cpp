// Units made from a definition read before: the same unit as one read from its files, each with a
// body of its own; a definition or body file read again or gone is read again.
#include "engine/core/resource_manager.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/physics_body.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_variants.h"
#include "game/rules/factory_registries.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Searches the unit's dependents for its body. The tests use this to tell how a unit got its body:
// the unit that read the body file has the body among its dependents, while a unit made from the
// kept definition has a body that is not listed there.
bool ownsBody(const Elemental& unit) {
    const auto& own = unit.dependents();
    return std::find(own.begin(), own.end(), unit.body) != own.end();
}

// The name goes into the failure message, because expectSameUnit runs these two checks on several
// stats and the line alone would not tell which one differs.
void expectSameStat(const ElementalStat& made, const ElementalStat& read, const char* name) {
    EXPECT_EQ(made.value, read.value) << name;
    EXPECT_EQ(made.base, read.base) << name;
}

// Compares settings for exact equality, floats included, with no tolerance: a copied body has to
// carry the same bits of mass, damping and inertia as one that was read. A failed ASSERT here
// leaves this helper but not its caller.
void expectSameBody(const tq::PhysicsBody& made, const tq::PhysicsBody& read) {
    const tq::PhysicsActor& a = *const_cast<tq::PhysicsBody&>(made).physicsActor();
    const tq::PhysicsActor& b = *const_cast<tq::PhysicsBody&>(read).physicsActor();
    EXPECT_EQ(a.rigid, b.rigid);
    EXPECT_EQ(a.gravity, b.gravity);
    EXPECT_EQ(a.linearDamping, b.linearDamping);
    EXPECT_EQ(a.angularDamping, b.angularDamping);
    EXPECT_EQ(a.inverseMass, b.inverseMass);
    EXPECT_EQ(a.sleepThreshold, b.sleepThreshold);
    EXPECT_EQ(a.motionBias, b.motionBias);
    EXPECT_EQ(a.insomnia, b.insomnia);
    EXPECT_TRUE(a.localInverseInertia == b.localInverseInertia);
    EXPECT_TRUE(a.worldInverseInertia == b.worldInverseInertia);
    // The cast gives null for a collider of another shape, so the two ASSERTs below also demand
    // that both bodies use an aligned box before its fields are read.
    auto* madeBox = dynamic_cast<tq::AlignedBox*>(const_cast<tq::PhysicsBody&>(made).collider());
    auto* readBox = dynamic_cast<tq::AlignedBox*>(const_cast<tq::PhysicsBody&>(read).collider());
    ASSERT_NE(madeBox, nullptr);
    ASSERT_NE(readBox, nullptr);
    EXPECT_EQ(madeBox->halfLengths, readBox->halfLengths);
    EXPECT_EQ(madeBox->inverseMass(), readBox->inverseMass());
    EXPECT_EQ(madeBox->storedMaterial(), readBox->storedMaterial());
    // World places match only while both units stand at the same spot, so this comparison has to
    // run before either one is moved.
    EXPECT_EQ(madeBox->worldPosition(), readBox->worldPosition());
}

// Every field the definition sets, the subclasses' own numbers included.
void expectSameUnit(Elemental& made, Elemental& read) {
    EXPECT_EQ(made.hitPoints, read.hitPoints);
    EXPECT_EQ(made.strength, read.strength);
    EXPECT_EQ(made.giantKills, read.giantKills);
    expectSameStat(made.movement, read.movement, "movement");
    expectSameStat(made.captureStrength, read.captureStrength, "captureStrength");
    expectSameStat(made.captureTime, read.captureTime, "captureTime");
    expectSameStat(made.staggerTime, read.staggerTime, "staggerTime");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Values are matched by position, so a flag added to one array must go into the
    // same slot of the other.
    EXPECT_EQ((std::array{made.air, made.water, made.fire, made.earth, made.weak, made.strong}),
              (std::array{read.air, read.water, read.fire, read.earth, read.weak, read.strong}));
    EXPECT_EQ((std::array{made.kill, made.mayDie, made.capture, made.skillinmune, made.buffinmune, made.fightInmune,
                          made.special, made.ghost, made.ghostLook}),
              (std::array{read.kill, read.mayDie, read.capture, read.skillinmune, read.buffinmune, read.fightInmune,
                          read.special, read.ghost, read.ghostLook}));
    EXPECT_EQ(made.holds, read.holds);
    // Stops on a size mismatch, since the loop indexes both vectors with the count of the first.
    ASSERT_EQ(made.attachmentTransforms.size(), read.attachmentTransforms.size());
    for (size_t i = 0; i < made.attachmentTransforms.size(); ++i) {
        EXPECT_EQ(made.attachmentTransforms[i].position, read.attachmentTransforms[i].position) << i;
        EXPECT_EQ(made.attachmentTransforms[i].rotation, read.attachmentTransforms[i].rotation) << i;
    }
    ASSERT_NE(made.cullingCollider, nullptr);
    ASSERT_NE(read.cullingCollider, nullptr);
    EXPECT_EQ(made.cullingCollider->kind(), read.cullingCollider->kind());
    // The pointer cast picks the subclass of the made unit and skips the block for other kinds.
    // The reference cast on the read unit throws std::bad_cast if its type differs, which fails
    // the test instead of passing over the mismatch.
    if (auto* snowball = dynamic_cast<ElementalSnowball*>(&made)) {
        auto& other = dynamic_cast<ElementalSnowball&>(read);
        EXPECT_EQ(snowball->freezeDuration, other.freezeDuration);
        EXPECT_EQ(snowball->acceleration, other.acceleration);
    }
    if (auto* tempest = dynamic_cast<ElementalTempest*>(&made))
        EXPECT_EQ(tempest->lightningCooldown, dynamic_cast<ElementalTempest&>(read).lightningCooldown);
    if (auto* tornado = dynamic_cast<ElementalTornado*>(&made))
        EXPECT_EQ(tornado->timeToLive, dynamic_cast<ElementalTornado&>(read).timeToLive);
    if (auto* layered = dynamic_cast<UnitLayers*>(&made)) {
        auto& other = dynamic_cast<UnitLayers&>(read);
        EXPECT_EQ((std::array{layered->speedAdd, layered->speedMult}), (std::array{other.speedAdd, other.speedMult}));
        EXPECT_EQ(layered->layers, other.layers);
    }
    ASSERT_NE(made.body, nullptr);
    ASSERT_NE(read.body, nullptr);
    expectSameBody(*made.body, *read.body);
}

// The game's own definitions: a unit made after the first of its kind against one read alone.
TEST(UnitDefinitionsTest, AUnitFromTheKeptDefinitionEqualsOneReadFromItsFiles) {
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    // Both managers are declared ahead of the contexts that point to them, so they are destroyed
    // after them.
    tq::ResourceManager keptResources, freshResources;
    tq::test::OwnMatchContext kept(&keptResources);
    const struct {
        int category, index;
        Variant variant;
    } kinds[] = {{1, 1, Variant::Basic},    {1, 2, Variant::Basic},    {1, 3, Variant::Basic}, {1, 4, Variant::Basic},
                 {1, 3, Variant::Upgraded}, {2, 6, Variant::Upgraded}, {6, 2, Variant::Basic}, {6, 3, Variant::Upgraded},
                 {4, 5, Variant::Basic},    {5, 1, Variant::Basic}};
    for (const auto& kind : kinds) {
        // Labels failures with the kind: category 2, index 6, Upgraded gives "206+", and category
        // 1, index 3, Basic gives "103".
        SCOPED_TRACE(std::to_string(kind.category * 100 + kind.index) + (kind.variant == Variant::Upgraded ? "+" : ""));
        auto first = createElementalUnit(kept.context, kind.category, kind.index, kind.variant);
        auto second = createElementalUnit(kept.context, kind.category, kind.index, kind.variant);
        // A new context for each kind starts without kept definitions, so this unit cannot be made
        // from an earlier one's entry, whereas the kept context lives through the whole loop.
        tq::test::OwnMatchContext fresh(&freshResources);
        auto alone = createElementalUnit(fresh.context, kind.category, kind.index, kind.variant);
        ASSERT_TRUE(first && second && alone);
        // The order matters: the first load fills the kept entry that the second load then copies
        // from. Swapping them would turn round the two ownsBody expectations below.
        ASSERT_EQ(first->loadDefinition(), tq::ResourceState::Loaded);
        ASSERT_EQ(second->loadDefinition(), tq::ResourceState::Loaded);
        ASSERT_EQ(alone->loadDefinition(), tq::ResourceState::Loaded);
        EXPECT_TRUE(ownsBody(*first));
        EXPECT_FALSE(ownsBody(*second)) << "the second unit read its body file again";
        expectSameUnit(*second, *alone);

        // Each body is the unit's own: it follows its unit alone.
        EXPECT_NE(second->body, first->body);
        second->moveTo({3, 1, 0});
        EXPECT_EQ(second->collider()->worldPosition(), (tq::Vector3{3, 1, 0}));
        EXPECT_EQ(first->collider()->worldPosition(), (tq::Vector3{0, 0, 0}));
        // The copied actor must point at its own unit's transform. Had it kept the pointer of the
        // body it was copied from, stepping it would move the first unit.
        EXPECT_EQ(second->physicsActor()->transform(), &second->transform);
    }
    // Two units were made of each of the ten kinds, yet ten entries remain. The Basic and Upgraded
    // forms of category 1, index 3 count as two.
    EXPECT_EQ(kept.context.unitDefinitions.size(), std::size(kinds));
}

class UnitDefinitionsFileTest : public tq::test::RulesFixture {
protected:
    // The folder matches the category 9 and index 1 that made() passes, which is how the unit
    // finds this file.
    static constexpr const char* kDefinition = "data/skills/09_01/effect.xml";
    static constexpr const char* kBodyFile = "data/skills/09_01/walker.pbdy";

    void writeUnit(const std::string& hitPoints) {
        write(kDefinition, "<elemental rid=\"ELEM\"><properties><hitpoints>" + hitPoints +
                               "</hitpoints></properties><physics rid=\"file://" + kBodyFile +
                               "\" instance=\"true\"/></elemental>");
    }
    // Takes full edge lengths, whereas the box stores halves: "0.5 1 1" becomes a half length of
    // 0.25 in x, which bodyLength doubles back to 0.5.
    void writeBody(const std::string& lengths) {
        write(kBodyFile, "<physics rid=\"PhysicsBody\"><type>particle</type><collider rid=\"alignedbox\"><lengths>" +
                             lengths + "</lengths></collider></physics>");
    }
    // The manager reads the file again, as a reload of it does.
    void reread(const char* path) {
        manager.getXmlDocument(path, manager.xmlKey().data(), manager.xmlKey().size(), false, true);
    }
    // Returns a unit that has not loaded its definition yet, so a test can change files first. The
    // reference stays good as more units are added, because the vector moves the pointers and not
    // the units.
    Elemental& made() {
        units_.push_back(std::make_unique<Elemental>(context, 9, 1, Variant::Basic));
        return *units_.back();
    }
    float bodyLength(Elemental& unit) { return dynamic_cast<tq::AlignedBox&>(*unit.collider()).halfLengths.x * 2; }

    std::vector<std::unique_ptr<Elemental>> units_;
};

// A definition or body file read again is read again by the next unit; one entry a path.
TEST_F(UnitDefinitionsFileTest, ARereadFileIsReadAgain) {
    writeUnit("2");
    writeBody("0.5 1 1");
    ASSERT_EQ(made().loadDefinition(), tq::ResourceState::Loaded);
    Elemental& copied = made();
    ASSERT_EQ(copied.loadDefinition(), tq::ResourceState::Loaded);
    EXPECT_FALSE(ownsBody(copied));
    EXPECT_EQ(bodyLength(copied), 0.5f);

    // Only the body file changes here, so the unchanged definition must not keep the old 0.5 box
    // in use. The next unit reads the body itself and owns it, and the one after copies the new
    // 0.75 box.
    writeBody("0.75 1 1");
    reread(kBodyFile);
    Elemental& newBody = made();
    ASSERT_EQ(newBody.loadDefinition(), tq::ResourceState::Loaded);
    EXPECT_TRUE(ownsBody(newBody));
    EXPECT_EQ(bodyLength(newBody), 0.75f);
    Elemental& copiedAgain = made();
    ASSERT_EQ(copiedAgain.loadDefinition(), tq::ResourceState::Loaded);
    EXPECT_EQ(bodyLength(copiedAgain), 0.75f);

    writeUnit("3");
    reread(kDefinition);
    Elemental& newDefinition = made();
    ASSERT_EQ(newDefinition.loadDefinition(), tq::ResourceState::Loaded);
    // The body file was not read again this time, but a new definition replaces the kept body too,
    // so this unit has one of its own.
    EXPECT_TRUE(ownsBody(newDefinition));
    EXPECT_EQ(newDefinition.hitPoints, 3);
    // Five units and two rereads still leave one entry, as a reread replaces the entry of its
    // path.
    EXPECT_EQ(context.unitDefinitions.size(), 1u);
}

// A definition that no longer reads refuses the unit with its log line, kept body or not; a body
// file gone from the cache and the disk leaves the unit without a body.
TEST_F(UnitDefinitionsFileTest, AFileGoneRefusesTheUnit) {
    writeUnit("2");
    writeBody("0.5 1 1");
    // Fills the kept entry first, so the refusals below show that a kept definition does not stand
    // in for files that no longer read.
    ASSERT_EQ(made().loadDefinition(), tq::ResourceState::Loaded);
    {
        tq::test::LogCapture log;
        // Both steps are needed: with the document still cached, or the file still on disk, the
        // body could be found again.
        std::filesystem::remove(kBodyFile);
        manager.clearXmlDocuments();
        EXPECT_EQ(made().loadDefinition(), tq::ResourceState::Refused);
        EXPECT_NE(log.text().find("no physics body: data/skills/09_01/effect.xml"), std::string::npos);
    }
    {
        tq::test::LogCapture log;
        // The element is left unclosed, so the file exists but does not parse, and that is
        // reported as FileMissing. The body file is still gone as well, but the definition fails
        // first, so the result is not Refused.
        write(kDefinition, "<elemental rid=\"ELEM\">");
        manager.clearXmlDocuments();
        EXPECT_EQ(made().loadDefinition(), tq::ResourceState::FileMissing);
        EXPECT_NE(log.text().find("Unit definition not read: data/skills/09_01/effect.xml"), std::string::npos);
    }
}

} // namespace
