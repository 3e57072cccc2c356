// The play menu on the game's campaign and layout: its lists with their stars, locks, markers and
// records, its panel, its buttons and focus, its tips and hints, and the end of the campaign.
#include "game/frontend/play_menu.h"

#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_progress_bar.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "tests/game/frontend/play_menu_fixture.h"

#include <gtest/gtest.h>

#include <AL/al.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using State = LobbyState;
using tq::UIComponent;

class PlayMenuGlTest : public tq::test::PlayMenuFixture {
protected:
    // Every campaign match won: the tutorials on normal, the others on hard.
    void winCampaign() {
        for (size_t i = 0; i < menu().campaignList.size(); ++i)
            win(i, menu().campaignList[i].mode == 0 ? 2 : 3);
    }
    const MatchListEntry& campaign(size_t i) { return menu().campaignList.at(i); }
    UIComponent* selectedMatch() { return menu().selectedButton; }
    tq::UIPointer* pointer() { return provider_.uiManager.pointers[0]; }
    UIComponent* focused() { return pointer()->focusTarget; }
};

// A profile without records: the first match is selected and open without stars; every other
// campaign match and the elite ones are locked, with the lock tint of "format" and the help of a
// locked match.
TEST_F(PlayMenuGlTest, WithoutRecordsOnlyTheFirstMatchIsOpen) {
    show();
    ASSERT_EQ(lobby().state, State::PlayMenuShown);
    ASSERT_EQ(menu().campaignList.size(), 34u);
    ASSERT_EQ(menu().eliteList.size(), 5u);
    EXPECT_TRUE(campaign(0).isOpen());
    EXPECT_EQ(shownStars(campaign(0)), 0);
    EXPECT_EQ(selectedMatch(), campaign(0).button);
    EXPECT_TRUE(campaign(0).button->findByName<UIComponent>("PlayMenu_GameBtnGlow")->isActive());
    EXPECT_EQ(lobby().gameProfile.matchFile, campaign(0).path);
    EXPECT_EQ(lobby().gameProfile.matchId, idOf(0));
    EXPECT_EQ(campaign(0).clickable->hsl, (tq::Vector3{0, 0, 0}));
    EXPECT_EQ(campaign(0).clickable->contextHelp->text, "@TextPlayMMOver06@");
    for (size_t i = 1; i < menu().campaignList.size(); ++i) {
        SCOPED_TRACE(campaign(i).path);
        EXPECT_FALSE(campaign(i).isOpen());
        EXPECT_EQ(shownStars(campaign(i)), -1);
        EXPECT_EQ(campaign(i).clickable->hsl, (tq::Vector3{0, -0.85f, -0.35f}));
        EXPECT_EQ(campaign(i).clickable->contextHelp->text, "@TextPlayMMOver15@");
    }
    for (const MatchListEntry& elite : menu().eliteList) {
        SCOPED_TRACE(elite.path);
        EXPECT_FALSE(elite.isOpen());
        EXPECT_EQ(elite.clickable->contextHelp->text, "@TextPlayMMOver07@");
    }
    EXPECT_EQ(words(part("PlayMenu_TooltipTitleText")), "First Steps");
}

// A victory opens the matches its file names, and the next load selects the first of them.
TEST_F(PlayMenuGlTest, AVictoryOpensItsUnlocksAndTheNextLoadSelectsTheFirst) {
    show();
    const struct {
        size_t won;
        int32_t stars;
        std::vector<size_t> opened;
    } cases[] = {{0, 1, {1}}, {3, 2, {4, 5, 6, 7, 8, 9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.won);
        for (size_t i = 0; i <= c.won; ++i)
            win(i, i == c.won ? c.stars : 2);
        profile().lastPlayedBrall = static_cast<int32_t>(idOf(c.won));
        show();
        EXPECT_EQ(shownStars(campaign(c.won)), c.stars);
        for (const size_t i : c.opened) {
            EXPECT_TRUE(campaign(i).isOpen()) << i;
            EXPECT_EQ(shownStars(campaign(i)), 0) << i;
        }
        EXPECT_FALSE(campaign(c.opened.back() + 1).isOpen());
        EXPECT_EQ(selectedMatch(), campaign(c.opened.front()).button);
    }
}

// The records of the selected match: victories by difficulty and the best one's difficulty, score
// and time, shown by mode.
TEST_F(PlayMenuGlTest, RecordsShowTheBestVictoryByMode) {
    for (size_t i = 0; i < 4; ++i)
        profile().stars[campaignId(i < 3 ? "0" + std::to_string(i + 1) + " - Tutorial.xml" : "04 - First Battle.xml")] = 2;
    profile().stars[campaignId("05 - Rising Tide.xml")] = 1;
    const auto record = [](const char* file, int32_t mode, int32_t difficulty, int32_t result, int32_t blue, int32_t red,
                           double time) {
        return MatchRecord{.matchID = campaignId(file), .modeID = mode, .difficulty = difficulty, .matchResultCode = result,
                           .blueScore = blue, .redScore = red, .matchTime = time};
    };
    profile().matches = {record("04 - First Battle.xml", 1, 0, 1, 3, 1, 100.0),
                         record("04 - First Battle.xml", 1, 2, 1, 5, 2, 247.9),
                         record("04 - First Battle.xml", 1, 2, 2, 0, 5, 60.0),
                         record("04 - First Battle.xml", 1, 2, 1, 4, 0, 30.0),
                         record("11 - Endless Night.xml", 2, 1, 1, 0, 3, 400.5),
                         record("09 - Storm Drill.xml", 3, 2, 1, 12, 0, 120.0)};
    show();
    const struct {
        size_t index;
        std::vector<std::string> victories;
        std::string difficulty, score, time;
    } cases[] = {
        {3, {"1", "0", "2"}, "@ButtonHard@", "5 - 2", "04:07"},
        {10, {"0", "1", "0"}, "@ButtonNormal@", "-", "06:40"},
        {8, {"0", "0", "1"}, "@ButtonHard@", "12", "-"},
        {4, {"0", "0", "0"}, "-", "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(campaign(c.index).path);
        menu().selectCampaign(c.index);
        EXPECT_EQ(entry("EasyVictories"), c.victories[0]);
        EXPECT_EQ(entry("NormalVictories"), c.victories[1]);
        EXPECT_EQ(entry("HardVictories"), c.victories[2]);
        EXPECT_EQ(entry("BestDifficulty"), c.difficulty);
        EXPECT_EQ(entry("BestScore"), c.score);
        EXPECT_EQ(entry("BestTime"), c.time);
    }
    EXPECT_EQ(words(part("PlayMenu_PveRecordsContainer")), "Records");
    std::vector<tq::UITextComponent*> texts;
    part("PlayMenu_PveRecordsContainer")->collectByType(texts);
    EXPECT_EQ(texts.back()->text(), "Time: -");
}

// A click on a match selects it: its panel by its "show" value with each difficulty's rewards (and
// a challenge's goals), its texts, its glow; the previous glow goes out.
TEST_F(PlayMenuGlTest, AClickedMatchFillsTheGameProfileAndItsPanel) {
    show();
    for (size_t i = 0; i <= 4; ++i)
        win(i, 2);
    show();
    UIComponent* before = selectedMatch();
    clickOn(campaign(10).clickable);
    ASSERT_EQ(selectedMatch(), campaign(10).button);
    EXPECT_FALSE(before->findByName<UIComponent>("PlayMenu_GameBtnGlow")->isActive());
    const GameProfile& match = lobby().gameProfile;
    EXPECT_EQ(match.matchFile, campaign(10).path);
    EXPECT_EQ(match.gameMode, 2);
    EXPECT_FALSE(match.eliteMatch);
    EXPECT_TRUE(match.confirmRestart);
    EXPECT_TRUE(match.fixedGlobalEffect);
    EXPECT_TRUE(match.authoritative);
    EXPECT_TRUE(match.players[1].ai);
    std::vector<UIComponent*> panels;
    menu().root->findAllById(tq::hashString("PlayMenu_DifficultyBackground"), panels);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(std::count_if(panels.begin(), panels.end(), [](UIComponent* p) { return p->isActive(); }), 1);
    EXPECT_TRUE(panels[2]->isActive()) << "a challenge match shows its goals";
    std::vector<UIComponent*> goals;
    panels[2]->findAllById(tq::hashString("PlayMenu_ChallengeDescription"), goals);
    ASSERT_EQ(goals.size(), 3u);
    EXPECT_EQ(words(goals[0]), "Hold out 2 min");
    EXPECT_EQ(words(goals[2]), "Hold out 6 min");
    std::vector<UIComponent*> easy;
    panels[2]->findAllById(tq::hashString("PlayMenu_RewardEasy"), easy);
    ASSERT_EQ(easy.size(), 3u);
    EXPECT_EQ(words(easy[0]), "160 XP");
    EXPECT_FALSE(easy[1]->isActive()) << "no clues on easy";
    EXPECT_EQ(words(easy[2]), "5 reagents");
    std::vector<UIComponent*> normal;
    panels[2]->findAllById(tq::hashString("PlayMenu_RewardNormal"), normal);
    ASSERT_EQ(normal.size(), 3u);
    EXPECT_EQ(words(normal[1]), "1 clue") << "one clue is named in the singular";
    EXPECT_EQ(words(part("PlayMenu_TooltipTitleText")), "Endless Night");
    EXPECT_EQ(entry("GameModeName"), "@EndlessName@");
    // A tutorial offers normal only. It starts without a draft: no side stays remote from an
    // online session before it.
    for (PlayerSetup& side : lobby().gameProfile.players)
        side.remote = true;
    clickOn(campaign(0).clickable);
    for (const PlayerSetup& side : lobby().gameProfile.players)
        EXPECT_FALSE(side.remote);
    EXPECT_TRUE(panels[0]->isActive());
    EXPECT_FALSE(panels[2]->isActive());
    EXPECT_FALSE(lobby().gameProfile.confirmRestart);
    EXPECT_EQ(lobby().gameProfile.players[0].skills.size(), 4u) << "the first skills the profile learned";
}

// Two rows filled column by column from the campaign separator; shutting the campaign section
// hides its buttons and brings the elite separator to the campaign's plus "xOffset_FromBar".
TEST_F(PlayMenuGlTest, TheStripFillsTwoRowsByColumnsAndSectionsShut) {
    show();
    const auto x = [](const UIComponent* c) { return c->localTransform.position.x; };
    const auto y = [](const UIComponent* c) { return c->localTransform.position.y; };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(x(campaign(i).button), static_cast<float>(i / 2) * 170.0f + 130.0f);
        EXPECT_FLOAT_EQ(y(campaign(i).button), i % 2 ? -85.0f : 85.0f);
    }
    UIComponent* campaignBar = part("PlayMenu_SeparatorCampaign");
    UIComponent* eliteBar = part("PlayMenu_SeparatorEliteBralls");
    EXPECT_FLOAT_EQ(x(eliteBar), x(menu().campaignList.back().button) + 150.0f);
    EXPECT_FLOAT_EQ(x(menu().eliteList[0].button), x(eliteBar) + 130.0f);
    clickOn(campaignBar);
    EXPECT_EQ(tq::componentCast<tq::UICheckbox>(campaignBar)->checkValue, 1);
    EXPECT_FLOAT_EQ(x(eliteBar), x(campaignBar) + 130.0f);
    for (const MatchListEntry& e : menu().campaignList)
        EXPECT_FALSE(e.button->isActive());
    EXPECT_TRUE(menu().eliteList[0].button->isActive());
    clickOn(campaignBar);
    EXPECT_TRUE(campaign(0).button->isActive());
    EXPECT_FLOAT_EQ(x(eliteBar), x(menu().campaignList.back().button) + 150.0f);
}

// The scroll arrows and the page actions move the strip a page smoothly, within its content.
TEST_F(PlayMenuGlTest, ArrowsAndPageKeysScrollTheStrip) {
    show();
    auto* strip = tq::componentCast<tq::UIContainer>(part("PlayMenu_CampaignList"));
    const float start = strip->scrollTransform.position.x;
    clickOn(part("SpellBook_NextBtn"));
    for (int i = 0; i < 10; ++i)
        advance(0.05);
    const float paged = strip->scrollTransform.position.x;
    EXPECT_FLOAT_EQ(paged, start - 1000.0f);
    press(tq::vk::kPrior);
    for (int i = 0; i < 10; ++i)
        advance(0.05);
    EXPECT_FLOAT_EQ(strip->scrollTransform.position.x, start);
}

// However often the arrows are pressed, the strip stops with matches in view at either end: the
// elite matches in the view's left half, the first campaign match at its left edge.
TEST_F(PlayMenuGlTest, TheStripStopsWithMatchesInViewAtEitherEnd) {
    profile().endGameUnlocked = true;
    show();
    auto* strip = tq::componentCast<tq::UIContainer>(part("PlayMenu_CampaignList"));
    const float start = strip->scrollTransform.position.x;
    const auto page = [&](const char* arrow, int times) {
        for (int i = 0; i < times; ++i) {
            clickOn(part(arrow));
            for (int f = 0; f < 8; ++f)
                advance(0.05);
        }
    };
    page("SpellBook_NextBtn", 8);
    const UIComponent* lastElite = menu().eliteList.back().button;
    EXPECT_TRUE(lastElite->visible) << "offset " << strip->scrollTransform.position.x;
    EXPECT_TRUE(menu().eliteList.front().button->visible);
    page("SpellBook_PrevBtn", 8);
    EXPECT_FLOAT_EQ(strip->scrollTransform.position.x, start);
    EXPECT_TRUE(campaign(0).button->visible);
}

// A match's help shows a quarter of a second after the pointer comes to rest on it.
TEST_F(PlayMenuGlTest, AMatchSaysWhatItIsWhenThePointerRests) {
    show();
    auto* help = provider_.uiManager.root.findByName<UIComponent>("TooltipMouseOver");
    ASSERT_NE(help, nullptr);
    const tq::Vector2 at = viewPoint(campaign(1).clickable);
    mouseAt(at.x, at.y);
    advance(0.2);
    EXPECT_FALSE(visible(help));
    advance(0.1);
    advance(0.3);
    EXPECT_TRUE(help->isActive());
    EXPECT_EQ(words(help), "Win the match before it to open this one.");
}

// A profile without experience goes straight on to the first match on normal, behind the curtain,
// as the player with the first skills it learned.
TEST_F(PlayMenuGlTest, ANewProfileStartsTheFirstMatchOnNormal) {
    profile().pve = 0;
    menu().unload();
    lobby().beginTransition(State::ToPlayMenu);
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return !messages.empty();
    }));
    EXPECT_EQ(messages, std::vector<std::string>{"DraftMenu_StartGame"}) << "the tutorial mode has no draft";
    const GameProfile& match = lobby().gameProfile;
    EXPECT_EQ(match.matchFile, std::string(kCampaign) + PlayMenu::kFirstCampaignFile);
    EXPECT_EQ(match.gameMode, 0);
    EXPECT_EQ(match.difficulty, 1);
    EXPECT_FALSE(match.players[0].ai);
    std::vector<int> keys;
    for (const SkillEntry& skill : match.players[0].skills)
        keys.push_back(skill.key);
    EXPECT_EQ(keys, (std::vector<int>{101, 102, 103, 104}));
    EXPECT_EQ(lobby().state, State::ToMatch);
    EXPECT_EQ(lobby().curtain->alpha, 1.0f);
    EXPECT_FALSE(menu().answering());
}

// A difficulty click stores the difficulty and asks for the draft, or for the match itself in the
// tutorial mode; from then on the menu answers nothing.
TEST_F(PlayMenuGlTest, ADifficultyStartsTheMatchAndTheMenuGoesInert) {
    for (size_t i = 0; i < 3; ++i)
        profile().stars[campaignId("0" + std::to_string(i + 1) + " - Tutorial.xml")] = 2;
    profile().lastPlayedBrall = static_cast<int32_t>(campaignId("03 - Tutorial.xml"));
    show();
    ASSERT_EQ(lobby().gameProfile.gameMode, 1) << "the first battle, opened by the last tutorial";
    auto* strip = tq::componentCast<tq::UIContainer>(part("PlayMenu_CampaignList"));
    const float offset = strip->scrollTransform.position.x;
    std::vector<UIComponent*> hard;
    menu().root->findAllById(tq::hashString("PlayMenu_HardBtn"), hard);
    UIComponent* shown = *std::find_if(hard.begin(), hard.end(), [](UIComponent* c) { return c->isActive(); });
    clickOn(shown);
    EXPECT_EQ(messages, std::vector<std::string>{"PlayMenu_StartDraft"});
    EXPECT_EQ(lobby().gameProfile.difficulty, 2);
    UIComponent* selected = selectedMatch();
    for (const char* other : {"PlayMenu_ResearchBtn", "SpellBook_TipsBtn", "SpellBook_NextBtn"})
        clickOn(part(other));
    clickOn(campaign(0).clickable);
    press(tq::vk::kNext);
    advance(0.05);
    EXPECT_EQ(messages, std::vector<std::string>{"PlayMenu_StartDraft"});
    EXPECT_EQ(lobby().gameProfile.difficulty, 2);
    EXPECT_EQ(selectedMatch(), selected);
    EXPECT_EQ(strip->scrollTransform.position.x, offset);
    EXPECT_EQ(profile().lastTip, 0);
}

// While the achievements show over it, the menu's root is inactive and the buttons and page keys
// of the same names (the tips, the arrows) are theirs: the hidden menu shows no tip and keeps its
// strip where it was.
TEST_F(PlayMenuGlTest, AScreenOverTheMenuKeepsItsButtonsOfTheSameNames) {
    show();
    auto* strip = tq::componentCast<tq::UIContainer>(part("PlayMenu_CampaignList"));
    const float offset = strip->scrollTransform.position.x;
    const int32_t tip = profile().lastTip;
    menu().root->setActive(false);
    UIComponent* tips = addButton("SpellBook_TipsBtn", 0.3f, 0.5f);
    UIComponent* next = addButton("SpellBook_NextBtn", 0.6f, 0.5f);
    clickOn(tips);
    advance(0.6);
    clickOn(next);
    press(tq::vk::kNext);
    advance(0.05);
    EXPECT_EQ(strip->scrollTransform.position.x, offset);
    EXPECT_EQ(profile().lastTip, tip);
    menu().root->setActive(true);
}

// Enter on a match takes the focus to the difficulty buttons; Backspace (code 2) brings it back to
// the selected match; Enter on a difficulty starts the match.
TEST_F(PlayMenuGlTest, FocusKeysMoveBetweenTheMatchAndItsDifficulties) {
    show();
    press(tq::vk::kRight);
    ASSERT_EQ(focused(), campaign(0).clickable) << "the pointer rests on the selection";
    press(tq::vk::kReturn, 0x1C);
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->nameId, tq::hashString("PlayMenu_NormalBtn"));
    EXPECT_FALSE(campaign(0).clickable->interaction & tq::ui_interaction::kFocus);
    press(tq::vk::kBack, 0x0E);
    EXPECT_EQ(focused(), campaign(0).clickable);
    EXPECT_TRUE(campaign(0).clickable->interaction & tq::ui_interaction::kFocus);
    EXPECT_TRUE(messages.empty());
    press(tq::vk::kReturn, 0x1C);
    press(tq::vk::kReturn, 0x1C);
    EXPECT_EQ(messages, std::vector<std::string>{"DraftMenu_StartGame"});
    EXPECT_EQ(lobby().gameProfile.difficulty, 1);
}

// 150 points of experience: level 2, 50 of the 220 it needs, on the texts and the bar.
TEST_F(PlayMenuGlTest, TheLevelBarShowsThePointsWithinTheLevel) {
    profile().pve = 150;
    show();
    EXPECT_EQ(entry("PlayerLevel"), "2");
    EXPECT_EQ(entry("PlayerCurrXP"), "50");
    EXPECT_EQ(entry("PlayerNextXP"), "220");
    auto* bar = tq::componentCast<tq::UIProgressBar>(part("EndGamePvE_XpBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum, 0.0f);
    EXPECT_EQ(bar->maximum, 220.0f);
    EXPECT_EQ(bar->value, 50.0f);
    EXPECT_EQ(words(part("PlayMenu_LevelText")), "Level 2");
    EXPECT_EQ(words(part("PlayMenu_ExperienceText")), "50 / 220 XP");
}

// The spellbook button advances the menu's tutorial phase where the profile is ready for it, and
// saves only then.
TEST_F(PlayMenuGlTest, TheSpellbookButtonAdvancesThePhaseWhenReady) {
    const struct {
        int32_t phase, spellbook;
        uint32_t reagents;
        int32_t stored;
        bool saves;
    } cases[] = {{3, 6, 5, 4, true}, {3, 6, 0, 3, false}, {3, 5, 5, 3, false}, {0, 2, 0, 1, true},
                 {4, 6, 1, 5, true}, {5, 6, 5, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.phase << " " << c.spellbook << " " << c.reagents);
        profile().playMenuPhase = c.phase;
        profile().spellbookPhase = c.spellbook;
        profile().reagents = c.reagents;
        show();
        messages.clear();
        const uint32_t saves = profile().saveRequests();
        clickOn(part("PlayMenu_ResearchBtn"));
        EXPECT_EQ(messages, std::vector<std::string>{"PlayMenu_StartSpellBook"});
        EXPECT_EQ(profile().playMenuPhase, c.stored);
        EXPECT_EQ(profile().saveRequests() - saves, c.saves ? 1u : 0u);
        ASSERT_TRUE(framesUntil([&] {
            advance(0.05);
            return lobby().state == State::SpellbookShown;
        }));
    }
}

// Two quick clicks on the tips button show the next two tips; the tip goes 5 s after the last
// click, or at once when the pointer leaves the button.
TEST_F(PlayMenuGlTest, TipsShowOneAfterAnotherAndGo) {
    profile().lastTip = 0;
    show();
    UIComponent* tip = part("TooltipTip");
    UIComponent* button = part("SpellBook_TipsBtn");
    EXPECT_FALSE(tip->isActive());
    clickOn(button);
    EXPECT_EQ(profile().lastTip, 1);
    clickOn(button);
    EXPECT_EQ(profile().lastTip, 2);
    EXPECT_EQ(entry("TipMessage"), "@Tip02@");
    advance(0.4);
    EXPECT_TRUE(visible(tip));
    EXPECT_EQ(words(tip), "Air units fight only other fliers and frozen units, but they strike the tower all the same.");
    advance(4.5);
    EXPECT_TRUE(visible(tip));
    advance(0.2);
    advance(0.4);
    EXPECT_FALSE(tip->isActive());
    clickOn(button);
    advance(0.4);
    EXPECT_TRUE(visible(tip));
    mouseAt(0.5f, 0.5f);
    advance(0.4);
    EXPECT_FALSE(tip->isActive());
}

// The first showing after the campaign's last victory: the popup with its sound, achievement 1
// and the elite matches open; never again after that.
TEST_F(PlayMenuGlTest, TheEndOfTheCampaignShowsOnce) {
    show();
    winCampaign();
    profile().lastPlayedBrall = static_cast<int32_t>(idOf(33));
    show();
    EXPECT_TRUE(profile().endGameUnlocked);
    EXPECT_NE(std::find(profile().achievements.begin(), profile().achievements.end(), 1), profile().achievements.end());
    UIComponent* popup = part("PlayMenu_EndCampaignPopup");
    EXPECT_TRUE(popup->isActive());
    tq::SoundSource* source = menu().uiSource;
    ASSERT_NE(source, nullptr);
    const std::vector<tq::SoundBuffer*>& found = menu().uiSounds->lookup("SkillFound");
    EXPECT_NE(std::find(found.begin(), found.end(), source->buffer), found.end());
    // The sound is short and the device runs in real time: it may have ended; its gain stays.
    float gain = 0;
    alGetSourcef(source->source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, provider_.effectsVolume * provider_.masterVolume);
    for (const MatchListEntry& elite : menu().eliteList) {
        SCOPED_TRACE(elite.path);
        EXPECT_TRUE(elite.isOpen());
        EXPECT_EQ(shownStars(elite), 0);
    }
    advance(1.0);
    // Its panel takes the pointer from the strip of matches behind it.
    popup->refreshHitBox();
    const tq::UIComponent* picked =
        provider_.uiManager.pick(popup->hitBox.worldTransform().position, tq::ui_interaction::kMovement, 0, -1);
    while (picked && picked != popup)
        picked = picked->parent;
    EXPECT_EQ(picked, popup);
    clickOn(part("PlayMenu_CampaignOK"));
    advance(0.4);
    EXPECT_FALSE(popup->isActive());
    const size_t unlocked = profile().achievements.size();
    show();
    EXPECT_FALSE(part("PlayMenu_EndCampaignPopup")->isActive());
    EXPECT_EQ(profile().achievements.size(), unlocked);
}

// The new marker: on an open capture match not yet won while the capture mode's first draft is
// ahead; never on the elite matches, which open unmarked.
TEST_F(PlayMenuGlTest, TheNewMarkerShowsOnAnOpenUnwonCaptureMatch) {
    show();
    for (size_t i = 0; i <= 3; ++i)
        win(i, 2);
    profile().endGameUnlocked = true;
    profile().firstDraftEndless = profile().firstDraftAttack = profile().firstDraftKing = 0;
    for (const int32_t firstDraft : {0, 1}) {
        SCOPED_TRACE(firstDraft);
        profile().firstDraftCapture = firstDraft;
        show();
        advance(0.5);
        const MatchListEntry& capture = campaign(7);
        ASSERT_EQ(capture.mode, 5);
        ASSERT_TRUE(capture.isOpen());
        EXPECT_EQ(visible(capture.button->findByName<UIComponent>("SkillButton_New")), firstDraft == 0);
        EXPECT_FALSE(visible(campaign(3).button->findByName<UIComponent>("SkillButton_New"))) << "a won match";
        for (const MatchListEntry& elite : menu().eliteList) {
            EXPECT_TRUE(elite.isOpen());
            EXPECT_EQ(shownStars(elite), 0);
            EXPECT_FALSE(elite.button->findByName<UIComponent>("SkillButton_New")->isActive());
        }
    }
}

// The menu's tutorial hints, by profile: which campaign matches are open, reagents and the phases.
TEST_F(PlayMenuGlTest, TheHintsFollowTheCampaignsProgress) {
    show();
    struct Case {
        const char* name;
        size_t wonUpTo;  // entries 0 to it won; SIZE_MAX for none
        uint32_t reagents;
        int32_t playMenuPhase;
        int32_t firstPvPAccess;
        std::set<std::string> shown;
        bool arcade;
    };
    const size_t none = SIZE_MAX;
    const Case cases[] = {
        {"nothing won", none, 0, 10, 1, {"TutorialPlayDifficulty"}, false},
        {"reagents while the spellbook is new", none, 3, 0, 1, {"TutorialPlayReagents01"}, false},
        {"F2 with reagents", 1, 3, 2, 1, {"TutorialPlayReagents02", "PlayMenu_NewReagents"}, false},
        {"F3", 2, 0, 10, 1, {"TutorialPlayDifficultyHint"}, true},
        {"F10 on the challenge not yet won", 4, 0, 10, 1, {"TutorialPlayChallenge"}, true},
        {"Open(13) the first time", 10, 0, 10, 0, {"TutorialPlayPvP"}, true},
        {"Open(13) again", 10, 0, 10, 1, {}, true},
    };
    const char* hints[] = {"TutorialPlayReagents01", "TutorialPlayReagents02", "TutorialPlayDifficulty",
                           "TutorialPlayDifficultyHint", "TutorialPlayChallenge", "PlayMenu_NewReagents",
                           "TutorialPlayPvP"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile().stars.clear();
        if (c.wonUpTo != none)
            for (size_t i = 0; i <= c.wonUpTo; ++i)
                win(i, 1);
        // The last victory's first unlock is selected: entry 10 after entry 4.
        profile().lastPlayedBrall = c.wonUpTo != none ? static_cast<int32_t>(idOf(c.wonUpTo)) : 0;
        profile().reagents = c.reagents;
        profile().playMenuPhase = c.playMenuPhase;
        profile().spellbookPhase = 10;
        profile().firstPvPAccess = c.firstPvPAccess;
        show();
        advance(1.0);
        advance(0.9);
        std::set<std::string> shown;
        for (const char* hint : hints)
            if (visible(hint))
                shown.insert(hint);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(profile().arcadeUnlocked, c.arcade);
        EXPECT_EQ(profile().firstPvPAccess, 1);
    }
}

} // namespace
