// The draft's flows on the game's layout: the global-effect choice, the solo and two-player
// entries with their values, fight and back with their warnings, the hand-over between two sides,
// the game choice, the tutorials and the hot-key hints.
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/frontend/draft_files.h"
#include "tests/game/frontend/draft_fixture.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using tq::test::DraftGlTest;
using tq::test::FixtureSkill;

const std::vector<FixtureSkill> kSkills = {{.key = 191}, {.key = 192}, {.key = 193}, {.key = 194},
                                           {.key = 195}, {.key = 210, .category = "Passive"}};

class DraftFlowsGlTest : public DraftGlTest {
protected:
    void SetUp() override {
        DraftGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        useFixtureRecipes(kSkills);
        know({191, 192, 193});
        player.lastGEs = {0, 1, 2};
        draft->random = &random;
        for (const char* name : {"DraftMenu_StartGame", "DraftMenu_Back", "DraftPvP_Back", "DraftPvP_ControlSelect"})
            watched_.push_back(rig_->bus.subscribe(name, [this, name](const tq::Message&) {
                sent.push_back(name);
                return true;
            }));
    }
    void TearDown() override {
        watched_.clear();
        // The suite's pointer, which a side's turn may have stopped, acts again.
        if (rig_) {
            rig_->ui.setPointer(nullptr, 1, false);
            rig_->pointer.enabled = true;
        }
        DraftGlTest::TearDown();
    }

    void enterSolo() {
        ASSERT_TRUE(draft->load(match));
        draft->enterSolo();
        rig_->frame();
    }
    // Two players: a second pointer in slot 1 unless the test wants one pointer only.
    void enterVersus(bool twoPointers = true) {
        if (twoPointers)
            rig_->ui.setPointer(&second, 1, false);
        ASSERT_TRUE(draft->load(match));
        draft->enterVersus();
        rig_->frame();
    }
    tq::UIComponent* part(const char* name) { return draft->root->findByName<tq::UIComponent>(name); }
    bool shown(const char* name) {
        const tq::UIComponent* c = part(name);
        return c && c->isActive();
    }
    std::string entry(const char* token) { return rig_->strings->lookup(token); }
    std::vector<UISkillButton*> offered() {
        std::vector<UISkillButton*> icons;
        for (tq::UIComponent* e : all("DraftMenu_ChooseGEEntry"))
            icons.push_back(e->findByName<UISkillButton>("DraftMenu_GEIcon"));
        return icons;
    }
    static std::string nameIn(tq::UIComponent* c) {
        auto* name = c->findByName<tq::UITextComponent>("DraftMenu_GEName");
        return name ? name->text() : "<none>";
    }
    UISkillButton* chosenIcon() { return part("DraftMenu_SelectedGE")->findByName<UISkillButton>("DraftMenu_GEIcon"); }
    std::vector<tq::UIComponent*> all(const char* name) {
        std::vector<tq::UIComponent*> found;
        draft->root->findAllById(tq::hashString(name), found);
        return found;
    }
    // The fight button of the shown place that is active.
    tq::UIComponent* fightButton() {
        for (tq::UIComponent* place : all("DraftMenu_FightBtnBg"))
            if (place->isActive())
                for (tq::UIComponent* button : place->children)
                    if (button->isActive() && button->nameId == tq::hashString("DraftMenu_FightBtn"))
                        return button;
        return nullptr;
    }
    // A click on the named button, past the double-click time of the previous one.
    void press(const char* name) {
        rig_->advance(0.6);
        rig_->click(part(name));
        rig_->frame();
    }
    void pressFight() {
        rig_->advance(0.6);
        rig_->click(fightButton());
        rig_->frame();
    }
    // The draft's word of a context help on a tile's icon; empty without one.
    static std::string helpOf(const UISkillButton* tile) {
        return tile->icon && tile->icon->contextHelp ? tile->icon->contextHelp->text : "";
    }

    tq::Random random{7};
    tq::UIPointer second;
    std::vector<std::string> sent;

private:
    std::vector<tq::Subscription> watched_;
};

// The offer of three effects with names and icons from the effect atlas; a click picks one, a
// second pick replaces it; a click on the chosen icon opens the offer again. Effect 0 shows the
// tokens of number 0000.
TEST_F(DraftFlowsGlTest, TheOfferAndThePicks) {
    enterSolo();
    ASSERT_TRUE(shown("DraftMenu_ChooseGEPopup"));
    const std::vector<UISkillButton*> icons = offered();
    ASSERT_EQ(icons.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(icons[i]->skillKey, static_cast<int32_t>(i));
        EXPECT_EQ(helpOf(icons[i]), "@TextDraftMMOver14@");
    }
    EXPECT_EQ(nameIn(all("DraftMenu_ChooseGEEntry")[1]), "Tides of Plenty");
    EXPECT_EQ(nameIn(all("DraftMenu_ChooseGEEntry")[0]), "No global effect");

    rig_->click(icons[1]->icon);
    rig_->advance(0.3);
    EXPECT_EQ(match.globalEffects, std::vector<int>{1});
    EXPECT_EQ(match.onlineGlobalEffect, 1u);
    EXPECT_FALSE(shown("DraftMenu_ChooseGEPopup"));
    EXPECT_EQ(chosenIcon()->skillKey, 1);
    EXPECT_EQ(helpOf(chosenIcon()), "@TextDraftMMOver13@");
    EXPECT_EQ(nameIn(part("DraftMenu_SelectedGE")), "Tides of Plenty");

    rig_->advance(0.6);
    rig_->click(chosenIcon()->icon);
    rig_->advance(0.3);
    ASSERT_TRUE(shown("DraftMenu_ChooseGEPopup")) << "the chosen icon opens the offer again";
    rig_->advance(0.6);
    rig_->click(icons[0]->icon);
    EXPECT_EQ(match.globalEffects, std::vector<int>{0}) << "exactly one, the last pick";
    EXPECT_EQ(entry("GE_Description"), "@GE_0000_Description@");
    EXPECT_EQ(player.lastGEs, (std::vector<int32_t>{0, 1, 2})) << "the remembered offer";
}

// A match that fixes its effect shows no offer and no context help on it, and brings the effect
// hint due; a kept game or a redraft takes no pick.
TEST_F(DraftFlowsGlTest, AFixedEffectOffersNoChoice) {
    const struct {
        const char* name;
        std::vector<int> effects;
        int32_t phaseBefore, phaseAfter;
        bool effectHint;
    } cases[] = {
        {"effect 3 in the skills step", {3}, 1, 3, true},
        {"effect 0 in the skills step", {0}, 1, 1, false},
        {"effect 3 before the skills hint", {3}, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        match.globalEffects = c.effects;
        player.draftMenuPhase = c.phaseBefore;
        enterSolo();
        EXPECT_FALSE(shown("DraftMenu_ChooseGEPopup"));
        EXPECT_EQ(chosenIcon()->skillKey, c.effects.front());
        EXPECT_EQ(helpOf(chosenIcon()), "");
        EXPECT_EQ(player.draftMenuPhase, c.phaseAfter);
        EXPECT_EQ(shown("TutorialDraftGE"), c.effectHint);
        draft->unload();
    }
    for (const bool redraft : {false, true}) {
        SCOPED_TRACE(redraft ? "a redraft" : "a kept game");
        match.globalEffects.clear();
        match.redrafted = redraft;
        match.fixedGlobalEffect = !redraft;
        enterSolo();
        EXPECT_FALSE(shown("DraftMenu_ChooseGEPopup"));
        EXPECT_EQ(nameIn(part("DraftMenu_SelectedGE")), "No global effect") << "it plays without an effect";
        draft->pickGlobalEffect(5);
        rig_->frame();
        EXPECT_TRUE(match.globalEffects.empty());
        EXPECT_FALSE(shown("DraftMenu_ChooseGEPopup"));
        draft->unload();
    }
}

// The solo entry: the computer plays side 2 (a match naming no brain gets the balanced one), the
// difficulty's word, the "+" rates and the campfire tile known or not.
TEST_F(DraftFlowsGlTest, TheSoloEntrysValues) {
    const struct {
        int difficulty;
        const char* word;
    } difficulties[] = {{0, "@ButtonEasy@"}, {1, "@ButtonNormal@"}, {2, "@ButtonHard@"}, {7, "@ButtonNormal@"}};
    match.globalEffects = {0};
    for (const auto& d : difficulties) {
        match.difficulty = d.difficulty;
        enterSolo();
        EXPECT_EQ(entry("GameDifficulty"), d.word) << d.difficulty;
        draft->unload();
    }
    {
        // The rates and a known campfire.
        match.players[0].resources = {5, 0.5f, 0, 12};
        match.players[1].aiBrainFile.clear();
        know({210});
        tq::test::LogCapture log;
        enterSolo();
        EXPECT_NE(log.text().find("data/ai/brains/balanced.xml"), std::string::npos);
        EXPECT_EQ(match.players[1].aiBrainFile, "data/ai/brains/balanced.xml");
        EXPECT_TRUE(match.players[1].ai);
        EXPECT_FALSE(match.players[0].ai);
        std::vector<tq::UITextComponent*> rates;
        part("DraftMenu_ResourceBar")->collectByType(rates);
        std::vector<std::string> words;
        for (const tq::UITextComponent* rate : rates)
            words.push_back(rate->text());
        EXPECT_EQ(words, (std::vector<std::string>{"+5", "+0.5", "+0", "+12"}));
        auto* campfire = tq::componentCast<UISkillButton>(part("DraftMenu_PlayerStatsBackground_Campfire"));
        EXPECT_EQ(campfire->skillKey, 210);
        EXPECT_EQ(helpOf(campfire), "@TextDraftMMOver07@");
        EXPECT_TRUE(campfire->icon->isActive());
        draft->unload();
    }
    {
        // Undiscovered.
        player.skillIndex.erase(210);
        enterSolo();
        auto* campfire = tq::componentCast<UISkillButton>(part("DraftMenu_PlayerStatsBackground_Campfire"));
        EXPECT_FALSE(campfire->icon->isActive());
        EXPECT_TRUE(UISkillButton::partActive(campfire->emptyPlaceholder));
        EXPECT_FALSE(UISkillButton::partActive(campfire->nameLabel)) << "no placeholder word";
    }
    // Alone against the computer there is no game to change: the change button leaves with its
    // plate; back stays.
    EXPECT_FALSE(part("DraftMenu_ModifyBtn")->isActive());
    EXPECT_TRUE(part("DraftMenu_Backbtn")->isActive());
}

// Fight with empty slots asks: No hides the warning, Yes goes on as a complete draft would; the
// match's mode shows its own fight button; back leaves at once, or asks first on a redraft.
TEST_F(DraftFlowsGlTest, FightAndBackWithTheirWarnings) {
    match.globalEffects = {0};
    match.gameMode = 4;
    enterSolo();
    const std::vector<tq::UIComponent*> places = all("DraftMenu_FightBtnBg");
    ASSERT_EQ(places.size(), 6u);
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(places[i]->isActive(), i == 4) << i;
    draft->addSkill(191);
    pressFight();
    EXPECT_TRUE(shown("DraftMenu_WarningPopup"));
    press("DraftMenu_NoBtn");
    rig_->advance(0.3);
    EXPECT_FALSE(shown("DraftMenu_WarningPopup"));
    EXPECT_TRUE(sent.empty());
    pressFight();
    press("DraftMenu_YesBtn");
    EXPECT_EQ(sent, std::vector<std::string>{"DraftMenu_StartGame"});
    EXPECT_EQ(match.players[0].skills.size(), 1u);
    // The screen has left: nothing answers any more.
    pressFight();
    EXPECT_EQ(sent.size(), 1u);
    draft->unload();

    sent.clear();
    enterSolo();
    press("DraftMenu_Backbtn");
    EXPECT_EQ(sent, std::vector<std::string>{"DraftMenu_Back"});
    draft->unload();

    sent.clear();
    match.redrafted = true;
    enterSolo();
    press("DraftMenu_Backbtn");
    EXPECT_TRUE(sent.empty());
    rig_->advance(0.3);
    ASSERT_TRUE(shown("DraftMenu_WarningPopupRedraft"));
    press("Redraft_No");
    rig_->advance(0.3);
    EXPECT_FALSE(shown("DraftMenu_WarningPopupRedraft"));
    press("DraftMenu_Backbtn");
    rig_->advance(0.3);
    press("Redraft_Yes");
    EXPECT_EQ(sent, std::vector<std::string>{"DraftMenu_Back"});
}

// Starting alone: an opponent that lists skills keeps them; an empty one gets a spell build of the
// match's mode, which stays the computer's.
TEST_F(DraftFlowsGlTest, TheComputersSpellBuild) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "empty");
        match.reset(KeepSkills::No);
        match.globalEffects = {0};
        match.gameMode = 1;
        match.players[1].skills.clear();
        if (listed)
            match.players[1].skills = {{.key = 1105}};
        enterSolo();
        draft->addSkill(191);
        draft->startGame();
        ASSERT_FALSE(match.players[1].skills.empty());
        EXPECT_EQ(match.players[1].skills.front().key, listed ? 1105 : 101);
        EXPECT_TRUE(match.players[1].ai);
        draft->unload();
    }
}

// "SaveDraft" keeps the slots as side 1's skills and writes a copy of the match to the harvest
// folder.
TEST_F(DraftFlowsGlTest, SaveDraftWritesAHarvestCopy) {
    tq::test::PlayerDataFolder data;
    match.globalEffects = {0};
    enterSolo();
    draft->addSkill(192);
    rig_->actions.post(tq::hashString("SaveDraft"));
    rig_->frame();
    ASSERT_EQ(match.players[0].skills.size(), 1u);
    EXPECT_EQ(match.players[0].skills.front().key, 192);
    size_t copies = 0;
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(harvestFolder(), error))
        copies += file.path().filename().string().rfind("GP_", 0) == 0;
    EXPECT_EQ(copies, 1u);
}

// Two players: the game choice shows, both pointers pick; king loads its definition and offers
// the effects; a pick begins the drawn side's turn with its popup, overlay and pointer; Next hands
// over, Fight starts the match without a spell build. The popup hides 3 s after each hand-over.
TEST_F(DraftFlowsGlTest, TwoPlayersChooseAndDraftInTurn) {
    match.players[1].ai = true;
    enterVersus();
    EXPECT_TRUE(shown("DraftMenu_ChoosePvPGame"));
    // Two players leave through the game choice: the back button leaves with its plate.
    EXPECT_FALSE(part("DraftMenu_Backbtn")->isActive());
    EXPECT_TRUE(part("DraftMenu_ModifyBtn")->isActive());
    EXPECT_EQ(entry("MapZones"), "-");
    EXPECT_EQ(draft->versusPhase, -1);
    EXPECT_TRUE(draft->pointer1->enabled && draft->pointer2->enabled);
    // A fresh series has nothing to play again; hot key 3 waits while side 2 is the computer's.
    EXPECT_FALSE(part("DraftMenu_RestartBtn")->interaction & tq::ui_interaction::kPointer);

    press("DraftMenu_KingPvPBtn");
    EXPECT_EQ(match.matchFile, "data/bralls/arcade/king.xml");
    EXPECT_EQ(match.gameMode, 4);
    EXPECT_FALSE(match.players[1].ai);
    EXPECT_EQ(entry("GameDifficulty"), "@ArcadeBrallDifficulty@");
    EXPECT_NE(entry("MapZones"), "-");
    rig_->advance(0.3);
    EXPECT_FALSE(shown("DraftMenu_ChoosePvPGame"));
    ASSERT_TRUE(shown("DraftMenu_ChooseGEPopup"));
    const int32_t first = draft->draftingSide;
    tq::Random same{7};
    EXPECT_EQ(first, static_cast<int32_t>(same.u32() & 1u)) << "drawn from the seeded generator";
    EXPECT_TRUE(match.players[0].skills.empty() && match.players[1].skills.empty()) << "the draw writes nothing";

    draft->pickGlobalEffect(2);
    rig_->frame();
    EXPECT_EQ(draft->versusPhase, 0);
    EXPECT_EQ(shown("DraftMenu_OverlayBlue"), first == 0);
    EXPECT_EQ(shown("DraftMenu_OverlayRed"), first == 1);
    EXPECT_EQ(entry("TextVersusSkills"), first == 0 ? "@TextVersusSkillsB@" : "@TextVersusSkillsR@");
    EXPECT_EQ(entry("ButtonFightToken"), "@ButtonNext@");
    EXPECT_EQ(draft->pointer1->enabled, first == 0);
    EXPECT_EQ(draft->pointer2->enabled, first == 1);
    EXPECT_TRUE(shown("DraftMenu_SkillsPvPPopup"));
    rig_->advance(2.9);
    EXPECT_TRUE(shown("DraftMenu_SkillsPvPPopup"));
    rig_->advance(0.4);
    rig_->advance(0.3);
    EXPECT_FALSE(shown("DraftMenu_SkillsPvPPopup")) << "3 s after the hand-over";

    draft->addSkill(191);
    draft->fight();
    rig_->frame();
    EXPECT_TRUE(shown("DraftMenu_WarningPopup"));
    draft->proceed();
    EXPECT_EQ(draft->versusPhase, 1);
    EXPECT_EQ(draft->draftingSide, 1 - first);
    EXPECT_EQ(match.players[static_cast<size_t>(first)].skills.size(), 1u);
    EXPECT_EQ(entry("ButtonFightToken"), "@ButtonFight@");
    EXPECT_EQ(draft->slotSkill(0), 0) << "the other side starts empty";
    EXPECT_EQ(fightButton(), all("DraftMenu_FightBtnBg")[4]->children[first == 0 ? 1 : 0]);
    draft->proceed();
    EXPECT_EQ(sent, std::vector<std::string>{"DraftMenu_StartGame"});
    EXPECT_TRUE(match.players[static_cast<size_t>(1 - first)].skills.empty()) << "no spell build";
    EXPECT_FALSE(match.players[0].ai || match.players[1].ai);
}

// The game choice's rows, one pointer only (the second pointer is null): the same game again keeps
// both sides' skills and the last effect and begins the first turn, and is refused while the match
// holds no effect; change and finish leave.
TEST_F(DraftFlowsGlTest, TheGameChoiceWithOnePointer) {
    match.players[0].victories = 1;
    match.players[0].skills = {{.key = 191}};
    match.players[1].skills = {{.key = 192}};
    match.globalEffects = {2};
    enterVersus(false);
    ASSERT_EQ(draft->pointer2, nullptr);
    EXPECT_TRUE(part("DraftMenu_RestartBtn")->interaction & tq::ui_interaction::kPointer);
    press("DraftMenu_RestartBtn");
    EXPECT_TRUE(match.redrafted && match.fixedGlobalEffect);
    EXPECT_EQ(draft->versusPhase, 0);
    EXPECT_EQ(match.globalEffects, std::vector<int>{2});
    EXPECT_EQ(chosenIcon()->skillKey, 2);
    const int32_t first = draft->draftingSide;
    EXPECT_EQ(draft->slotSkill(0), first == 0 ? 191 : 192) << "the side's stored skills drafted again";
    EXPECT_EQ(match.players[0].victories, 1);

    // Combat empties the effects; the choice opened again before a pick refuses the same game.
    draft->showGameChoice();
    press("DraftMenu_CombatPvPBtn");
    EXPECT_TRUE(match.globalEffects.empty());
    EXPECT_TRUE(match.players[0].skills.empty());
    EXPECT_EQ(match.players[0].victories, 1) << "kept across the reset";
    draft->showGameChoice();
    rig_->advance(0.3);
    tq::test::LogCapture log;
    press("DraftMenu_RestartBtn");
    EXPECT_NE(log.text().find("global effect"), std::string::npos);
    rig_->advance(0.3);
    EXPECT_TRUE(shown("DraftMenu_ChoosePvPGame")) << "the choice stays open";
    EXPECT_FALSE(match.redrafted);

    press("DraftMenu_ChangePvPBtn");
    press("DraftMenu_FinishPvPBtn");
    EXPECT_EQ(sent, (std::vector<std::string>{"DraftPvP_ControlSelect", "DraftPvP_Back"}));
}

// Hot key 3 of any cursor opens the game choice, unless a side is the computer's.
TEST_F(DraftFlowsGlTest, HotKeyThreeOpensTheGameChoice) {
    enterVersus();
    press("DraftMenu_CombatPvPBtn");
    rig_->advance(0.3);
    ASSERT_FALSE(shown("DraftMenu_ChoosePvPGame"));
    match.players[1].ai = true;
    rig_->actions.post(tq::hashString("Cursor1_HotKey3"));
    rig_->advance(0.1);
    EXPECT_FALSE(shown("DraftMenu_ChoosePvPGame"));
    match.players[1].ai = false;
    rig_->actions.post(tq::hashString("Cursor1_HotKey3"));
    rig_->advance(0.1);
    EXPECT_TRUE(shown("DraftMenu_ChoosePvPGame"));
}

// The mode hint once per profile for capture, king, attack and endless; none in combat or for two
// players, who still see the fight button light when complete.
TEST_F(DraftFlowsGlTest, TheModeHintOncePerMode) {
    match.globalEffects = {0};
    player.draftMenuPhase = 3;
    player.firstDraftCapture = player.firstDraftKing = player.firstDraftAttack = player.firstDraftEndless = 0;
    const struct {
        int mode;
        int32_t* flag;
    } modes[] = {{5, &player.firstDraftCapture}, {4, &player.firstDraftKing},
                 {3, &player.firstDraftAttack},  {2, &player.firstDraftEndless}};
    for (const auto& m : modes) {
        match.gameMode = m.mode;
        for (const bool again : {false, true}) {
            enterSolo();
            EXPECT_EQ(shown("TutorialDraftCapture"), !again) << m.mode;
            EXPECT_EQ(*m.flag, 1);
            draft->unload();
        }
    }
    match.gameMode = 1;
    enterSolo();
    EXPECT_FALSE(shown("TutorialDraftCapture"));
    draft->unload();

    player.firstDraft = 0;
    enterVersus();
    press("DraftMenu_CapturePvPBtn");
    draft->pickGlobalEffect(0);
    for (const int32_t key : {191, 192, 193})
        draft->addSkill(key);
    ASSERT_TRUE(draft->isComplete());
    EXPECT_FALSE(shown("TutorialDraftCapture") || shown("TutorialDraftBrall") || shown("TutorialDraftSkills"));
    EXPECT_EQ(player.firstDraft, 0);
    rig_->advance(0.12);
    EXPECT_GT(fightButton()->parent->localTransform.scale.x, 1.0f) << "the fight button swells";
}

// A new player: the skills hint, closed by OK, brings the buttons hint 2 s later on channel 1,
// even when a skill was added meanwhile; ten adds leave one handler on OK.
TEST_F(DraftFlowsGlTest, TheSkillsHintAndItsOkButton) {
    match.globalEffects = {0};
    player.draftMenuPhase = 0;
    enterSolo();
    EXPECT_EQ(player.draftMenuPhase, 1);
    ASSERT_TRUE(shown("TutorialDraftSkills"));
    for (int i = 0; i < 5; ++i) {
        draft->addSkill(191);
        draft->removeSkill(191);
    }
    // The adds hid the hint; it shows again to be closed.
    part("TutorialDraftSkills")->setActive(true);
    rig_->advance(0.6);
    rig_->click(part("TutorialDraftSkills")->findByName<tq::UIComponent>("Tooltip_OkBtn"));
    rig_->frame();
    EXPECT_EQ(draft->tutorialOkPresses, 1u);
    draft->addSkill(192);
    tq::ClockChannel& channel1 = tq::GameClock::instance().channels[1];
    const double start = channel1.time.load();
    const bool paused = channel1.paused;
    channel1.paused = true;
    channel1.time.store(start + 1.9);
    rig_->frame();
    EXPECT_FALSE(shown("TutorialDraftButtons"));
    channel1.time.store(start + 2.1);
    rig_->frame();
    EXPECT_TRUE(shown("TutorialDraftButtons"));
    channel1.paused = paused;
}

// The hint under each slot names player 1's key, or by focus the pad's glyphs in the font of the
// player's pad; hints past the usable slots are hidden.
TEST_F(DraftFlowsGlTest, HotKeyHints) {
    match.globalEffects = {0};
    enterSolo();
    std::vector<tq::UITextComponent*> hints;
    draft->root->findAllById(tq::hashString("DraftMenu_HotkeyText"), hints);
    ASSERT_EQ(hints.size(), 12u);
    EXPECT_EQ(hints[0]->text(), "1");
    EXPECT_TRUE(hints[7]->isActive());
    EXPECT_FALSE(hints[8]->isActive()) << "eight usable slots";
    draft->inputByFocus = true;
    EXPECT_EQ(draft->hotkeyText(1, 0), "[[font=PS4ButtonsFont]][[material=BasicFontMaterial]]0");
    draft->gamepadLayout = [](int32_t player) { return player == 2 ? 3 : 0; };
    EXPECT_EQ(draft->hotkeyText(2, 5), "[[font=XboxButtonsFont]][[material=BasicFontMaterial]]4+1");
    EXPECT_EQ(draft->hotkeyText(1, 5), "[[font=PS4ButtonsFont]][[material=BasicFontMaterial]]4+1");
    EXPECT_EQ(draft->hotkeyText(3, 0), "") << "no such action";
}

// What the draft reads of its files, each as outside input.
TEST(DraftFilesTest, ReadersOfTheDraftsFiles) {
    const auto rootOf = [](tinyxml2::XMLDocument& doc, const char* text) {
        doc.Parse(text);
        return doc.RootElement();
    };
    {
        // Effect icons: no file, no gfx, no icon, an icon without an id, an icon.
        const struct {
            const char* text;
            int32_t icon;
        } cases[] = {{nullptr, 0},
                     {"<effect/>", -1},
                     {"<effect><gfx/></effect>", -1},
                     {"<effect><gfx><icon/></gfx></effect>", 0},
                     {"<effect><gfx><icon id=\"41\"/></gfx></effect>", 41}};
        for (const auto& c : cases) {
            tinyxml2::XMLDocument doc;
            EXPECT_EQ(effectIconId(c.text ? rootOf(doc, c.text) : nullptr), c.icon) << (c.text ? c.text : "none");
        }
    }
    {
        // Zones and names.
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(boardZoneCount(rootOf(doc, "<board><size>6,6,6</size></board>")), 3);
        EXPECT_EQ(boardZoneCount(rootOf(doc, "<board><size/></board>")), 0);
        EXPECT_EQ(boardZoneCount(nullptr), 0);
        EXPECT_EQ(rootName(rootOf(doc, "<m><name>@KingName@</name></m>")), "@KingName@");
        EXPECT_EQ(rootName(rootOf(doc, "<m/>")), "");
    }
    {
        // Keys: the first action of the name, its inputs of the kind asked for; pad keys the key
        // table or the glyph table lacks add nothing.
        tinyxml2::XMLDocument doc;
        const tinyxml2::XMLElement* root = rootOf(doc, R"(<kctx>
            <action name="A"><input device="Keyboard" key="Q"/><input device="Keyboard" key="Shift"/>
                <input device="Gamepad0" key="Button2"/><input device="Gamepad0" key="Wobble"/>
                <input device="Gamepad0" key="Lstick"/><input device="Gamepad0" key="North"/>
                <input device="Keyboard"/></action>
            <action name="B"><input device="Gamepad1" key="South"/></action>
            <action name="A"><input device="Keyboard" key="W"/></action></kctx>)");
        EXPECT_EQ(actionKeys(root, "A", HintInputs::Keys), "Q+Shift");
        EXPECT_EQ(actionKeys(root, "A", HintInputs::PadGlyphs), "2+n");
        EXPECT_EQ(actionKeys(root, "B", HintInputs::Keys), "") << "no keys of the kind";
        EXPECT_EQ(actionKeys(root, "B", HintInputs::PadGlyphs), "s");
        EXPECT_EQ(actionKeys(root, "C", HintInputs::Keys), "");
    }
}

} // namespace
