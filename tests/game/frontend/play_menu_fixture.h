#pragma once

#include "engine/core/string_table.h"
#include "engine/platform/virtual_keys.h"
#include "engine/ui/ui_text_component.h"
#include "game/frontend/play_menu.h"
#include "game/player/player_profile.h"
#include "tests/game/frontend/lobby_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq::test {

// The play menu as the lobby shows it, on the game's data and layout: its messages recorded, its
// profile chosen by the test, its components clicked through the mouse feed and its focus keys
// pressed through the keyboard feed.
class PlayMenuFixture : public LobbyFixture {
protected:
    static constexpr RawInputHandle kKeyboard = 11;
    static constexpr const char* kCampaign = "data/bralls/campaign/";

    void SetUp() override {
        LobbyFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        reachIntro();
        for (const char* name : {"PlayMenu_StartDraft", "DraftMenu_StartGame", "PlayMenu_StartSpellBook"})
            recorders_.push_back(provider_.messageBus.subscribe(name, [this, name](const Message&) {
                messages.push_back(name);
                return true;
            }));
        PlayerProfile& p = profile();
        p.pve = 1;
        p.reagents = 0;
        p.stars.clear();
        p.matches.clear();
        p.lastPlayedBrall = 0;
        p.endGameUnlocked = false;
    }

    PlayMenu& menu() { return lobby().playMenu; }
    // The play menu loaded for the profile as it stands and entered, the curtain open (with
    // experience) or the first match asked for (without).
    void show() {
        menu().unload();
        lobby().beginTransition(LobbyState::ToPlayMenu);
        ASSERT_TRUE(pollUntil([&] {
            advance(0.05);
            return lobby().state != LobbyState::ToPlayMenu &&
                   (!lobby().curtain->alphaTween || lobby().curtain->alphaTween->finished);
        }));
    }
    static uint32_t campaignId(const std::string& file) { return hashTypeName(kCampaign + file); }
    uint32_t idOf(size_t index) { return hashTypeName(menu().campaignList.at(index).path); }
    void win(size_t index, int32_t stars) { profile().stars[idOf(index)] = stars; }

    UIComponent* part(const char* name) { return menu().root->findByName<UIComponent>(name); }
    // Faded in, or fading in, and not transparent.
    static bool visible(const UIComponent* c) { return c && c->isActive() && c->alpha > 0.5f; }
    bool visible(const char* name) { return visible(part(name)); }
    std::string entry(const char* token) { return provider_.stringTable->lookup(token); }
    // The words a text component (or the first text below a component) shows.
    static std::string words(UIComponent* c) {
        std::vector<UITextComponent*> texts;
        if (c)
            c->collectByType(texts);
        return texts.empty() ? "" : texts.front()->text();
    }
    // The stars a button shows: -1 when locked.
    static int32_t shownStars(const MatchListEntry& e) {
        const auto on = [&](const char* child) {
            const UIComponent* c = e.button->findByName<UIComponent>(child);
            return c && c->active;
        };
        if (on("PlayMenu_Lock"))
            return -1;
        return on("PlayMenu_TopStarFull") + on("PlayMenu_MidStarFull") + on("PlayMenu_BotStarFull");
    }

    // A click at the middle of the component as the view shows it.
    void clickOn(UIComponent* c) {
        ASSERT_NE(c, nullptr);
        const Vector2 at = viewPoint(c);
        click(at.x, at.y);
    }
    Vector2 viewPoint(UIComponent* c) {
        const Vector3 p = c->localTransform.world().position;
        const UIManager& ui = provider_.uiManager;
        return ui.viewAspect >= ui.designAspect ? Vector2{p.x / ui.viewAspect, p.y} : Vector2{p.x, p.y * ui.viewAspect};
    }
    // A key pressed and released on the played keyboard, a frame after each.
    void press(uint32_t virtualKey, uint16_t makeCode = 0) {
        for (const uint16_t flags : {uint16_t{0}, kRawKeyBreak}) {
            const RawInput report = keyReport(kKeyboard, virtualKey, flags, makeCode);
            provider_.keyboardFeed.handleWindowMessage(WindowMessage::Input, 0, carrying(report), provider_.inputManager);
            frame();
        }
    }

    std::vector<std::string> messages;

private:
    std::vector<Subscription> recorders_;
};

// The play menu with the frame's transforms loaded as the game's thread loads them at its start,
// so that a match entered from it is drawn by its match view in the window.
class WindowedMatchFixture : public PlayMenuFixture {
protected:
    void SetUp() override {
        PlayMenuFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        app_->loadTransformState();
        ASSERT_NE(app_->transformState(), nullptr);
    }
};

} // namespace tq::test
