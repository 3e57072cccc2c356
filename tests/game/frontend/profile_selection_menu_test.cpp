// The profile popup opened from the real main menu: each slot's progress, the reset behind its
// warning, the choice that becomes the last profile, and the cheat profiles' key.
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/platform/virtual_keys.h"
#include "game/player/player_options.h"
#include "tests/game/frontend/menus_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tq::test::PlayerDataFolder;

class ProfileSelectionGlTest : public tq::test::MenusFixture {
protected:
    ProfileSelectionMenu& profiles() { return lobby().profileSelection; }
    void open() {
        clickOn("MainMenu_ChangeBtn");
        advance(0.3);
        ASSERT_NE(profiles().root, nullptr);
    }
    // The slot's level, stars and skills as its card shows them.
    std::string card(const std::string& slot) {
        return shown("MainMenu_ChooseUserLevelText" + slot) + " | " + shown("MainMenu_ChooseUserStarsText" + slot) + " | " +
               shown("MainMenu_ChooseUserSkillsText" + slot);
    }
    // F8 pressed and released on the played keyboard.
    void pressCheatKey() {
        for (const uint16_t flags : {uint16_t{0}, tq::kRawKeyBreak}) {
            const tq::RawInput report = tq::test::keyReport(kKeyboard, tq::vk::kF1 + 7, flags);
            provider_.keyboardFeed.handleWindowMessage(tq::WindowMessage::Input, 0, tq::test::carrying(report),
                                                       provider_.inputManager);
            frame();
        }
    }
    static constexpr tq::RawInputHandle kKeyboard = 11;
};

// Never played shows "-" thrice; stars count less one per entry up to three.
TEST_F(ProfileSelectionGlTest, EachSlotShowsItsLevelStarsAndSkills) {
    PlayerProfile& fire = provider_.profiles[1];
    fire.pve = 700;
    fire.stars = {{11, 1}, {12, 1}, {13, 1}, {20, 3}};
    reachMainMenu();
    open();
    EXPECT_EQ(card("Water"), "- | - / 111 | - / 182");
    EXPECT_EQ(card("Fire"), "4 | 3 / 111 | " + std::to_string(fire.knownSkillCount()) + " / 182");
    EXPECT_EQ(shown("MainMenu_ChooseUserNameFire"), "Fire");
}

// The warning takes no answer while it fades in; Yes resets the slot, which stays current and is
// saved with the default profile; No leaves the slot as it was.
TEST_F(ProfileSelectionGlTest, AResetWaitsForTheWarningsAnswer) {
    PlayerProfile& water = profile();
    ASSERT_EQ(&water, &provider_.profiles[0]);
    water.pve = 900;
    water.arcadeUnlocked = true;
    provider_.profiles[1].pve = 250;
    reachMainMenu();
    open();
    clickOn("MainMenu_NoBtnbgWater");
    EXPECT_EQ(profiles().pendingDelete, 0);
    ASSERT_LT(profiles().warning->alpha, 1.0f);
    clickOn("DraftMenu_YesBtn");
    EXPECT_EQ(water.pve, 900u) << "still fading in";
    // Faded in, and no double click.
    advance(0.6);
    const uint32_t saves = water.saveRequests();
    clickOn("DraftMenu_YesBtn");
    EXPECT_EQ(water.pve, 0u);
    EXPECT_FALSE(water.arcadeUnlocked);
    EXPECT_EQ(water.saveRequests(), saves + 1);
    EXPECT_EQ(provider_.currentProfile, &water);
    EXPECT_EQ(card("Water"), "- | - / 111 | - / 182");
    EXPECT_EQ(profiles().pendingDelete, 0);
    advance(0.3);
    EXPECT_FALSE(profiles().warning->isActive());
    water.waitForSave();
    PlayerProfile reread;
    reread.loadForUser("Water");
    EXPECT_EQ(reread.pve, 0u);

    clickOn("MainMenu_NoBtnbgFire");
    advance(0.3);
    clickOn("DraftMenu_NoBtn");
    EXPECT_EQ(profiles().pendingDelete, ProfileSelectionMenu::kNoSlot);
    EXPECT_EQ(provider_.profiles[1].pve, 250u);
    advance(0.3);
    EXPECT_FALSE(profiles().warning->isActive());
}

// The slot chosen becomes current and the options' last profile; the popup closes, and 0.15 s
// later the main menu shows the slot's name.
TEST_F(ProfileSelectionGlTest, TheSlotChosenIsTheLastProfile) {
    reachMainMenu();
    open();
    clickOn("MainMenu_SkillButtonFrontEarth");
    EXPECT_EQ(provider_.currentProfile, &provider_.profiles[2]);
    advance(0.1);
    EXPECT_NE(profiles().root, nullptr);
    advance(0.1);
    EXPECT_EQ(profiles().root, nullptr);
    EXPECT_EQ(shown("MainMenu_ChooseUserNameText"), "Profile: Earth");
    provider_.options.waitForSave();
    PlayerOptions saved;
    saved.loadOrDefault();
    EXPECT_EQ(saved.lastProfile, 2);
}

// F8 loads the cheat profiles only with the setting on, and once however often the popup opened.
TEST_F(ProfileSelectionGlTest, TheCheatKeyNeedsItsSettingAndActsOnce) {
    const bool setting = tq::platformSettings().cheatProfiles;
    reachMainMenu();
    PlayerProfile& air = provider_.profiles[3];
    PlayerProfile& earth = provider_.profiles[2];
    const uint32_t airSaves = air.saveRequests(), earthSaves = earth.saveRequests();
    tq::platformSettings().cheatProfiles = false;
    open();
    pressCheatKey();
    EXPECT_EQ(air.saveRequests(), airSaves);
    EXPECT_EQ(air.pve, 0u);

    tq::platformSettings().cheatProfiles = true;
    for (int opening = 0; opening < 2; ++opening) {
        clickOn("MainMenu_SkillButtonFrontWater");
        advance(0.3);
        open();
    }
    pressCheatKey();
    tq::platformSettings().cheatProfiles = setting;
    EXPECT_EQ(air.saveRequests(), airSaves + 1);
    EXPECT_EQ(earth.saveRequests(), earthSaves + 1);
    EXPECT_GT(air.pve, 0u);
    EXPECT_GT(earth.pve, 0u);
}

// A popup layout without one of a slot's five parts is refused with one log line: no popup.
TEST(ProfileSelectionTest, ALayoutWithoutASlotsPartIsRefused) {
    tq::test::TempDir folder;
    std::string slots;
    for (const char* name : {"Water", "Fire", "Earth", "Air"})
        for (const char* part : {"MainMenu_SkillButtonFront", "MainMenu_NoBtnbg", "MainMenu_ChooseUserLevelText",
                                 "MainMenu_ChooseUserSkillsText", "MainMenu_ChooseUserStarsText"})
            if (std::string(name) != "Air" || std::string(part) != "MainMenu_ChooseUserStarsText")
                slots += std::string("<child rid=\"file://Part.xml\"><name>") + part + name + "</name></child>";
    folder.write("data/ui/MainMenu/Part.xml", "<component rid=\"UIComponent\"/>");
    folder.write("data/ui/MainMenu/MainMenu_ChooseUserPopup.xml",
                 "<component rid=\"UIComponent\">" + slots +
                     "<child rid=\"file://Part.xml\"><name>MainMenu_WarningDeletePopUp</name></child></component>");
    tq::test::WorkingDirectory cwd(folder.path());
    tq::test::BareMenuServices bare;
    tq::test::LogCapture log;
    ProfileSelectionMenu menu;
    menu.load(bare.services);
    EXPECT_EQ(menu.root, nullptr);
    EXPECT_NE(log.text().find("Profiles: data/ui/MainMenu/MainMenu_ChooseUserPopup.xml has no "
                              "\"MainMenu_ChooseUserStarsTextAir\"; no popup"),
              std::string::npos)
        << log.text();
}

} // namespace
