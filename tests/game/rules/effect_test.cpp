/*
 * Checks how an effect finds its definition file, what it reads from it, which visuals it asks for
 * and which units it takes. Most tests go through one helper, which writes a small XML body to
 * disk, loads it into a new effect and returns that effect for its fields to be compared. Tests
 * about visuals set the presentation's callbacks before loading, because the board visual is made
 * during the load. The path table needs no fixture, and the target filter skips files and sets the
 * effect's fields directly.
 */
#include "game/rules/effect.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "game/rules/board_fx.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/game/rules/rules_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The recorders that definitions name, registered once for the test program.
TQ_REGISTER_RESOURCE(tq::test::TaggedBoardFX);
TQ_REGISTER_RESOURCE(tq::test::CountedAttachmentFX);

namespace {

using tq::test::CountedAttachmentFX;
using tq::test::TaggedBoardFX;

// Effects of key 3, 2 of a match of the test's own, read from definitions the test writes.
class EffectDefinitionTest : public tq::test::RulesFixture {
protected:
    // A fresh effect of the match, its kind preset, loaded from the definition with this body.
    std::unique_ptr<Effect> loaded(const std::string& body, EffectVisual visual = EffectVisual::Keep,
                                   EffectSlotKind preset = EffectSlotKind::None) {
        // The folder has to match the key passed below: category 3 and index 2 give 03_02, each
        // padded to two digits.
        write("data/skills/03_02/effect.xml", "<effect rid=\"EFFE\">" + body + "</effect>");
        // Each call rewrites the same path, so a document the manager still holds from an earlier
        // call must go, or a test that loads twice could compare against the old body.
        manager.clearXmlDocuments();
        auto effect = std::make_unique<Effect>(context, 3, 2, Variant::Basic);
        effect->kind = preset;
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. A caller therefore gets an effect back even when the load failed.
        EXPECT_EQ(effect->loadForSkill(&manager, visual), tq::ResourceState::Loaded) << body;
        return effect;
    }
};

TEST(EffectPathTest, TheKeyNamesTheFile) {
    // Up to category 99 the path has two digits for each part, and Upgraded adds a plus sign. From
    // category 100 on, the key becomes one four-digit number counted from 100, 0: category 101
    // with index 0 gives 1 * 100 + 0, so 0100. The Upgraded row for 100, 12 expects the same file
    // as the Basic one.
    const struct {
        int category;
        int index;
        Variant variant;
        const char* path;
    } cases[] = {
        {3, 2, Variant::Basic, "data/skills/03_02/effect.xml"},
        {3, 2, Variant::Upgraded, "data/skills/03_02/effect+.xml"},
        {11, 8, Variant::Basic, "data/skills/11_08/effect.xml"},
        {99, 10, Variant::Upgraded, "data/skills/99_10/effect+.xml"},
        {100, 12, Variant::Basic, "data/geffects/0012/effect.xml"},
        {100, 12, Variant::Upgraded, "data/geffects/0012/effect.xml"},
        // the tutorial's stages, global effects 100 to 103
        {101, 0, Variant::Basic, "data/geffects/0100/effect.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(effectXmlPath(c.category, c.index, c.variant), c.path) << c.path;
}

TEST_F(EffectDefinitionTest, TheSlotGivesTheKind) {
    // When several attributes are set, buff wins over enchant and enchant over instant. Both
    // "true" and numbers other than zero, such as 2, count as set.
    const struct {
        const char* slot;
        EffectSlotKind kind;
    } cases[] = {
        {"<slot buff=\"1\" enchant=\"1\"/>", EffectSlotKind::Buff},
        {"<slot enchant=\"true\" instant=\"1\"/>", EffectSlotKind::Enchant},
        {"<slot instant=\"2\"/>", EffectSlotKind::Instant},
        {"<slot buff=\"false\" enchant=\"false\" instant=\"false\"/>", EffectSlotKind::None},
        {"<slot/>", EffectSlotKind::None},
        // No slot element: the kind stays.
        {"", EffectSlotKind::Enchant},
    };
    for (const auto& c : cases) {
        // The Enchant preset separates two cases that would look alike from None: a slot element
        // with nothing set resets the kind to None, while a missing slot element leaves Enchant in
        // place.
        const auto effect =
            loaded("<properties>" + std::string(c.slot) + "</properties>", EffectVisual::Keep, EffectSlotKind::Enchant);
        EXPECT_EQ(effect->kind, c.kind) << c.slot;
    }
}

TEST_F(EffectDefinitionTest, TargetsDurationPathsAndIcon) {
    const auto effect = loaded(R"(<properties><duration>2.5</duration>
        <target air="0" weak="1" ground="0" friend="0" friendly="1" enemy="false"/></properties>
        <gfx><attachmentFX rid="file://fx/a.xml"/><attachmentFXPlayer rid="file://fx/tower.xml"/>
        <icon id="3"/></gfx>)");
    EXPECT_EQ(effect->duration, 2.5);
    // Attributes that the element leaves out, here water, strong and aerial, are expected at their
    // defaults; turning air off does not touch water, nor ground aerial.
    EXPECT_FALSE(effect->targets.air);
    EXPECT_TRUE(effect->targets.water);
    EXPECT_TRUE(effect->targets.weak);
    EXPECT_FALSE(effect->targets.strong);
    EXPECT_FALSE(effect->targets.ground);
    EXPECT_TRUE(effect->targets.aerial);
    // The element has friend="0" and friendly="1", so friendly decides when both are given. The
    // reversed pair further down expects false, which rules out that either one being set is
    // enough.
    EXPECT_TRUE(effect->targets.friendly);
    EXPECT_FALSE(effect->targets.enemy);
    EXPECT_EQ(effect->attachmentPath, "fx/a.xml");
    EXPECT_EQ(effect->playerAttachmentPath, "fx/tower.xml");
    EXPECT_EQ(effect->iconId, 3u);
    EXPECT_EQ(effect->visual, nullptr);
    EXPECT_TRUE(loaded("<properties><target friend=\"1\" friendly=\"0\"/></properties>")->targets.friendly == false);
    // A negative duration is finite, so it is kept as written, unlike the values refused in the
    // next test.
    EXPECT_EQ(loaded("<properties><duration>-1</duration></properties>")->duration, -1);
}

TEST_F(EffectDefinitionTest, BadValuesKeepWhatWasThere) {
    tq::test::LogCapture log;
    {
        // A duration that is no finite number.
        for (const char* text : {"nan", "inf", "-inf"}) {
            // The helper still expects Loaded here: a bad duration costs only a log line and
            // leaves the default 0, and the rest of the definition counts.
            const auto effect = loaded("<properties><duration>" + std::string(text) + "</duration></properties>");
            EXPECT_EQ(effect->duration, 0) << text;
            EXPECT_NE(log.take().find("not a finite number"), std::string::npos) << text;
        }
    }
    {
        // An attachment reference too short to hold a path, or without one.
        const auto effect = loaded(R"(<gfx><attachmentFX rid="fx"/><attachmentFXPlayer/></gfx>)");
        EXPECT_TRUE(effect->attachmentPath.empty());
        EXPECT_TRUE(effect->playerAttachmentPath.empty());
        EXPECT_NE(log.take().find("without a file reference"), std::string::npos);
    }
    {
        // No file: every default, which is no error for the caller.
        Effect effect(context, 4, 7, Variant::Upgraded);
        // Built by hand because the helper would write a file and expect Loaded. The key differs
        // from the helper's 3, 2, so no definition written by it can be picked up.
        EXPECT_EQ(effect.loadForSkill(&manager, EffectVisual::Keep), tq::ResourceState::FileMissing);
        EXPECT_EQ(effect.kind, EffectSlotKind::None);
        EXPECT_EQ(effect.duration, 0);
        EXPECT_TRUE(effect.targets.air && effect.targets.ground && effect.targets.aerial && effect.targets.friendly &&
                    effect.targets.enemy);
        EXPECT_FALSE(effect.targets.weak || effect.targets.strong || effect.ignoresSkillImmunity);
        EXPECT_TRUE(effect.enchantUnique);
    }
}

// The presentation makes the board visual from the listed ones while the effect reads its
// definition, drawing nothing of the match's generator; a visual not kept is dropped.
TEST_F(EffectDefinitionTest, ThePresentationMakesTheBoardVisual) {
    // A copy of the generator in its state before any load. If loading drew even one number, the
    // match's generator would be ahead of the copy and the two draws compared at the end would
    // differ.
    tq::Random untouched = context.random;
    std::vector<size_t> offered;
    presentation.boardVisuals = [&offered](Effect&, size_t listed) {
        offered.push_back(listed);
        return std::make_unique<TaggedBoardFX>();
    };
    const std::string three = R"(<gfx><boardFX rid="a"/><boardFX rid="b"/><boardFX rid="c"/></gfx>)";
    EXPECT_NE(dynamic_cast<TaggedBoardFX*>(loaded(three)->visual.get()), nullptr);
    EXPECT_EQ(loaded(three, EffectVisual::Forget)->visual, nullptr);
    EXPECT_EQ(loaded("<gfx/>")->visual, nullptr);
    // Two entries for three loads: Forget still asks the presentation and then drops the result,
    // while an empty gfx element lists nothing and is not asked about.
    EXPECT_EQ(offered, (std::vector<size_t>{3, 3}));
    EXPECT_EQ(context.random.u32(), untouched.u32());
}

// The presentation makes a fresh visual for every unit or tower an effect with an attachment path
// lands on; without a path it is not asked.
TEST_F(EffectDefinitionTest, AttachmentVisualsComeFromThePresentation) {
    presentation.attachments = [](const Effect&, AttachmentSite) { return std::make_unique<CountedAttachmentFX>(); };
    const auto effect = loaded(R"(<gfx><attachmentFX rid="file://fx/a.xml"/></gfx>)");
    // The counter is static and shared by the whole test program, so only its growth from here
    // means anything.
    const int before = CountedAttachmentFX::made;
    const std::unique_ptr<AttachmentFX> first = effect->attachmentFor(AttachmentSite::Unit);
    const std::unique_ptr<AttachmentFX> second = effect->attachmentFor(AttachmentSite::Unit);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(CountedAttachmentFX::made, before + 2);
    // The callback would return a visual for either site, so null here comes from the definition,
    // which has no attachmentFXPlayer path.
    EXPECT_EQ(effect->attachmentFor(AttachmentSite::Tower), nullptr);
    // The last request is still the one for the unit, so the tower call never reached the
    // presentation. 302 is the key, 3 * 100 + 2.
    EXPECT_EQ(presentation.asked.back(), "attachment 302 on a unit");

    // A unit that takes the effect shows a fresh one, and lets it exit when the effect leaves.
    effect->attachmentPath = "fx/a.xml";
    // An effect without an owner takes no unit, and neither does one whose unit has no element,
    // hence the owner here and the fire below.
    effect->owner = match().player(1);
    Elemental unit(context, 1, 1, Variant::Basic);
    unit.owner = match().player(2);
    unit.fire = 1;
    ASSERT_TRUE(effect->attachUnit(&unit, UnitAttach::Filtered));
    ASSERT_EQ(unit.attachedFX.size(), 1u);
    // The raw pointer is read again after the detach, so this relies on the visual staying alive
    // once it has been told to exit.
    auto* shown = dynamic_cast<CountedAttachmentFX*>(unit.attachedFX[0].second.get());
    ASSERT_NE(shown, nullptr);
    // The side passed to the visual is the unit's, 2, not that of the effect's owner, 1.
    EXPECT_EQ(shown->enteredSide, 2);
    // The link is kept on both ends, so the unit's list of effects and the effect's list of units
    // must both be empty afterwards.
    effect->detachUnit(&unit, UnitDetach::AlsoFromUnit);
    EXPECT_TRUE(shown->exited);
    EXPECT_TRUE(unit.effects().empty());
    EXPECT_TRUE(effect->units().empty());
}

// The filter of an effect cast by side 1, on units of either side, of none, at a height.
TEST_F(EffectDefinitionTest, TheTargetFilter) {
    // The defaults describe an enemy on the ground with one fire element, so each row names only
    // what departs from that.
    struct UnitShape {
        int side = 2;
        int fire = 1;
        int weak = 0;
        bool immune = false;
        float y = 0;
    };
    // Default targets, which despite the name leave weak and strong off: a unit with only a weak
    // element is refused until weakToo switches it on.
    const EffectTargets all;
    EffectTargets friendsOnly = all, enemiesOnly = all, weakToo = all, groundOnly = all, aerialOnly = all,
                  noHeight = all;
    friendsOnly.enemy = false;
    enemiesOnly.friendly = false;
    weakToo.weak = true;
    groundOnly.aerial = false;
    aerialOnly.ground = false;
    // With both height flags off, height is no longer a condition, and the last two rows expect
    // the unit to be taken at 20 as well as at 0.
    noHeight.ground = noHeight.aerial = false;
    // Immunity stops only enemies, and a unit of no side counts as an enemy. Height 10 already
    // belongs to aerial, so 9.99 is the ground side of the border.
    const struct {
        const char* name;
        EffectTargets targets;
        bool ignoresImmunity;
        UnitShape unit;
        bool taken;
    } cases[] = {
        {"enemy", all, false, {}, true},
        {"friend", all, false, {.side = 1}, true},
        {"friend, friends refused", enemiesOnly, false, {.side = 1}, false},
        {"skill-immune friend", all, false, {.side = 1, .immune = true}, true},
        {"skill-immune enemy", all, false, {.immune = true}, false},
        {"skill-immune enemy, immunity ignored", all, true, {.immune = true}, true},
        {"unit of no side, enemies refused", friendsOnly, false, {.side = 0}, false},
        {"unit of no side, an enemy", enemiesOnly, false, {.side = 0}, true},
        {"weak only", all, false, {.fire = 0, .weak = 1}, false},
        {"weak only, weak taken", weakToo, false, {.fire = 0, .weak = 1}, true},
        {"no element at all", weakToo, false, {.fire = 0}, false},
        {"ground only, at the rail", groundOnly, false, {.y = 10.0f}, false},
        {"ground only, below the rail", groundOnly, false, {.y = 9.99f}, true},
        {"aerial only, at the rail", aerialOnly, false, {.y = 10.0f}, true},
        {"aerial only, below the rail", aerialOnly, false, {.y = 9.99f}, false},
        {"both heights, up", all, false, {.y = 20}, true},
        {"both heights, down", all, false, {.y = 0}, true},
        {"neither height, up", noHeight, false, {.y = 20}, true},
        {"neither height, down", noHeight, false, {.y = 0}, true},
    };
    for (const auto& c : cases) {
        Effect effect(context, 3, 2, Variant::Basic);
        effect.owner = match().player(1);
        effect.targets = c.targets;
        effect.ignoresSkillImmunity = c.ignoresImmunity;
        Elemental unit(context, 1, 1, Variant::Basic);
        unit.owner = match().player(c.unit.side);
        unit.fire = c.unit.fire;
        unit.weak = c.unit.weak;
        unit.skillinmune = c.unit.immune;
        unit.transform.position.y = c.unit.y;
        EXPECT_EQ(effect.appliesTo(&unit), c.taken) << c.name;
        // The same unit is tried again without an owner, so rows that were just taken must now be
        // refused too.
        effect.owner = nullptr;
        EXPECT_FALSE(effect.appliesTo(&unit)) << c.name << ", without an owner";
    }
}

} // namespace
