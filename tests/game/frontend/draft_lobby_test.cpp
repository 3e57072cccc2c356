// The draft as the road into a match, in the front end the game runs: from the play menu alone
// against the computer, from the control selection two at this machine, and back into the draft
// after a match. The match itself runs headless through the match module (its view and end
// screens are not part of these walks).
#include "engine/core/game_clock.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_buffer.h"
#include "engine/ui/ui_soft_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "game/app/system_provider_win32.h"
#include "game/match/game_module.h"
#include "game/presentation/ui_skill_button.h"
#include "game/rules/game_player.h"
#include "tests/game/frontend/play_menu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using State = LobbyState;

class DraftLobbyGlTest : public tq::test::PlayMenuFixture {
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
    // A frame of the match read back (its view is drawn by work still to come).
    frame();
    pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Redraft: the same skills, tower health and resources; no second offer.
    const int32_t towerHp = match().players[0].towerHp;
    const std::array<float, 4> resources = match().players[0].resources;
    post("GameModule_Redraft");
    ASSERT_TRUE(reach(State::SoloDraftShown));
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

// Two at this machine: the control selection confirmed opens the two-player draft with the
// spellbook's music; king, an effect, blue drafts, Next, red drafts, Fight: a match with no
// computer side.
TEST_F(DraftLobbyGlTest, TwoPlayersFromTheControlSelectionIntoAMatch) {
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

    draft().chooseLocalGame(1);
    draft().hideGameChoice();
    EXPECT_EQ(match().gameMode, 4);
    advance(0.3);
    // Two players' pointers move by their own mice, which this walk does not play: the draft is
    // driven as its clicks would.
    auto* effect = allOf("DraftMenu_ChooseGEEntry")[0]->findByName<UISkillButton>("DraftMenu_GEIcon");
    draft().pickGlobalEffect(effect->skillKey);
    ASSERT_EQ(draft().versusPhase, 0);
    const int32_t first = draft().draftingSide;
    EXPECT_EQ(draft().pointer1->enabled, first == 0);
    EXPECT_EQ(draft().pointer2->enabled, first == 1);
    const auto draftAll = [this] {
        for (const int32_t key : {101, 102, 103, 104})
            draft().addSkill(key);
    };
    draftAll();
    EXPECT_EQ(entry("ButtonFightToken"), "@ButtonNext@");
    draft().fight();
    EXPECT_EQ(draft().versusPhase, 1);
    EXPECT_EQ(draft().draftingSide, 1 - first);
    EXPECT_EQ(entry("ButtonFightToken"), "@ButtonFight@");
    draftAll();
    draft().fight();
    EXPECT_EQ(lobby().state, State::ToMatch);
    ASSERT_TRUE(reach(State::InMatch));
    EXPECT_FALSE(match().players[0].ai || match().players[1].ai);
    EXPECT_EQ(match().players[0].skills.size(), 4u);
    EXPECT_EQ(match().players[1].skills.size(), 4u);
    EXPECT_TRUE(GameModule::instance().running);
}

} // namespace
