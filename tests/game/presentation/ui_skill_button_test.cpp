// The skill tile of data/ui/SkillButton/SkillButton.xml: its texts, badge and layers, its looks
// as drawn, and a layout that lacks parts.
#include "game/presentation/ui_skill_button.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/interface_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace {

using tq::test::InterfaceRig;

constexpr const char* kTilePath = "data/ui/SkillButton/SkillButton.xml";
constexpr uint32_t kWidth = InterfaceRig::kWidth;
constexpr uint32_t kHeight = InterfaceRig::kHeight;

float texId(tq::UIStdComponent* picture) {
    tq::PropertyBase* value = picture->currentImage->findProperty(tq::hashString("texID"));
    return value ? value->as<float>()->value() : -1.0f;
}

std::string shownText(tq::UITextComponent* label) { return static_cast<const tq::Text&>(*label).text(); }

// 0xAARRGGBB channels apart: red, green, blue.
std::array<int, 3> rgb(uint32_t pixel) {
    return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF), static_cast<int>(pixel & 0xFF)};
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    const auto x = rgb(a), y = rgb(b);
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(x[i] - y[i]) > tolerance)
            return false;
    return true;
}

// A screen of the game's 1920 x 1080 units over the whole target, holding copies of the tile.
class UISkillButtonGlTest : public tq::test::InterfaceGlSuite {
protected:
    void SetUp() override {
        InterfaceGlSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        rig = &InterfaceGlSuite::rig();
        prototype = tq::resourceCast<UISkillButton>(rig->resources.get(kTilePath));
        ASSERT_NE(prototype, nullptr);
        screen = new tq::UIComponent;
        screen->setWorkArea(0, 0, 1920, 1080);
        screen->setSize(1920, 1080);
        screen->localTransform.moveTo({960, 540, 0});
        screen->interaction = 0;
        rig->ui.root.addChild(screen);
    }
    void TearDown() override {
        if (!screen)
            return;
        screen->detach();
        delete screen;
    }

    // A copy of the prototype at x (units from the screen's middle) on the middle row.
    UISkillButton* tile(float x) {
        auto* made = static_cast<UISkillButton*>(prototype->clone());
        made->localTransform.moveTo({x, 0, 0.1f});
        screen->addChild(made);
        return made;
    }

    InterfaceRig* rig = nullptr;
    UISkillButton* prototype = nullptr;
    tq::UIComponent* screen = nullptr;
};

TEST_F(UISkillButtonGlTest, KeysNameTheirTexts) {
    const struct {
        int32_t key;
        const char* keyText;
        const char* name;
    } cases[] = {{1203, "12_03", "@12_03_Name@"}, {7, "00_07", "@00_07_Name@"}, {101, "01_01", "@01_01_Name@"}};
    UISkillButton* t = tile(0);
    for (const auto& c : cases) {
        t->setSkill(c.key, 0, 0);
        t->publishTooltipTexts("");
        EXPECT_EQ(t->keyText, c.keyText) << c.key;
        EXPECT_EQ(rig->strings->lookup("Skill_Name"), c.name) << c.key;
    }
    // The label holds the short name's token and shows the skill's short name.
    EXPECT_EQ(t->nameLabel->getText(), "@Skill_NameS@");
    EXPECT_EQ(shownText(t->nameLabel), rig->strings->expand("@01_01_NameS@"));
    EXPECT_NE(shownText(t->nameLabel), "@01_01_NameS@");
}

// A global effect on a tile: its key and icon, and no skill name looked up for it (an effect's key
// has none: it would be logged missing and shown bare).
TEST_F(UISkillButtonGlTest, AnEffectShowsItsIconWithoutASkillName) {
    UISkillButton* t = tile(0);
    t->setSkill(101, 0, 0);
    tq::test::LogCapture log;
    t->setEffect(24, 9);
    EXPECT_EQ(t->skillKey, 24);
    EXPECT_EQ(t->keyText, "00_24");
    EXPECT_EQ(texId(t->icon), 9.0f);
    EXPECT_FALSE(t->nameLabel->isActive());
    EXPECT_EQ(rig->strings->lookup("Skill_NameS"), "@01_01_NameS@");
    EXPECT_EQ(log.text().find("missing text"), std::string::npos) << log.text();
}

// Copies of a tile without a skill (the lists' prototypes) look up no skill name; a copy of a tile
// with one names it.
TEST_F(UISkillButtonGlTest, CopiesNameOnlyASkillTheyHave) {
    tq::test::LogCapture log;
    UISkillButton* blank = tile(0);
    EXPECT_EQ(blank->skillKey, 0);
    EXPECT_EQ(log.text().find("missing text"), std::string::npos) << log.text();
    blank->setSkill(101, 0, 0);
    auto* copy = static_cast<UISkillButton*>(blank->clone());
    screen->addChild(copy);
    EXPECT_EQ(copy->skillKey, 101);
    EXPECT_EQ(shownText(copy->nameLabel), rig->strings->expand("@01_01_NameS@"));
}

TEST_F(UISkillButtonGlTest, BadgeAndIconTakeTheirLayers) {
    UISkillButton* t = tile(0);
    t->setSkill(305, 17, 2);
    EXPECT_EQ(texId(t->icon), 17.0f);
    EXPECT_EQ(texId(t->cooldownGroupIcon), 2.0f);
    EXPECT_TRUE(t->cooldownGroupIcon->isShown());
    t->setCooldownGroupIcon(UISkillButton::kNoCooldownGroup);
    EXPECT_FALSE(t->cooldownGroupIcon->isShown());
    EXPECT_FALSE(t->cooldownGroupIcon->isActive());
    // Each copy has materials of its own: another tile's layers stay.
    UISkillButton* other = tile(300);
    other->setSkill(101, 3, 5);
    EXPECT_EQ(texId(t->icon), 17.0f);
    EXPECT_EQ(texId(other->icon), 3.0f);
}

TEST_F(UISkillButtonGlTest, TooltipTextsFollowTheKindAndThePassiveMarker) {
    UISkillButton* t = tile(0);
    t->setSkill(305, 0, 0);
    const struct {
        int32_t kind;
        bool passive;
        const char* mouseOver;
        const char* combine;
        const char* tooltip;
        const char* cost;
        const char* cooldown;
    } cases[] = {
        {6, false, "unset", "unset", "@03_05_Tooltip@", "@Red@@cost03_05@", "@cooldown03_05@"},
        {-1, false, "unset", "unset", "@03_05_Tooltip@", "@Red@@cost03_05@", "@cooldown03_05@"},
        {2, false, "@TextSpellBookMOver09@", "@CombineMessage01c@", "@03_05_Tooltip@", "@Red@@cost03_05@",
         "@cooldown03_05@"},
        {0, true, "@TextSpellBookMOver10@", "@CombineMessage01a@", "@03_05_TooltipP@", "@Red@@cost03_05+@",
         "@cooldown03_05+@"},
        {5, false, "@TextSpellBookMOver11@", "@CombineMessage01f@", "@03_05_Tooltip@", "@Red@@cost03_05@",
         "@cooldown03_05@"},
    };
    for (const auto& c : cases) {
        rig->strings->set("CategoryMouseOver", "unset");
        rig->strings->set("CombineMessage01", "unset");
        t->tooltipKind = c.kind;
        t->passiveMarker->setActive(c.passive);
        t->publishTooltipTexts("@Red@");
        EXPECT_EQ(rig->strings->lookup("CategoryMouseOver"), c.mouseOver) << c.kind;
        EXPECT_EQ(rig->strings->lookup("CombineMessage01"), c.combine) << c.kind;
        EXPECT_EQ(rig->strings->lookup("Skill_Tooltip"), c.tooltip) << c.kind;
        EXPECT_EQ(rig->strings->lookup("Skill_Cost"), c.cost) << c.kind;
        EXPECT_EQ(rig->strings->lookup("Skill_Cooldown"), c.cooldown) << c.kind;
        EXPECT_EQ(rig->strings->lookup("Skill_Element"), "@Red@@element03_05@");
        EXPECT_EQ(rig->strings->lookup("Skill_Category"), "@category03_05@");
    }
    // A marker shown on an inactive tile is not active.
    t->passiveMarker->setActive(true);
    t->setActive(false);
    t->publishTooltipTexts("");
    EXPECT_EQ(rig->strings->lookup("Skill_Tooltip"), "@03_05_Tooltip@");
}

TEST_F(UISkillButtonGlTest, LooksSwitchTheirParts) {
    UISkillButton* t = tile(0);
    t->setSkill(101, 0, 0);
    tq::UIComponent* clue = t->findByName<tq::UIComponent>("SkillButton_Clue");
    ASSERT_NE(clue, nullptr);

    t->showName(true, false);
    t->showClue();
    EXPECT_TRUE(t->nameLabel->isActive());
    EXPECT_TRUE(clue->isActive());
    EXPECT_FALSE(t->icon->isActive());
    EXPECT_TRUE(t->emptyPlaceholder->isActive());
    t->showName(false, false);
    t->showClue();
    EXPECT_FALSE(t->nameLabel->isActive());

    t->showUnknown();
    EXPECT_TRUE(t->nameLabel->isActive());
    EXPECT_FALSE(clue->isActive());
    EXPECT_FALSE(t->activeGroup->shown);

    t->clearLook();
    t->setIconVisible(true);
    EXPECT_TRUE(t->icon->isActive());
    EXPECT_TRUE(t->activeGroup->shown);
    EXPECT_FALSE(t->emptyPlaceholder->isActive());
    EXPECT_FALSE(t->nameLabel->isActive());
    EXPECT_FALSE(t->cooldownGroupIcon->isActive());

    EXPECT_FALSE(t->isLocked());
    t->setLocked(true);
    EXPECT_TRUE(t->isLocked());
    t->setActive(false);
    EXPECT_FALSE(t->isLocked());
}

TEST_F(UISkillButtonGlTest, FocusAndContextHelpGoToTheIcon) {
    namespace flags = tq::ui_interaction;
    UISkillButton* t = tile(0);
    t->icon->setInteraction(flags::kPointerEmulationFocus, true);
    t->enableFocus();
    EXPECT_TRUE(t->interaction & flags::kFocusIndirect);
    EXPECT_TRUE(t->icon->interaction & flags::kFocus);
    EXPECT_TRUE(t->icon->interaction & flags::kAutoFocusCell);
    EXPECT_FALSE(t->icon->interaction & flags::kPointerEmulationFocus);

    t->setContextHelp("@TextDraftMMOver01@", 3);
    EXPECT_EQ(t->tooltipKind, 3);
    EXPECT_TRUE(t->icon->interaction & flags::kMovement);
    EXPECT_TRUE(t->icon->interaction & flags::kContextHelp);
    ASSERT_TRUE(t->icon->contextHelp);
    EXPECT_EQ(t->icon->contextHelp->token, "ContextHelp");
    EXPECT_EQ(t->icon->contextHelp->text, "@TextDraftMMOver01@");
    EXPECT_EQ(t->icon->contextHelp->delay, 0.5);
    EXPECT_EQ(t->icon->contextHelp->helpComponent, tq::hashString("TooltipMouseOver"));
    t->clearContextHelp();
    EXPECT_FALSE(t->icon->interaction & (flags::kMovement | flags::kContextHelp));
}

// The prototype's scripts reach the copies, whose animators the component copy leaves out.
TEST_F(UISkillButtonGlTest, CopiesPulseAndPop) {
    UISkillButton* t = tile(0);
    t->pulse();
    ASSERT_TRUE(t->activeGroup->tweenAnimator);
    EXPECT_EQ(t->activeGroup->tweenAnimator->currentScript, tq::hashString("Pulse"));
    rig->advance(0.06);
    EXPECT_GT(t->activeGroup->localTransform.scale.x, 1.0f);
    rig->advance(1.0);
    rig->advance(1.0);
    EXPECT_FLOAT_EQ(t->activeGroup->localTransform.scale.x, 1.0f);
    t->showName(true, true);
    ASSERT_TRUE(t->nameLabel->tweenAnimator);
    EXPECT_EQ(t->nameLabel->tweenAnimator->currentScript, tq::hashString("Pop"));
}

// Six tiles, each in one look, read back: the icon is its atlas layer, the others show the
// placeholder, the lock, the clue, the glow and the new marker where the layout puts them.
TEST_F(UISkillButtonGlTest, LooksAsDrawn) {
    const float xs[] = {-750, -450, -150, 150, 450, 750};
    UISkillButton* tiles[6];
    for (size_t i = 0; i < 6; ++i) {
        tiles[i] = tile(xs[i]);
        tiles[i]->clearLook();
    }
    // Known: the fire elemental's layer.
    tiles[0]->setSkill(103, 2, 0);
    tiles[0]->setIconVisible(true);
    // Unknown, locked, clue, glowing, new.
    tiles[1]->setSkill(205, 0, 0);
    tiles[1]->showUnknown();
    tiles[2]->setLocked(true);
    tiles[3]->showClue();
    tiles[4]->setSkill(102, 1, 0);
    tiles[4]->setIconVisible(true);
    tiles[4]->glow->setVisible(true);
    tiles[5]->setSkill(101, 0, 0);
    tiles[5]->setIconVisible(true);
    tiles[5]->newMarker->setActive(true);
    rig->frame();

    // The middle of layer 2 of the atlas, as the icon's middle shows it.
    auto* atlas = tq::resourceCast<tq::GLTexture>(rig->resources.get("data/ui/Icons/skill_atlas.tex"));
    ASSERT_NE(atlas, nullptr);
    uint32_t texel = 0;
    glGetTextureSubImage(atlas->glName(), 0, 32, 36, 2, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, sizeof texel, &texel);
    const auto [iconX, iconY] = rig->pixelOf(tiles[0]->icon);
    EXPECT_TRUE(near(rig->pixel(iconX, iconY), texel, 40)) << std::hex << rig->pixel(iconX, iconY) << " " << texel;

    const auto at = [&](UISkillButton* t, float dx, float dy) {
        const auto [x, y] = rig->pixelOf(t);
        return rig->pixel(x + static_cast<int>(dx * kWidth / 1920), y + static_cast<int>(dy * kHeight / 1080));
    };
    // The placeholder's dark plate, no icon.
    EXPECT_TRUE(near(at(tiles[1], -40, -40), 0xFF20222A, 12)) << std::hex << at(tiles[1], -40, -40);
    // The lock's pale body below its shackle.
    EXPECT_TRUE(near(at(tiles[2], 10, 4), 0xFFD8D8E0, 30)) << std::hex << at(tiles[2], 10, 4);
    // The clue's lens.
    EXPECT_TRUE(near(at(tiles[3], -7, 24), 0xFFFFF0B0, 40)) << std::hex << at(tiles[3], -7, 24);
    // The glow outside the plate; the plain tile beside it has none there.
    EXPECT_TRUE(near(at(tiles[4], 82, 0), 0xFFFFD24A, 40)) << std::hex << at(tiles[4], 82, 0);
    EXPECT_EQ(at(tiles[0], 82, 0), 0u);
    // The new marker's star.
    EXPECT_TRUE(near(at(tiles[5], -54, 14), 0xFFFFE040, 70)) << std::hex << at(tiles[5], -54, 14);
    EXPECT_FALSE(near(at(tiles[0], -54, 14), 0xFFFFE040, 70));
}

// A layout without the lock and clue marks: each look that needs one is skipped with one log
// line naming the layout and the part; a tile without any part takes every look.
TEST_F(UISkillButtonGlTest, MissingPartsAreSkipped) {
    tq::test::TempDir dir;
    const std::string bare = dir.write("Bare.xml", R"(<component rid="UISkillButton"><name>SkillButton</name>
        <child rid="UIComponent"><name>SkillButton_Active</name></child></component>)");
    const std::string empty = dir.write("Empty.xml", R"(<component rid="UISkillButton"/>)");
    auto* loaded = tq::resourceCast<UISkillButton>(rig->resources.get(bare));
    ASSERT_NE(loaded, nullptr);
    std::unique_ptr<UISkillButton> copy(static_cast<UISkillButton*>(loaded->clone()));
    tq::test::LogCapture log;
    copy->setLocked(true);
    copy->setLocked(false);
    EXPECT_FALSE(copy->isLocked());
    copy->showClue();
    const std::string lines = log.take();
    EXPECT_NE(lines.find(bare + " has no \"Skillbutton_Lock\""), std::string::npos) << lines;
    EXPECT_NE(lines.find(bare + " has no \"SkillButton_Clue\""), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Lock", lines.find("Lock") + 1), std::string::npos) << "logged twice: " << lines;

    auto* none = tq::resourceCast<UISkillButton>(rig->resources.get(empty));
    ASSERT_NE(none, nullptr);
    none->setSkill(101, 1, 2);
    none->setCooldownGroupIcon(99);
    none->publishTooltipTexts("");
    none->clearLook();
    none->showUnknown();
    none->showName(true, true);
    none->enableFocus();
    none->setContextHelp("x", 1);
    none->clearContextHelp();
    none->pulse();
    EXPECT_EQ(none->keyText, "01_01");
}

} // namespace
