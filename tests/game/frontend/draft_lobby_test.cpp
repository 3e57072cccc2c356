// The draft as the road into a match, in the front end the game runs: from the play menu alone
// against the computer, from the control selection two at this machine, and back into the draft
// or the play menu through the match's end screen. The match is the application's: drawn by its
// match view in the window, its screens in the interface over it.
#include "engine/core/game_clock.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_buffer.h"
#include "engine/ui/ui_soft_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "game/app/system_provider_win32.h"
#include "game/match/game_module.h"
#include "game/match/game_screens.h"
#include "game/presentation/ui_skill_button.h"
#include "game/rules/game_player.h"
#include "game/rules/tower.h"
#include "tests/game/frontend/play_menu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using State = LobbyState;

class DraftLobbyGlTest : public tq::test::WindowedMatchFixture {
protected:
    DraftMenu& draft() { return lobby().draftMenu; }
    GameProfile& match() { return lobby().gameProfile; }
    tq::UIComponent* draftPart(const char* name) { return draft().root->findByName<tq::UIComponent>(name); }
    std::vector<tq::UIComponent*> allOf(const char* name) {
        std::vector<tq::UIComponent*> found;
        draft().root->findAllById(tq::hashString(name), found);
        return found;
    }
    tq::UIComponent* activeOf(const std::vector<tq::UIComponent*>& components) {
        const auto shown = std::find_if(components.begin(), components.end(),
                                        [](tq::UIComponent* c) { return c->isActive(); });
        return shown == components.end() ? nullptr : *shown;
    }
    tq::UIComponent* fightButton() {
        tq::UIComponent* place = activeOf(allOf("DraftMenu_FightBtnBg"));
        if (!place)
            return nullptr;
        std::vector<tq::UIComponent*> buttons;
        place->findAllById(tq::hashString("DraftMenu_FightBtn"), buttons);
        return activeOf(buttons);
    }
    // The middle of the component's hit box in the view (0 to 1, y up).
    tq::Vector2 viewOf(tq::UIComponent* c) {
        c->refreshHitBox();
        const tq::Vector3 low = c->hitBox.minimum(), high = c->hitBox.maximum();
        const tq::Vector2 p{(low.x + high.x) / 2, (low.y + high.y) / 2};
        const tq::UIManager& ui = provider_.uiManager;
        return ui.viewAspect >= ui.designAspect ? tq::Vector2{p.x / ui.viewAspect, p.y}
                                                : tq::Vector2{p.x, p.y * ui.viewAspect};
    }
    // A click (or two) at the component, past the double-click time of the last.
    void clickHit(tq::UIComponent* c, int times = 1) {
        ASSERT_NE(c, nullptr);
        advance(0.6);
        const tq::Vector2 at = viewOf(c);
        for (int i = 0; i < times; ++i)
            click(at.x, at.y);
    }
    // Two players' mice, each listed by the mouse feed under its own number, so that each moves
    // its own side's pointer once the lobby gives each side one.
    void plugTwoMice() {
        raw_.plug(kMouse, tq::RawDeviceKind::Mouse);
        raw_.plug(kSecondMouse, tq::RawDeviceKind::Mouse);
        ASSERT_EQ(provider_.mouseFeed.enumerate(kWindow), 2u);
    }
    void report(tq::RawInputHandle mouse, int32_t dx, int32_t dy, uint16_t buttons = 0) {
        const tq::RawInput raw = tq::test::mouseReport(mouse, dx, dy, buttons);
        provider_.mouseFeed.handleWindowMessage(tq::WindowMessage::Input, 0, tq::test::carrying(raw),
                                                provider_.inputManager);
        frame();
    }
    // Moves the mouse by its reports until its pointer stands on the component's middle.
    bool pointOnto(tq::RawInputHandle mouse, tq::UIPointer* pointer, tq::UIComponent* target) {
        const tq::Vector2 at = viewOf(target);
        for (int step = 0; step < 20; ++step) {
            const tq::Vector2 from = pointer->normalizedPosition;
            const float dx = at.x - from.x, dy = at.y - from.y;
            if (std::abs(dx) < kNear && std::abs(dy) < kNear)
                return true;
            report(mouse, static_cast<int32_t>(std::lround(dx / pointer->speedX)),
                   static_cast<int32_t>(std::lround(-dy / pointer->speedY)));
        }
        return false;
    }
    // A click (or two) of the mouse's left key on the component, past the double-click time of
    // the last.
    void clickWith(tq::RawInputHandle mouse, tq::UIPointer* pointer, tq::UIComponent* target, int times = 1) {
        ASSERT_NE(target, nullptr);
        advance(0.6);
        ASSERT_TRUE(pointOnto(mouse, pointer, target));
        for (int i = 0; i < times; ++i) {
            report(mouse, 0, 0, tq::kRawMouseLeftDown);
            report(mouse, 0, 0, tq::kRawMouseLeftUp);
        }
    }
    // The play menu after the three tutorials: the campaign's first battle is open and selected.
    void showFirstBattle() {
        clickHit(provider_.uiManager.root.findByName<tq::UIComponent>("MainPSIntro_Background"));
        advance(0.6);
        for (const char* tutorial : {"01 - Tutorial.xml", "02 - Tutorial.xml", "03 - Tutorial.xml"})
            profile().stars[campaignId(tutorial)] = 2;
        profile().lastPlayedBrall = static_cast<int32_t>(campaignId("03 - Tutorial.xml"));
        show();
        ASSERT_EQ(menu().selectedButton, menu().campaignList.at(kFirstBattle).button);
    }
    // The selected match started on the difficulty's button, drafted with every known skill and
    // fought.
    void fightSelected(const char* difficulty) {
        std::vector<tq::UIComponent*> buttons;
        menu().root->findAllById(tq::hashString(difficulty), buttons);
        clickOn(activeOf(buttons));
        ASSERT_TRUE(reach(State::SoloDraftShown));
        advance(0.3);
        EXPECT_FALSE(draftPart("DraftMenu_ChooseGEPopup")->isActive()) << "a campaign match fixes its effect";
        for (UISkillButton* tile : draft().listButtons)
            clickHit(tile->icon, 2);
        clickHit(fightButton());
        // Fewer skills than slots: the warning's Yes fights as it stands.
        if (lobby().state != State::ToMatch)
            clickHit(draftPart("DraftMenu_WarningPopup")->findByName<tq::UIComponent>("DraftMenu_YesBtn"));
        ASSERT_EQ(lobby().state, State::ToMatch);
        ASSERT_TRUE(reach(State::InMatch));
    }
    // Frames with the interface's clock moving until the state is reached and the curtain rests.
    bool reach(State state) {
        return tq::test::pollUntil([&] {
            advance(0.05);
            return lobby().state == state && (!lobby().curtain->alphaTween || lobby().curtain->alphaTween->finished);
        });
    }
    // Match time on channels 3 and 7 runs fast until a side-2 unit stands on the board or 30 s
    // have passed.
    bool side2Casts() {
        tq::GameClock& clock = tq::GameClock::instance();
        std::vector<float> scales;
        for (const uint32_t channel : {3u, 7u, SystemProviderWin32::kSimulationChannel}) {
            scales.push_back(clock.channels[channel].scale);
            clock.channels[channel].scale = 20.0f;
        }
        const double start = clock.channelTime(7);
        GameModule& module = GameModule::instance();
        bool cast = false;
        while (!cast && clock.channelTime(7) < start + 30.0) {
            frame();
            cast = !module.player(2)->units().empty();
        }
        size_t i = 0;
        for (const uint32_t channel : {3u, 7u, SystemProviderWin32::kSimulationChannel})
            clock.channels[channel].scale = scales[i++];
        return cast;
    }
    // The side's tower falls as a last strike leaves it: the mode sees it at its next update and
    // ends the match, whose end screen then shows.
    bool towerFalls(int side) {
        GameModule& module = GameModule::instance();
        module.player(side)->tower->hitpoints = 0;
        return framesUntil([&] { return !module.inProgress && endScreen() && endScreen()->isActive(); });
    }
    // An attack match's time runs out, the score short of every goal: a loss.
    bool timeRunsOut() {
        GameModule& module = GameModule::instance();
        module.context.state.matchTime = 0;
        return framesUntil([&] { return !module.inProgress && endScreen() && endScreen()->isActive(); });
    }
    // The match's end screen, and a part of it (a warning hangs in it while shown); null when none.
    tq::UIComponent* endScreen() {
        auto* screens = dynamic_cast<GameScreens*>(&GameModule::instance().screens());
        return screens ? screens->end.layout : nullptr;
    }
    tq::UIComponent* screen(const char* name) {
        tq::UIComponent* end = endScreen();
        return end ? end->findByName<tq::UIComponent>(name) : nullptr;
    }
    // The end screen's button once it has faded in (the menu button ignores clicks before).
    tq::UIComponent* shownEndButton(const char* name) {
        tq::UIComponent* button = nullptr;
        const bool shown = tq::test::pollUntil([&] {
            advance(0.05);
            button = screen(name);
            return button && button->isActive() && button->alpha > 0.95f;
        });
        return shown ? button : nullptr;
    }
    // The colours of the drawn frame, before its swap.
    size_t frameColours() {
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::set<uint32_t> colours;
        for (size_t i = 0; i < rgba.size(); i += 4)
            colours.insert(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16);
        return colours.size();
    }

    static constexpr tq::RawInputHandle kSecondMouse = 12;
    // The campaign's first match after the tutorials.
    static constexpr size_t kFirstBattle = 3;
    // Within this much of the view a pointer is where it was sent.
    static constexpr float kNear = 0.004f;
};

// From the play menu's elite combat match: the draft offers three effects with their names and
// icons, a click picks one, the known skills are clicked in, fight is clicked; the match loads and begins
// with side 2 the computer's on a spell build of the mode and effect, and its brain casts. The
// offer is kept. Redraft brings the same draft back.
TEST_F(DraftLobbyGlTest, AloneFromThePlayMenuIntoAMatchAndBack) {
    // Past the intro, which would stand over every screen.
    clickHit(provider_.uiManager.root.findByName<tq::UIComponent>("MainPSIntro_Background"));
    advance(0.6);
    profile().endGameUnlocked = true;
    profile().lastGEs.assign(3, -1);
    lobby().draftRandom.seed(3);
    tq::seedRandom(11);
    show();
    const auto combat = std::find_if(menu().eliteList.begin(), menu().eliteList.end(),
                                     [](const MatchListEntry& e) { return e.path.ends_with("combat.xml"); });
    ASSERT_NE(combat, menu().eliteList.end());
    menu().selectElite(static_cast<size_t>(combat - menu().eliteList.begin()));
    advance(0.5);
    std::vector<tq::UIComponent*> normal;
    menu().root->findAllById(tq::hashString("PlayMenu_NormalBtn"), normal);
    clickOn(activeOf(normal));
    ASSERT_EQ(lobby().state, State::ToSoloDraft);
    ASSERT_TRUE(reach(State::SoloDraftShown));
    advance(0.3);

    ASSERT_TRUE(draftPart("DraftMenu_ChooseGEPopup")->isActive());
    const std::vector<int32_t> offer = profile().lastGEs;
    ASSERT_EQ(offer.size(), 3u);
    const std::vector<tq::UIComponent*> entries = allOf("DraftMenu_ChooseGEEntry");
    for (size_t i = 0; i < 3; ++i) {
        auto* icon = entries[i]->findByName<UISkillButton>("DraftMenu_GEIcon");
        EXPECT_EQ(icon->skillKey, offer[i]);
        auto* name = entries[i]->findByName<tq::UITextComponent>("DraftMenu_GEName");
        EXPECT_FALSE(name->text().empty());
        EXPECT_EQ(name->text().find('@'), std::string::npos) << name->text();
    }
    auto* picked = entries[2]->findByName<UISkillButton>("DraftMenu_GEIcon");
    clickHit(picked->icon);
    EXPECT_EQ(match().globalEffects, std::vector<int>{offer[2]});

    match().players[1].skills.clear();
    for (UISkillButton* tile : draft().listButtons)
        clickHit(tile->icon, 2);
    EXPECT_EQ(draft().slotSkill(3), 104);
    EXPECT_TRUE(draft().isComplete());
    clickHit(fightButton());
    EXPECT_EQ(lobby().state, State::ToMatch);
    ASSERT_TRUE(reach(State::InMatch));

    GameModule& module = GameModule::instance();
    EXPECT_TRUE(module.running);
    ASSERT_EQ(match().players[0].skills.size(), 4u);
    EXPECT_FALSE(match().players[0].ai);
    EXPECT_TRUE(match().players[1].ai);
    EXPECT_FALSE(match().players[1].skills.empty()) << "a spell build";
    EXPECT_EQ(match().gameMode, 1);
    EXPECT_TRUE(side2Casts());
    // The match view draws the board into the window, not the cleared frame of no view.
    frame();
    EXPECT_GT(frameColours(), 8u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Blue's tower falls; the end screen's restart asks first on an elite match, and its redraft
    // brings back the same skills, tower health and resources, with no second offer.
    const int32_t towerHp = match().players[0].towerHp;
    const std::array<float, 4> resources = match().players[0].resources;
    ASSERT_TRUE(towerFalls(1));
    EXPECT_EQ(module.lastResult, MatchResult::Side2Won);
    clickHit(shownEndButton("EndGamePvE_RestartBtn"));
    clickHit(shownEndButton("EndGamePvE_RedraftBtn"));
    EXPECT_EQ(lobby().state, State::ToRedraft);
    ASSERT_TRUE(reach(State::SoloDraftShown));
    EXPECT_FALSE(module.running);
    EXPECT_TRUE(match().redrafted);
    EXPECT_FALSE(draftPart("DraftMenu_ChooseGEPopup")->isActive());
    EXPECT_EQ(match().globalEffects, std::vector<int>{offer[2]});
    std::vector<int32_t> slots;
    for (size_t i = 0; i < draft().usableSlots(); ++i)
        slots.push_back(draft().slotSkill(i));
    EXPECT_EQ(std::vector<int32_t>(slots.begin(), slots.begin() + 4), (std::vector<int32_t>{101, 102, 103, 104}));
    EXPECT_EQ(match().players[0].towerHp, towerHp);
    EXPECT_EQ(match().players[0].resources, resources);
    EXPECT_EQ(entry("TowerHP"), std::to_string(towerHp));
}

// A new profile's Play goes straight on into the first tutorial behind the closed curtain; once
// the match begins the curtain opens over it and its prompt goes with it.
TEST_F(DraftLobbyGlTest, ANewProfileSeesItsFirstMatchBegin) {
    clickHit(provider_.uiManager.root.findByName<tq::UIComponent>("MainPSIntro_Background"));
    advance(0.6);
    profile().pve = 0;
    menu().unload();
    lobby().beginTransition(State::ToPlayMenu);
    ASSERT_TRUE(reach(State::InMatch));
    EXPECT_TRUE(GameModule::instance().running);
    EXPECT_FALSE(lobby().curtain->isActive() && lobby().curtain->alpha > 0.0f) << lobby().curtain->alpha;
    EXPECT_FALSE(lobby().curtainPrompt->isActive() && lobby().curtainPrompt->alpha > 0.0f);
}

// The campaign's first battle won for real: chosen in the play menu after the three tutorials,
// drafted, fought until red's tower falls; the end screen pays its stars and the profile keeps the
// record; its menu button leads back to the play menu, where the matches it unlocks are open and
// the first of them selected.
TEST_F(DraftLobbyGlTest, ACampaignWinOpensTheNextMatches) {
    showFirstBattle();
    const size_t battle = kFirstBattle;
    const uint32_t battleId = idOf(battle);
    std::vector<size_t> unlocked;
    for (size_t i = 0; i < menu().campaignList.size(); ++i) {
        if (menu().campaignList[i].parent == static_cast<int64_t>(battle)) {
            unlocked.push_back(i);
            EXPECT_FALSE(menu().campaignList[i].isOpen()) << i;
        }
    }
    ASSERT_FALSE(unlocked.empty());
    const size_t recordsBefore = profile().matches.size();
    fightSelected("PlayMenu_NormalBtn");
    ASSERT_EQ(lobby().state, State::InMatch);

    ASSERT_TRUE(towerFalls(2));
    GameModule& module = GameModule::instance();
    EXPECT_EQ(module.lastResult, MatchResult::Side1Won);
    EXPECT_EQ(profile().stars[battleId], 2) << "normal";
    ASSERT_EQ(profile().matches.size(), recordsBefore + 1);
    EXPECT_EQ(profile().matches.back().matchID, battleId);
    EXPECT_EQ(profile().matches.back().matchResultCode, 1);
    // The end screen grows the two stars earned.
    std::vector<tq::UIComponent*> fullStars;
    endScreen()->findAllById(tq::hashString("EndGame_StarFull"), fullStars);
    EXPECT_TRUE(tq::test::pollUntil([&] {
        advance(0.1);
        return std::count_if(fullStars.begin(), fullStars.end(),
                             [](tq::UIComponent* star) { return star->isActive() && star->alpha > 0.9f; }) == 2;
    }));
    clickHit(shownEndButton("EndGamePvE_MenuBtn"));
    ASSERT_TRUE(reach(State::PlayMenuShown));
    EXPECT_FALSE(module.running);
    EXPECT_EQ(shownStars(menu().campaignList.at(battle)), 2);
    for (const size_t i : unlocked) {
        EXPECT_TRUE(menu().campaignList[i].isOpen()) << i;
        EXPECT_EQ(shownStars(menu().campaignList[i]), 0) << i;
    }
    EXPECT_EQ(menu().selectedButton, menu().campaignList.at(unlocked.front()).button);
}

// A campaign attack match lost on hard (its time runs out before the first goal): restart asks
// first, offering a retry, which plays the match again from its start, or one difficulty lower,
// which goes back to the draft on normal.
TEST_F(DraftLobbyGlTest, ACampaignLossOffersARetryOrOneDifficultyLower) {
    showFirstBattle();
    profile().stars[idOf(kFirstBattle)] = 2;
    profile().lastPlayedBrall = static_cast<int32_t>(idOf(kFirstBattle));
    show();
    const auto& list = menu().campaignList;
    const auto drill = std::find_if(list.begin(), list.end(),
                                    [](const MatchListEntry& e) { return e.path.ends_with("09 - Storm Drill.xml"); });
    ASSERT_NE(drill, list.end());
    const uint32_t drillId = tq::hashTypeName(drill->path);
    clickOn(drill->clickable);
    ASSERT_EQ(match().gameMode, 3);
    fightSelected("PlayMenu_HardBtn");
    ASSERT_EQ(match().difficulty, 2);
    GameModule& module = GameModule::instance();
    const double attackTime = module.context.state.matchTime;
    ASSERT_GT(attackTime, 0.0);
    ASSERT_TRUE(timeRunsOut());
    clickHit(shownEndButton("EndGamePvE_RestartBtn"));
    clickHit(shownEndButton("EndGamePvE_RetryBtn"));
    ASSERT_TRUE(reach(State::InMatch));
    EXPECT_TRUE(module.inProgress);
    EXPECT_GT(module.context.state.matchTime, attackTime - 5.0) << "the match's clock starts again";
    EXPECT_FALSE(endScreen()->isActive());

    ASSERT_TRUE(timeRunsOut());
    clickHit(shownEndButton("EndGamePvE_RestartBtn"));
    clickHit(shownEndButton("EndGamePvE_ReduceBtn"));
    ASSERT_TRUE(reach(State::SoloDraftShown));
    EXPECT_FALSE(module.running);
    EXPECT_EQ(match().difficulty, 1);
    EXPECT_TRUE(match().redrafted);
    EXPECT_FALSE(profile().stars.contains(drillId)) << "no stars for a loss";
}

// Two at this machine: the control selection confirmed opens the two-player draft with the
// spellbook's music; each player's clicks come from his own mouse: combat, an effect, blue drafts,
// Next, red drafts, Fight: a match with no computer side, drawn in the window, whose end screen
// shows its result, and back to the draft from there.
TEST_F(DraftLobbyGlTest, TwoPlayersFromTheControlSelectionIntoAMatch) {
    plugTwoMice();
    clickHit(provider_.uiManager.root.findByName<tq::UIComponent>("MainPSIntro_Background"));
    advance(0.6);
    // A player who has played: the match's end leads back to the draft, not the main menu.
    profile().lastPlayedBrall = static_cast<int32_t>(campaignId("04 - First Battle.xml"));
    lobby().draftRandom.seed(5);
    tq::Message confirmed("ControlSelectionClosed");
    confirmed.payload[0] = 1;
    confirmed.size = 1;
    provider_.messageBus.enqueue(confirmed);
    ASSERT_TRUE(reach(State::VersusDraftShown));
    advance(0.3);
    auto* spellbookMusic =
        tq::resourceCast<tq::SoundBuffer>(provider_.resourceManager.get("data/audio/bgm/menu_spellbook.xml"));
    EXPECT_EQ(provider_.currentMusic->buffer, spellbookMusic);
    ASSERT_TRUE(draftPart("DraftMenu_ChoosePvPGame")->isActive());
    EXPECT_EQ(draft().pointer2, static_cast<tq::UIPointer*>(lobby().playerCursors[1]));
    tq::UIPointer* const pointers[2] = {draft().pointer1, draft().pointer2};
    const tq::RawInputHandle mice[2] = {kMouse, kSecondMouse};

    // Either player chooses the game, and the effect.
    clickWith(kSecondMouse, pointers[1],
              draftPart("DraftMenu_ChoosePvPGame")->findByName<tq::UIComponent>("DraftMenu_CombatPvPBtn"));
    EXPECT_EQ(match().gameMode, 1);
    advance(0.3);
    auto* effect = allOf("DraftMenu_ChooseGEEntry")[0]->findByName<UISkillButton>("DraftMenu_GEIcon");
    clickWith(kMouse, pointers[0], effect->icon);
    EXPECT_EQ(match().globalEffects, std::vector<int>{effect->skillKey});
    ASSERT_EQ(draft().versusPhase, 0);
    const int32_t first = draft().draftingSide;
    EXPECT_EQ(draft().pointer1->enabled, first == 0);
    EXPECT_EQ(draft().pointer2->enabled, first == 1);
    // The resting side's mouse moves and double clicks in vain; the drafting side's double clicks
    // draft each tile.
    const tq::Vector2 resting = pointers[1 - first]->normalizedPosition;
    for (const uint16_t key : {tq::kRawMouseLeftDown, tq::kRawMouseLeftUp, tq::kRawMouseLeftDown, tq::kRawMouseLeftUp})
        report(mice[1 - first], 40, 30, key);
    EXPECT_EQ(pointers[1 - first]->normalizedPosition, resting);
    EXPECT_EQ(draft().slotSkill(0), 0);
    const auto draftAll = [&](int32_t side) {
        for (UISkillButton* tile : draft().listButtons)
            clickWith(mice[side], pointers[side], tile->icon, 2);
    };
    draftAll(first);
    EXPECT_EQ(draft().slotSkill(3), 104);
    EXPECT_EQ(entry("ButtonFightToken"), "@ButtonNext@");
    clickWith(mice[first], pointers[first], fightButton());
    EXPECT_EQ(draft().versusPhase, 1);
    EXPECT_EQ(draft().draftingSide, 1 - first);
    EXPECT_EQ(entry("ButtonFightToken"), "@ButtonFight@");
    draftAll(1 - first);
    clickWith(mice[1 - first], pointers[1 - first], fightButton());
    EXPECT_EQ(lobby().state, State::ToMatch);
    ASSERT_TRUE(reach(State::InMatch));
    EXPECT_FALSE(match().players[0].ai || match().players[1].ai);
    EXPECT_EQ(match().players[0].skills.size(), 4u);
    EXPECT_EQ(match().players[1].skills.size(), 4u);
    EXPECT_TRUE(GameModule::instance().running);
    frame();
    EXPECT_GT(frameColours(), 8u);

    // Red's tower falls: blue's victory is counted, and blue's mouse leaves the versus end screen
    // for the two players' draft, which offers the game choice again.
    ASSERT_TRUE(towerFalls(2));
    EXPECT_EQ(match().players[0].victories, 1);
    // The end screen shows what the match wrote at its end, not the table's first values.
    EXPECT_EQ(words(screen("EndGamePvE_WhiteText")), "Blue player");
    EXPECT_TRUE(words(screen("EndGamePvE_OrangeText")).ends_with("]]Victory!")) << words(screen("EndGamePvE_OrangeText"));
    EXPECT_TRUE(words(screen("BluePvPScore")).ends_with("]]1")) << words(screen("BluePvPScore"));
    std::vector<tq::UIComponent*> combat;
    endScreen()->findAllById(tq::hashString("EndGame_CombatScore"), combat);
    ASSERT_EQ(combat.size(), 2u);
    EXPECT_EQ(words(combat[0]), "Towers: " + entry("BlueTowerHP") + " - " + entry("RedTowerHP"));
    EXPECT_EQ(words(combat[1]), "Time: " + entry("MatchTime"));
    clickWith(kMouse, lobby().playerCursors[0], shownEndButton("EndGamePvE_MenuBtn"));
    ASSERT_TRUE(reach(State::VersusDraftShown));
    EXPECT_FALSE(GameModule::instance().running);
    EXPECT_TRUE(draftPart("DraftMenu_ChoosePvPGame")->isActive());
}

} // namespace
