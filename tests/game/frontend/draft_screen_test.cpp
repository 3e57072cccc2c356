// The draft screen on the game's layout: the list and its orderings and groups, the details of a
// skill, the tiles answering the pointer and the focus keys, pages, tips, and loading again.
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "tests/game/frontend/context_help_check.h"
#include "tests/game/frontend/draft_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

using tq::test::DraftGlTest;
using tq::test::FixtureSkill;

std::string shownText(const tq::UITextComponent* text) { return static_cast<const tq::Text&>(*text).text(); }

class DraftScreenGlTest : public DraftGlTest {
protected:
    // n elementals of one tier, 200 + 1 to n... all known.
    void openTier(int32_t tier, int n) {
        std::vector<FixtureSkill> skills;
        for (int i = 1; i <= n; ++i) {
            skills.push_back({.key = tier * 100 + i});
            know({tier * 100 + i});
        }
        useFixtureRecipes(skills);
        player.lastOrderingDraft = 0;
        open();
    }
    tq::Vector3 at(tq::UIComponent* c) { return c->localTransform.position; }
    tq::UICheckbox* header(size_t i) { return draft->separators[i]; }
    std::string caption(size_t i) {
        return shownText(header(i)->findByName<tq::UITextComponent>("Draftmenu_SeparatorText"));
    }
    float scroll() { return draft->spellList->scrollTransform.position.x; }
};

// Only what the player knows of the drafted categories gets a tile; the recipes hold no tile once
// the screen is gone.
TEST_F(DraftScreenGlTest, OnlyKnownSkillsOfTheDraftedCategoriesAreListed) {
    useFixtureRecipes({{.key = 191},
                       {.key = 291, .category = "Spell"},
                       {.key = 391, .category = "Enchant"},
                       {.key = 491, .category = "Buff"},
                       {.key = 591, .category = "Passive"},
                       {.key = 691, .category = "Disguise"},
                       {.key = 791, .category = ""},
                       {.key = 192}});
    know({191, 291, 391, 491, 591, 691, 791});
    player.lastOrderingDraft = 0;
    open();
    EXPECT_EQ(listOrder(), (std::vector<int32_t>{191, 291, 391, 491}));
    for (int32_t key : {591, 691, 791, 192})
        EXPECT_EQ(tile(key), nullptr) << key;
    for (UISkillButton* button : draft->listButtons)
        EXPECT_EQ(tile(button->skillKey), button);
    draft->unload();
    EXPECT_EQ(tile(191), nullptr);
    EXPECT_EQ(draft->root, nullptr);
}

// A new player's profile lists the four base elementals, in the category order it remembers.
TEST_F(DraftScreenGlTest, ANewPlayerListsTheFourBaseElementals) {
    useGameRecipes();
    tinyxml2::XMLDocument profile;
    ASSERT_EQ(profile.LoadFile(PlayerProfile::kDefaultPath), tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(player.read(profile));
    open();
    EXPECT_EQ(listOrder(), (std::vector<int32_t>{101, 102, 103, 104}));
    EXPECT_EQ(player.lastOrderingDraft, 2);
    for (UISkillButton* button : draft->listButtons) {
        EXPECT_TRUE(button->icon->isActive());
        EXPECT_TRUE(button->nameLabel->isActive());
        EXPECT_EQ(shownText(button->nameLabel), rig_->strings->expand(button->nameKey()));
    }
    // The first skill's details.
    EXPECT_EQ(draft->selectedButton, tile(101));
    EXPECT_EQ(draft->usableSlots(), 8u);
}

// With the layout's format: the stats header at 130, the stats at 350, the first group's header at
// 610 and its columns from 720, three rows at 127, 0 and -127; fourteen tiles fill columns of 3, 3,
// 3, 3 and 2, and the next group's header stands 150 right of the last column.
TEST_F(DraftScreenGlTest, DefaultPlacesAndColumns) {
    std::vector<FixtureSkill> skills;
    for (int i = 1; i <= 14; ++i)
        skills.push_back({.key = 200 + i});
    skills.push_back({.key = 301});
    useFixtureRecipes(skills);
    for (const FixtureSkill& s : skills)
        know({s.key});
    player.lastOrderingDraft = 0;
    open();
    EXPECT_FLOAT_EQ(at(draft->separators.back()).x, 130.0f);
    EXPECT_FLOAT_EQ(at(draft->statsBackground).x, 350.0f);
    EXPECT_FLOAT_EQ(at(header(0)).x, 610.0f);
    const float columns[] = {720, 720, 720, 850, 850, 850, 980, 980, 980, 1110, 1110, 1110, 1240, 1240};
    const float rows[] = {127, 0, -127};
    for (int i = 0; i < 14; ++i) {
        const tq::Vector3 p = at(draft->listButtons[static_cast<size_t>(i)]);
        EXPECT_FLOAT_EQ(p.x, columns[i]) << i;
        EXPECT_FLOAT_EQ(p.y, rows[i % 3]) << i;
    }
    EXPECT_FLOAT_EQ(at(header(1)).x, 1390.0f);
    EXPECT_FLOAT_EQ(at(draft->listButtons[14]).x, 1500.0f);
    EXPECT_EQ(caption(0), rig_->strings->expand("@TooltipTier@ 2"));
    EXPECT_FALSE(header(2)->isActive());
    // The list starts at the screen's left edge, unscrolled.
    EXPECT_FLOAT_EQ(scroll(), 0.0f);
}

// Folding a header hides its group and brings the next header 130 closer; the stats header folds
// the stats away.
TEST_F(DraftScreenGlTest, FoldingAHeader) {
    useFixtureRecipes({{.key = 191}, {.key = 192}, {.key = 193}, {.key = 194}, {.key = 291}, {.key = 292}});
    know({191, 192, 193, 194, 291, 292});
    player.lastOrderingDraft = 0;
    open();
    const float second = at(header(1)).x;
    rig_->click(header(0));
    EXPECT_EQ(header(0)->checkValue, 1);
    for (int32_t key : {191, 192, 193, 194})
        EXPECT_FALSE(tile(key)->isActive()) << key;
    EXPECT_TRUE(tile(291)->isActive());
    EXPECT_FLOAT_EQ(at(header(1)).x, at(header(0)).x + 130.0f);
    EXPECT_LT(at(header(1)).x, second);
    rig_->click(header(0), 1);
    EXPECT_TRUE(tile(191)->isActive());
    EXPECT_FLOAT_EQ(at(header(1)).x, second);

    rig_->click(draft->separators.back());
    EXPECT_FALSE(draft->statsBackground->isActive());
    EXPECT_FLOAT_EQ(at(header(0)).x, 260.0f);
    // A new ordering opens every header.
    draft->orderByTier();
    EXPECT_TRUE(draft->statsBackground->isActive());
}

// Tiers from 10 on share one header, captioned with the first of them.
TEST_F(DraftScreenGlTest, HighTiersShareAHeader) {
    useFixtureRecipes({{.key = 991}, {.key = 1191}, {.key = 1192}, {.key = 1291}});
    know({991, 1191, 1192, 1291});
    player.lastOrderingDraft = 0;
    open();
    EXPECT_EQ(caption(0), rig_->strings->expand("@TooltipTier@ 9"));
    EXPECT_EQ(caption(1), rig_->strings->expand("@TooltipTier@ 11"));
    EXPECT_FALSE(header(2)->isActive());
    EXPECT_FLOAT_EQ(at(tile(1291)).x, at(header(1)).x + 110.0f);
    EXPECT_FLOAT_EQ(at(tile(1291)).y, -127.0f);
}

// The three orderings with their tie-breaks; a skill in its "+" form sorts by its "+" group. The
// chosen ordering's button ignores the pointer, and the slots follow the list's ordering.
TEST_F(DraftScreenGlTest, OrderingsAndTheirTieBreaks) {
    useFixtureRecipes({{.key = 191, .element = 2, .group = 0},
                       {.key = 192, .element = 0, .group = 0},
                       {.key = 193, .element = 0, .group = 1},
                       {.key = 194, .category = "Spell", .element = 2, .group = 0, .plusGroup = 5},
                       {.key = 291, .category = "Spell", .element = 1, .group = 6},
                       {.key = 292, .category = "Spell", .element = 0, .group = 6},
                       {.key = 391, .category = "Buff", .element = 0, .group = 17},
                       {.key = 392, .category = "Enchant", .element = 3, .group = 15},
                       {.key = 151, .category = "Passive", .upgrade = 194}});
    know({191, 192, 193, 194, 291, 292, 391, 392, 151});
    player.lastOrderingDraft = 7;
    open();
    EXPECT_EQ(listOrder(), (std::vector<int32_t>{192, 191, 193, 194, 292, 291, 392, 391}));
    EXPECT_EQ(player.lastOrderingDraft, 0);
    draft->addSkill(194);
    draft->addSkill(291);
    draft->addSkill(192);
    const char* buttons[] = {"SpellBook_TierBtn", "SpellBook_ElementBtn", "SpellBook_CategoryBtn"};
    const struct {
        const char* name;
        void (DraftMenu::*order)();
        std::vector<int32_t> list;
        std::vector<int32_t> slotsAfter;
    } cases[] = {
        {"element", &DraftMenu::orderByElement, {192, 193, 292, 391, 291, 191, 194, 392}, {192, 291, 194}},
        {"category", &DraftMenu::orderByCategory, {192, 191, 193, 194, 292, 291, 392, 391}, {192, 194, 291}},
        {"tier", &DraftMenu::orderByTier, {192, 191, 193, 194, 292, 291, 392, 391}, {192, 194, 291}},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        (draft.get()->*cases[c].order)();
        EXPECT_EQ(listOrder(), cases[c].list) << cases[c].name;
        const std::vector<int32_t> drafted = slots();
        EXPECT_EQ(std::vector<int32_t>(drafted.begin(), drafted.begin() + 3), cases[c].slotsAfter) << cases[c].name;
        for (size_t b = 0; b < 3; ++b) {
            auto* button = draft->root->findByName<tq::UIComponent>(buttons[b]);
            const size_t chosen = c == 0 ? 1 : c == 1 ? 2 : 0;
            EXPECT_EQ((button->interaction & tq::ui_interaction::kPointer) == 0, b == chosen) << cases[c].name << b;
            EXPECT_FLOAT_EQ(button->hsl.y, b == chosen ? draft->format.s : 0.0f) << cases[c].name << b;
        }
        EXPECT_EQ(player.lastOrderingDraft, c == 0 ? 1 : c == 1 ? 2 : 0);
    }
    // A click on the chosen ordering's button does not reach it.
    rig_->click(draft->root->findByName<tq::UIComponent>("SpellBook_ElementBtn"));
    EXPECT_EQ(player.lastOrderingDraft, 1);
    rig_->click(draft->root->findByName<tq::UIComponent>("SpellBook_TierBtn"));
    EXPECT_EQ(player.lastOrderingDraft, 0);
}

// A click or the focus shows a skill's details: its glow, big picture (disguised when a known
// disguise is chosen, none when the file is missing), expanded tooltip, "+" marker and badge.
TEST_F(DraftScreenGlTest, DetailsOfASkill) {
    useGameRecipes();
    know({101, 102, 305, 151, 181});
    open();
    auto* image = draft->skillImage;
    const auto shownTexture = [&] { return image->currentImage->textures().front().texture; };
    const auto big = [&](const char* name) {
        return tq::resourceCast<tq::GLTexture>(rig_->resources.get(std::string("data/ui/Icons/Big/") + name));
    };

    rig_->click(tile(305)->icon);
    EXPECT_EQ(draft->selectedButton, tile(305));
    EXPECT_TRUE(tile(305)->glow->isShown());
    EXPECT_FALSE(tile(101)->glow->isShown());
    EXPECT_EQ(shownTexture(), big("I_03_05.tex"));
    EXPECT_FALSE(draft->disguiseButton->isActive());
    auto* name = draft->root->findByName<tq::UITextComponent>("DraftMenu_TooltipName");
    EXPECT_EQ(shownText(name), rig_->strings->expand("@03_05_Name@"));
    EXPECT_FALSE(draft->root->findByName<tq::UIComponent>("DraftMenu_TooltipPassiveIcon")->isActive());
    auto* badge = draft->root->findByName<tq::UIStdComponent>("SpellBook_TooltipCDGroup");
    const auto badgeLayer = [&] {
        return badge->currentImage->findProperty(tq::hashString("texID"))->as<float>()->value();
    };
    EXPECT_EQ(badgeLayer(), static_cast<float>(draft->combinationData->record(305).cooldownGroup));

    // 101 in its "+" form (151 is known), with a known disguise (181).
    rig_->click(tile(101)->icon);
    EXPECT_TRUE(draft->root->findByName<tq::UIComponent>("DraftMenu_TooltipPassiveIcon")->isActive());
    EXPECT_EQ(badgeLayer(), static_cast<float>(draft->combinationData->record(101).cooldownGroupPlus));
    EXPECT_EQ(rig_->strings->lookup("Skill_Tooltip"), "@01_01_TooltipP@");
    EXPECT_TRUE(draft->disguiseButton->isActive());
    EXPECT_EQ(shownTexture(), big("I_01_01.tex"));
    rig_->click(draft->disguiseButton);
    EXPECT_EQ(player.skillSkin(101), 1);
    EXPECT_EQ(shownTexture(), big("I_01_01_D.tex"));
    rig_->advance(0.6);
    rig_->click(draft->disguiseButton);
    EXPECT_EQ(shownTexture(), big("I_01_01.tex"));

    // The focus shows details too.
    rig_->ui.tryFocus(tile(102)->icon, &rig_->pointer);
    EXPECT_EQ(draft->selectedButton, tile(102));
    EXPECT_TRUE(draft->inputByFocus);

    // A picture that is missing leaves the image without a texture, drawn all the same.
    draft->showBigIcon(1295);
    EXPECT_EQ(shownTexture(), nullptr);
    rig_->frame();
}

// A double click or the second key's click drafts a skill, and again takes it out; focus key 0
// drafts it, focus key 2 takes it out. Slots give theirs back on a double click or the second key. Folded,
// locked and forgotten skills ignore it all.
TEST_F(DraftScreenGlTest, DraftingByPointerAndFocus) {
    useFixtureRecipes({{.key = 191}, {.key = 192}, {.key = 193}, {.key = 291}});
    know({191, 192, 193, 291});
    player.lastOrderingDraft = 0;
    match.matchFile = folder.write("match.xml", "<gameprofile><lockskill id=\"193\"/></gameprofile>");
    open();
    draft->applySkillLocks();

    rig_->doubleClick(tile(191)->icon);
    EXPECT_EQ(slots()[0], 191);
    rig_->doubleClick(tile(191)->icon);
    EXPECT_EQ(slots()[0], 0);
    rig_->click(tile(192)->icon, 1);
    EXPECT_EQ(slots()[0], 192);
    EXPECT_FALSE(draft->inputByFocus);
    rig_->advance(0.6);
    rig_->click(tile(192)->icon, 1);
    EXPECT_EQ(slots()[0], 0);

    ASSERT_TRUE(rig_->ui.tryFocus(tile(291)->icon, &rig_->pointer));
    EXPECT_TRUE(draft->inputByFocus);
    EXPECT_EQ(rig_->pointer.cursor(), tq::hashString("grab"));
    rig_->ui.onFocusKey(0, 0);
    EXPECT_EQ(slots()[0], 291);
    rig_->ui.onFocusKey(0, 0);
    EXPECT_EQ(slots()[0], 291);
    rig_->ui.onFocusKey(0, 2);
    EXPECT_EQ(slots()[0], 0);

    // A slot gives its skill back.
    draft->addSkill(191);
    draft->addSkill(192);
    rig_->click(draft->draftSlots[0]);
    EXPECT_EQ(draft->selectedButton, draft->draftSlots[0]);
    rig_->doubleClick(draft->draftSlots[0]);
    EXPECT_EQ(slots()[0], 192);
    rig_->advance(0.6);
    rig_->click(draft->draftSlots[0], 1);
    EXPECT_EQ(slots()[0], 0);

    // Locked, folded and forgotten skills.
    rig_->doubleClick(tile(193)->icon);
    rig_->click(header(0));
    rig_->doubleClick(tile(191)->icon);
    player.skillIndex.erase(291);
    rig_->doubleClick(tile(291)->icon);
    EXPECT_EQ(slots(), std::vector<int32_t>(8, 0));
}

// A tile's help shows beside the pointer over every screen, and a tile at the screen's right edge
// has it pushed back inside the screen.
TEST_F(DraftScreenGlTest, TheHelpOfATileAtTheRightEdgeStaysOnTheScreen) {
    openTier(2, 30);
    std::vector<tq::UIComponent*> icons;
    for (UISkillButton* button : draft->listButtons)
        icons.push_back(button->icon);
    tq::test::expectHelpKeptInsideTheRightEdge(*rig_, icons, rig_->strings->expand("@TextDraftMMOver01@"));
}

// The page arrows and the page actions scroll the list by 1000 over its own time.
TEST_F(DraftScreenGlTest, Pages) {
    openTier(2, 60);
    const float start = scroll();
    rig_->click(draft->root->findByName<tq::UIComponent>("SpellBook_NextBtn"));
    rig_->advance(1.0);
    EXPECT_FLOAT_EQ(scroll(), start - 1000.0f);
    rig_->actions.post(tq::hashString("Skills_NextPage"));
    rig_->frame();
    rig_->advance(1.0);
    EXPECT_FLOAT_EQ(scroll(), start - 2000.0f);
    rig_->actions.post(tq::hashString("Skills_PrevPage"));
    rig_->frame();
    rig_->advance(1.0);
    rig_->click(draft->root->findByName<tq::UIComponent>("SpellBook_PrevBtn"));
    rig_->advance(1.0);
    EXPECT_FLOAT_EQ(scroll(), start);
}

// Each click shows the next tip for five seconds; after the last the tips start again at the
// first; leaving the button hides the tip.
TEST_F(DraftScreenGlTest, Tips) {
    openTier(1, 2);
    auto* button = draft->root->findByName<tq::UIComponent>("SpellBook_TipsBtn");
    auto* tip = rig_->ui.root.findByName<tq::UIComponent>("TooltipTip");
    ASSERT_NE(tip, nullptr);
    int tips = 0;
    while (rig_->strings->contains("Tip" + std::string(tips + 1 < 9 ? "0" : "") + std::to_string(tips + 1)))
        ++tips;
    ASSERT_GT(tips, 1);
    player.lastTip = static_cast<uint8_t>(tips - 1);
    rig_->click(button);
    EXPECT_EQ(rig_->strings->lookup("TipMessage"), "@Tip0" + std::to_string(tips) + "@");
    rig_->advance(0.5);
    EXPECT_GT(tip->alpha, 0.9f);
    rig_->advance(4.0);
    EXPECT_GT(tip->alpha, 0.9f);
    rig_->advance(0.6);
    rig_->advance(0.5);
    EXPECT_FALSE(tip->isActive());

    rig_->click(button);
    EXPECT_EQ(rig_->strings->lookup("TipMessage"), "@Tip01@");
    EXPECT_EQ(player.lastTip, 1);
    rig_->advance(0.5);
    EXPECT_GT(tip->alpha, 0.9f);
    rig_->pointAt(tile(101));
    rig_->advance(0.5);
    EXPECT_FALSE(tip->isActive());
}

// A layout without a part the screen needs, or no tile to copy: one line naming the file and
// the part, and nothing loaded.
TEST_F(DraftScreenGlTest, WithoutARequiredPartTheScreenRefusesToLoad) {
    useGameRecipes();
    know({101, 102});
    struct Case {
        const char* file;
        const char* part;
    };
    for (const Case& c : {Case{"SpellList.xml", "DraftMenu_SpellList"}, Case{"Separator.xml", "DraftMenu_Separator"},
                          Case{"SeparatorText.xml", "Draftmenu_SeparatorText"},
                          Case{"SkillImage.xml", "SpellBook_SkillImage"}}) {
        std::string text = gameLayoutFile(c.file);
        const std::string name = std::string("<name>") + c.part + "</name>";
        ASSERT_NE(text.find(name), std::string::npos) << c.file;
        text.replace(text.find(name), name.size(), "<name>Elsewhere</name>");
        draft->layoutPath = layoutWith(c.file, text);
        tq::test::LogCapture log;
        EXPECT_FALSE(draft->load(match)) << c.part;
        EXPECT_NE(log.text().find(draft->layoutPath + " has no \"" + c.part + "\""), std::string::npos) << log.text();
        EXPECT_EQ(draft->root, nullptr);
        EXPECT_TRUE(draft->listButtons.empty());
        EXPECT_EQ(tile(101), nullptr);
    }
    draft->layoutPath = DraftMenu::kLayoutPath;
    draft->skillButtonPath = folder.file("NoTile.xml");
    {
        tq::test::LogCapture log;
        EXPECT_FALSE(draft->load(match));
        EXPECT_NE(log.text().find("no skill tile " + draft->skillButtonPath), std::string::npos) << log.text();
        EXPECT_EQ(draft->root, nullptr);
    }
    // Nothing of the refusals stays in the way of a screen that loads.
    draft->skillButtonPath = DraftMenu::kSkillButtonPath;
    open();
    EXPECT_EQ(listOrder(), (std::vector<int32_t>{101, 102}));
}

// Loading and unloading twice; after the last unload nothing answers.
TEST_F(DraftScreenGlTest, LoadAndUnloadTwice) {
    useGameRecipes();
    know({101, 102, 103, 104});
    for (int round = 0; round < 2; ++round) {
        open();
        EXPECT_EQ(draft->listButtons.size(), 4u);
        draft->addSkill(101);
        draft->unload();
        EXPECT_EQ(draft->root, nullptr);
        EXPECT_TRUE(draft->listButtons.empty());
        EXPECT_EQ(tile(101), nullptr);
    }
    player.lastOrderingDraft = 1;
    tq::Message click("UIC_OnPointerUp");
    click.sender = tq::hashString("SpellBook_TierBtn");
    click.size = tq::ui_message::kUpSize;
    click.payload[tq::ui_message::kInsideOffset] = 1;
    click.payload[tq::ui_message::kClickOffset] = 1;
    rig_->bus.send(click);
    rig_->actions.post(tq::hashString("Skills_NextPage"));
    rig_->frame();
    EXPECT_EQ(player.lastOrderingDraft, 1);
}

} // namespace
