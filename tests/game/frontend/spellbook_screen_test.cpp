// The spellbook's screen on the game's layout: loading and refusing, the list with its orders,
// headers and places, the selected skill's details, the counters and the attempt log, and the
// hints of its tutorial.
#include "engine/core/string_table.h"
#include "engine/ui/ui_text_component.h"
#include "tests/game/frontend/context_help_check.h"
#include "tests/game/frontend/spellbook_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using tq::test::SpellbookGlTest;
using tq::test::SpellbookRecipe;

std::string shownText(const tq::UITextComponent* text) { return static_cast<const tq::Text&>(*text).text(); }

class SpellbookScreenGlTest : public SpellbookGlTest {
protected:
    tq::Vector3 at(tq::UIComponent* c) { return c->localTransform.position; }
    std::string caption(size_t header) {
        return shownText(book->groupHeaders[header]->findByName<tq::UITextComponent>("SpellBook_SeparatorText"));
    }
    size_t headersShown() {
        size_t n = 0;
        for (const tq::UICheckbox* header : book->groupHeaders)
            n += header->active;
        return n;
    }
    // Help needs the hover bit as well as its own: a tile has both or neither.
    bool helpOn(const UISkillButton* tile) {
        const tq::UIInteractionFlags bits = tq::ui_interaction::kMovement | tq::ui_interaction::kContextHelp;
        const tq::UIInteractionFlags set = tile->icon->interaction & bits;
        EXPECT_TRUE(set == 0 || set == bits) << "interaction " << tile->icon->interaction;
        return set == bits;
    }
};

// Every result gets a tile: known ones show their icon, label and help, the others the empty look
// without help. Unloading leaves the recipes without tiles; a second load builds them again.
TEST_F(SpellbookScreenGlTest, LoadingTwice) {
    useRecipes({{.result = 101}, {.result = 102}, {.result = 201, .a = 101, .b = 102}});
    knowOnly({101, 102});
    player().skills[1].isNew = 1;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        open();
        EXPECT_EQ(listOrder(), (std::vector<int32_t>{101, 102, 201}));
        EXPECT_TRUE(tile(101)->icon->isActive());
        EXPECT_TRUE(helpOn(tile(101)));
        EXPECT_TRUE(UISkillButton::partActive(tile(101)->nameLabel));
        EXPECT_FALSE(tile(201)->icon->isActive());
        EXPECT_FALSE(helpOn(tile(201)));
        EXPECT_EQ(book->groupHeaders.size(), Spellbook::kHeaders);
        EXPECT_EQ(book->tutorialHints.size(), 14u);
        EXPECT_FALSE(part("SpellBook_CombineSuccessPopup")->active);
        // The first tile's tooltip is shown at entry, which clears its new mark.
        EXPECT_EQ(book->selectedButton, tile(101));
        book->unload();
        EXPECT_EQ(tile(101), nullptr);
        EXPECT_EQ(book->root, nullptr);
    }
}

// A layout or tile that is missing, or a layout lacking a part the screen needs, is one log line
// naming it and a refused load.
TEST_F(SpellbookScreenGlTest, RefusedLoads) {
    useRecipes({{.result = 101}});
    {
        // A layout without the second lab slot.
        std::string text = gameLayout();
        const std::string name = "<name>SpellBook_LabSlot2</name>";
        ASSERT_NE(text.find(name), std::string::npos);
        text.replace(text.find(name), name.size(), "<name>Elsewhere</name>");
        book->layoutPath = layoutWith(text);
        tq::test::LogCapture log;
        EXPECT_FALSE(book->load());
        EXPECT_NE(log.text().find("\"SpellBook_LabSlot2\""), std::string::npos) << log.text();
        EXPECT_EQ(book->root, nullptr);
        EXPECT_EQ(tile(101), nullptr);
    }
    {
        // No layout file.
        book->layoutPath = folder.file("none.xml");
        tq::test::LogCapture log;
        EXPECT_FALSE(book->load());
        EXPECT_NE(log.text().find("none.xml"), std::string::npos) << log.text();
    }
    {
        // No tile prototype.
        book->layoutPath = Spellbook::kLayoutPath;
        book->skillButtonPath = folder.file("none.xml");
        tq::test::LogCapture log;
        EXPECT_FALSE(book->load());
        EXPECT_EQ(book->root, nullptr);
    }
}

// Tier order groups by key / 100, with tiers from 10 on under one header; a folded header hides
// its tiles and closes the gap; another order unfolds every header. A stored order outside the
// three opens in tier order and stores it.
TEST_F(SpellbookScreenGlTest, OrdersAndHeaders) {
    useRecipes({{.result = 901, .element = 2}, {.result = 1001, .element = 0}, {.result = 1101, .element = 2},
                {.result = 1201, .element = 1}, {.result = 302, .element = 2, .group = 1},
                {.result = 301, .element = 2, .group = 1}});
    knowOnly({901, 1001, 1101, 1201, 301, 302});
    player().lastOrdering = 7;
    achievements->strings.set("TooltipTier", "Tier");
    open();
    EXPECT_EQ(player().lastOrdering, 0);
    EXPECT_EQ(listOrder(), (std::vector<int32_t>{301, 302, 901, 1001, 1101, 1201}));
    ASSERT_EQ(headersShown(), 3u);
    EXPECT_EQ(caption(1), "Tier 9");
    EXPECT_EQ(caption(2), "Tier 10");
    const float tenX = at(book->groupHeaders[2]).x;
    ui->click(book->groupHeaders[1]);
    EXPECT_FALSE(tile(901)->active);
    EXPECT_LT(at(book->groupHeaders[2]).x, tenX);
    ui->click(part("SpellBook_ElementBtn"));
    EXPECT_EQ(book->groupHeaders[1]->checkValue, 0);
    EXPECT_EQ(player().lastOrdering, 1);
    // Air, water, then the fire skills by group and key.
    EXPECT_EQ(listOrder(), (std::vector<int32_t>{1001, 1201, 901, 1101, 301, 302}));
    // The chosen order's button no longer takes the pointer.
    EXPECT_FALSE(part("SpellBook_ElementBtn")->interaction & tq::ui_interaction::kPointer);
    EXPECT_TRUE(part("SpellBook_TierBtn")->interaction & tq::ui_interaction::kPointer);
}

// Paging forward to the list's end and back again brings the list to where it opened, its first
// header in sight, however far the pages went.
TEST_F(SpellbookScreenGlTest, PagingBackReturnsToTheFirstHeader) {
    useRecipes(chain(60));
    knowOnly({200, 201});
    open();
    tq::UIComponent* first = book->groupHeaders[0];
    const std::array<float, 2> opened = ui->pixelSpanOf(first);
    ASSERT_GE(opened[0], 0.0f);
    for (int page = 0; page < 5; ++page) {
        ui->click(part("SpellBook_NextBtn"));
        ui->advance(1.0);
    }
    ASSERT_LT(ui->pixelSpanOf(first)[1], 0.0f) << "the pages went past the first header";
    for (int page = 0; page < 6; ++page) {
        ui->click(part("SpellBook_PrevBtn"));
        ui->advance(1.0);
    }
    const std::array<float, 2> back = ui->pixelSpanOf(first);
    EXPECT_NEAR(back[0], opened[0], 1.0f);
    EXPECT_NEAR(back[1], opened[1], 1.0f);
}

// The longest short names (two lines, or a wide line wrapped) stay inside their tile's border.
TEST_F(SpellbookScreenGlTest, NamesStayInsideTheirTiles) {
    const tq::test::ScopedStringTable english(ui->strings);
    const std::initializer_list<int32_t> keys{101, 102, 103, 104, 151, 152, 153, 154, 181, 182, 183, 184};
    std::vector<SpellbookRecipe> recipes;
    for (const int32_t key : keys)
        recipes.push_back({.result = key});
    useRecipes(recipes);
    knowOnly(keys);
    open();
    // The tile's picture draws its border over the outer thirtieth of each side; a text's box
    // holds its lines' spacing, a little more than the letters.
    constexpr float kBorder = 0.03f;
    for (const int32_t key : keys) {
        SCOPED_TRACE(key);
        UISkillButton* button = tile(key);
        button->refreshHitBox();
        button->nameLabel->refreshHitBox();
        const tq::Transform& box = button->hitBox.worldTransform();
        const tq::Transform& name = button->nameLabel->hitBox.worldTransform();
        const float inner = 0.5f - kBorder;
        EXPECT_GE(name.position.y - name.scale.y / 2, box.position.y - inner * box.scale.y);
        EXPECT_LE(std::abs(name.position.x - box.position.x) + name.scale.x / 2, inner * box.scale.x);
    }
}

// A known tile's help shows beside the pointer, and a tile at the screen's right edge has it pushed
// back inside the screen.
TEST_F(SpellbookScreenGlTest, AKnownTileSaysHowToUseIt) {
    const tq::test::ScopedStringTable english(ui->strings);
    std::vector<SpellbookRecipe> recipes;
    std::vector<int32_t> keys;
    for (int32_t key = 201; key <= 230; ++key) {
        recipes.push_back({.result = key});
        keys.push_back(key);
    }
    useRecipes(recipes);
    knowOnly(keys);
    open();
    std::vector<tq::UIComponent*> icons;
    for (const int32_t key : keys)
        icons.push_back(tile(key)->icon);
    tq::test::expectHelpKeptInsideTheRightEdge(*ui, icons, ui->strings->expand("@TextSpellBookMOver23@"));
}

// The layout's offsets place the header and the columns of three.
TEST_F(SpellbookScreenGlTest, PlacesFromTheFormat) {
    std::string text = gameLayout();
    const size_t format = text.find("xOffset_FromBar");
    const size_t end = text.find("/>", format);
    text.replace(format, end - format,
                 "xOffset_FromBar=\"60\" xOffset_ToBar=\"40\" xOffset_Inner=\"150\" yOffset_Inner=\"-100\" "
                 "yOffset_Icons=\"0\"");
    book->layoutPath = layoutWith(text);
    useRecipes({{.result = 101}, {.result = 102}, {.result = 103}, {.result = 104}});
    knowOnly({101});
    open();
    EXPECT_EQ(at(book->groupHeaders[0]).x, 40.0f);
    EXPECT_EQ(at(tile(101)).x, 100.0f);
    EXPECT_EQ(at(tile(101)).y, 100.0f);
    EXPECT_EQ(at(tile(103)).x, 100.0f);
    EXPECT_EQ(at(tile(103)).y, -100.0f);
    EXPECT_EQ(at(tile(104)).x, 250.0f);
}

// A click on a known tile shows its details: the passive panel for passives, its ingredients
// (none for a base skill, whose parent slots then name and do nothing), the disguise button once the skin
// it dresses is known. An unknown tile's click does nothing.
TEST_F(SpellbookScreenGlTest, TheSelectedSkill) {
    useRecipes({{.result = 101},
                {.result = 102},
                {.result = 181, .category = "Disguise", .skin = 101},
                {.result = 201, .a = 101, .b = 102, .category = "Passive"},
                {.result = 202, .a = 102, .b = 102}});
    knowOnly({101, 102, 201});
    open();
    ui->click(tile(201)->icon);
    EXPECT_EQ(book->selectedButton, tile(201));
    ui->advance(0.6);
    EXPECT_TRUE(shown("SpellBook_TooltipPassive"));
    EXPECT_FALSE(part("SpellBook_Tooltip")->active);
    EXPECT_EQ(book->parentSlot1->skillKey, 101);
    EXPECT_EQ(book->parentSlot2->skillKey, 102);
    const auto named = [](const UISkillButton* slot) { return UISkillButton::partActive(slot->nameLabel); };
    EXPECT_TRUE(named(book->parentSlot1) && named(book->parentSlot2));
    ui->click(book->parentSlot1);
    EXPECT_EQ(book->selectedButton, tile(101));
    ui->advance(0.6);
    EXPECT_TRUE(shown("SpellBook_Tooltip")) << "the details are drawn, not only active";
    EXPECT_TRUE(shown("SpellBook_Lab"));
    EXPECT_FALSE(book->parentSlot1->icon->isActive());
    EXPECT_FALSE(named(book->parentSlot1) || named(book->parentSlot2)) << "a base skill's parents name nothing";
    EXPECT_FALSE(book->disguiseButton->active);
    ui->advance(0.6);
    ui->click(book->parentSlot1);
    EXPECT_EQ(book->selectedButton, tile(101));
    ui->advance(0.6);
    ui->click(tile(202));
    EXPECT_EQ(book->selectedButton, tile(101));
    // A known disguise of the skill: the button switches its look and saves.
    know({181});
    book->showTooltip(tile(101));
    ASSERT_TRUE(book->disguiseButton->active);
    const uint32_t saves = player().saveRequests();
    ui->advance(0.6);
    ui->click(book->disguiseButton);
    EXPECT_EQ(player().skillSkin(101), 1);
    EXPECT_EQ(player().saveRequests(), saves + 1);
}

// The counters and the log: the newest attempt first, a tick for a pair that makes a skill, the
// slots past the attempts hidden.
TEST_F(SpellbookScreenGlTest, CountersAndLog) {
    useRecipes({{.result = 101}, {.result = 102}, {.result = 201, .a = 101, .b = 102}});
    knowOnly({101, 102});
    player().reagents = 7;
    player().clues = 0;
    player().attempts = {{.a = 101, .b = 101, .skills = 2}, {.a = 101, .b = 102, .skills = 2}};
    achievements->strings.set("SpellBookLogEntry", "@Log_Slot1@ + @Log_Slot2@");
    achievements->strings.set("01_01_NameS", "Air");
    achievements->strings.set("01_02_NameS", "Water");
    open();
    EXPECT_EQ(text("ReagentsCount"), "7");
    EXPECT_EQ(text("DiscoveredSpellsCount"), "2");
    EXPECT_FALSE(book->clueButton->interaction & tq::ui_interaction::kPointer);
    std::vector<tq::UITextComponent*> texts;
    std::vector<tq::UIComponent*> yes;
    std::vector<tq::UIComponent*> no;
    book->root->findAllById(tq::hashString("SpellBook_LogSlotText"), texts);
    book->root->findAllById(tq::hashString("SpellBook_LogSlotYes"), yes);
    book->root->findAllById(tq::hashString("SpellBook_LogSlotNo"), no);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(shownText(texts[0]), "Air + Water");
    EXPECT_EQ(shownText(texts[1]), "Air + Air");
    EXPECT_TRUE(yes[0]->active);
    EXPECT_FALSE(no[0]->active);
    EXPECT_FALSE(yes[1]->active);
    EXPECT_TRUE(no[1]->active);
    for (size_t i : {2u, 3u})
        EXPECT_FALSE(texts[i]->active || yes[i]->active || no[i]->active) << i;
}

// ---------------------------------------------------------------------------------------------
// The tutorial

class SpellbookTutorialGlTest : public SpellbookScreenGlTest {
protected:
    void SetUp() override {
        SpellbookScreenGlTest::SetUp();
        if (!book)
            return;
        useRecipes({{.result = 101, .price = 1},
                    {.result = 102, .price = 1},
                    {.result = 201, .a = 101, .b = 102, .category = "Passive"},
                    {.result = 202, .a = 101, .b = 101, .category = "Passive"}});
        knowOnly({101, 102});
        player().reagents = 50;
    }
    // Whether the hint is on its way in (shown or waiting for its timer).
    bool hintShown(size_t i) {
        tq::UIComponent* hint = book->tutorialHints[i];
        return hint->active && hint->alphaOn > 0.0f;
    }
    std::vector<size_t> hintsShown() {
        std::vector<size_t> shownHints;
        for (size_t i = 0; i < book->tutorialHints.size(); ++i)
            if (book->tutorialHints[i]->active && book->tutorialHints[i]->alpha > 0.01f)
                shownHints.push_back(i);
        return shownHints;
    }
    bool backEnabled() { return part("SpellBook_BackBtn")->interaction & tq::ui_interaction::kPointer; }
    // The arrows come and go with the hints that point with them.
    size_t arrowsShown() {
        std::vector<tq::UIComponent*> arrows;
        book->root->findAllById(tq::hashString("Arrow"), arrows);
        return static_cast<size_t>(std::count_if(arrows.begin(), arrows.end(), [](tq::UIComponent* arrow) {
            return arrow->isActive() && arrow->alpha > 0.01f;
        }));
    }
    // The lab's pair combined and its popup closed by the component: the new player's way ends at
    // phase 6 with the back button on and hints 4 and 5.
    void combineAndCloseToTheWaysEnd(const char* closer) {
        book->combine();
        ui->advance(1.0);
        ui->click(part(closer));
        EXPECT_EQ(player().spellbookPhase, 6);
        EXPECT_TRUE(backEnabled());
        ui->advance(1.5);
        ui->advance(1.0);
        EXPECT_EQ(hintsShown(), (std::vector<size_t>{4, 5}));
    }
    // Whether main hint i's words, shown as they are, name the combine button by its label's words.
    bool hintNamesCombine(size_t i) {
        const std::string name = "TutorialCombine0" + std::to_string(i + 1) + "Text";
        std::string words = shownText(book->tutorialHints[i]->findByName<tq::UITextComponent>(name));
        std::string button = shownText(part("SpellBook_CombineBtn")->findByName<tq::UITextComponent>("LabelCombine"));
        for (std::string* each : {&words, &button})
            std::transform(each->begin(), each->end(), each->begin(), [](unsigned char c) { return std::tolower(c); });
        return !button.empty() && words.find(button) != std::string::npos;
    }
};

// A new player walks through the hints: entering, selecting, filling the lab, closing a failure
// popup at phase 2 jumps to phase 6 with hints 4 and 5 and the back button on.
TEST_F(SpellbookTutorialGlTest, ANewPlayersWay) {
    player().spellbookPhase = 0;
    open();
    EXPECT_EQ(player().spellbookPhase, 1);
    EXPECT_FALSE(backEnabled());
    ui->advance(1.0);
    EXPECT_EQ(hintsShown(), (std::vector<size_t>{0}));
    ui->click(tile(101)->icon);
    EXPECT_EQ(player().spellbookPhase, 2);
    ui->advance(1.5);
    ui->advance(1.0);
    EXPECT_EQ(hintsShown(), (std::vector<size_t>{1}));
    book->placeInLab(102);
    book->placeInLab(102);
    EXPECT_EQ(player().spellbookPhase, 3);
    // 102 + 102 makes nothing.
    combineAndCloseToTheWaysEnd("SpellBook_CombineFailedPopup");
}

// The way of two new skills: once the lab is full, and again after the first new skill (the back
// button still off), the hint asks for the combine button; the second new skill turns the back
// button on and brings hints 4 and 5.
TEST_F(SpellbookTutorialGlTest, ANewPlayersWayThroughTwoNewSkills) {
    // The game's English words, not the achievements rig's few.
    const tq::test::ScopedStringTable english(ui->strings);
    player().spellbookPhase = 0;
    open();
    ui->click(tile(101)->icon);
    book->placeInLab(101);
    book->placeInLab(102);
    ui->advance(1.5);
    ui->advance(1.0);
    EXPECT_EQ(hintsShown(), (std::vector<size_t>{2}));
    EXPECT_TRUE(hintNamesCombine(2));
    EXPECT_EQ(arrowsShown(), 1u);
    book->combine();
    ui->advance(1.0);
    ui->click(part("SpellBook_SuccessOK"));
    ui->advance(1.0);
    EXPECT_EQ(player().spellbookPhase, 4);
    EXPECT_EQ(hintsShown(), (std::vector<size_t>{3}));
    EXPECT_TRUE(hintNamesCombine(3));
    EXPECT_FALSE(backEnabled());
    book->placeInLab(101);
    book->placeInLab(101);
    combineAndCloseToTheWaysEnd("SpellBook_SuccessOK");
}

// Entering at phase 3 starts over at hint 0 with the back button off; entering at phase 6 with
// clues and the clue sequence pending shows clue hint 0 alone.
TEST_F(SpellbookTutorialGlTest, Entering) {
    player().spellbookPhase = 3;
    open();
    ui->advance(1.0);
    EXPECT_EQ(player().spellbookPhase, 1);
    EXPECT_EQ(hintsShown(), (std::vector<size_t>{0}));
    EXPECT_FALSE(backEnabled());
    book->unload();
    player().spellbookPhase = 6;
    player().spellbookCluesPhase = 0;
    player().clues = 2;
    open();
    ui->advance(1.0);
    EXPECT_EQ(player().spellbookPhase, 6);
    EXPECT_EQ(hintsShown(), (std::vector<size_t>{Spellbook::kMainHints}));
    EXPECT_EQ(arrowsShown(), 0u) << "no arrow over the lab without its hint";
}

// Every hint of the book's tutorial, the clue hints by the clue button among them, lies whole on
// the screen.
TEST_F(SpellbookTutorialGlTest, EveryHintLiesOnTheScreen) {
    open();
    ASSERT_FALSE(book->tutorialHints.empty());
    for (size_t i = 0; i < book->tutorialHints.size(); ++i) {
        const std::array<float, 2> span = ui->pixelSpanOf(book->tutorialHints[i]);
        EXPECT_GE(span[0], 0.0f) << "hint " << i;
        EXPECT_LE(span[1], tq::test::InterfaceRig::kWidth) << "hint " << i;
    }
}

// The end popup comes with a success popup closed at step 99 once every result is known; a
// passive's hint shows for the first passive only.
TEST_F(SpellbookTutorialGlTest, EndPopupAndCategoryHints) {
    player().spellbookPhase = 6;
    player().firstPassive = 0;
    open();
    book->placeInLab(101);
    book->placeInLab(102);
    book->combine();
    ui->advance(1.0);
    const size_t passives = Spellbook::kMainHints + Spellbook::kClueHints + 3;
    EXPECT_TRUE(hintShown(passives));
    EXPECT_EQ(player().firstPassive, 1);
    ui->click(part("SpellBook_SuccessOK"));
    ui->advance(1.0);
    EXPECT_EQ(player().spellbookPhase, 99);
    EXPECT_FALSE(part("SpellBook_EndSpellBookPopup")->isActive());
    book->placeInLab(101);
    book->placeInLab(101);
    book->combine();
    ui->advance(1.0);
    EXPECT_FALSE(hintShown(passives));
    ui->click(part("SpellBook_SuccessOK"));
    ui->advance(1.0);
    EXPECT_TRUE(shown("SpellBook_EndSpellBookPopup"));
    ui->click(part("SpellBook_EndSpellBookOK"));
    ui->advance(1.0);
    EXPECT_FALSE(part("SpellBook_EndSpellBookPopup")->isActive());
}

} // namespace
