// The achievement popup of data/ui/AchievementsMenu through the real control, UI manager and a
// loopback sound device: when queued popups show and hide, their texts, their sound, and that
// they draw over the front end and a match's HUD.
#include "game/frontend/achievement_popup_body.h"

#include "engine/core/resource_manager.h"
#include "engine/render/text.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/presentation/hud_skill_bar.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/support/interface_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace {

using tq::test::InterfaceRig;

// A missing label yields a text naming the part, so a failed comparison tells which one the layout
// lacks instead of crashing on null.
std::string textOf(tq::UIComponent& popup, const char* part) {
    auto* label = popup.findByName<tq::UITextComponent>(part);
    return label ? static_cast<const tq::Text&>(*label).text() : std::string("(no ") + part + ")";
}

class AchievementPopupGlTest : public tq::test::InterfaceGlSuite {
protected:
    // The sounds the suite's resources load belong to the device's context: it comes first and
    // goes last.
    static void SetUpTestSuite() {
        audio = std::make_unique<tq::test::LoopbackAudio>();
        InterfaceGlSuite::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        InterfaceGlSuite::TearDownTestSuite();
        audio.reset();
    }

    void SetUp() override {
        InterfaceGlSuite::SetUp();
        // A return or skip inside the base's SetUp leaves only that function, so this one must
        // stop itself before it touches the rig.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The field hides the base's function of the same name, hence the qualified call.
        rig = &InterfaceGlSuite::rig();
        slots[0].userName = "Water";
        std::unique_ptr<AchievementPopupBody> made = AchievementPopupBody::make(rig->resources, rig->ui);
        ASSERT_NE(made, nullptr);
        // Ownership moves into the control just below, so the plain pointer the tests use is taken
        // first.
        body = made.get();
        control.init({.popup = std::move(made),
                      .resources = &rig->resources,
                      .slots = slots,
                      .current = &current,
                      .effectsVolume = &effectsVolume,
                      .masterVolume = &masterVolume});
    }
    void TearDown() override { control.releasePopup(); }

    tq::UIComponent& popup() { return body->popup(); }
    // The middle of the popup's plate, below its texts.
    uint32_t plateColour() {
        const std::array<int, 2> at = rig->pixelOf(&popup());
        return rig->pixel(at[0] - 30, at[1] - 3);
    }

    InterfaceRig* rig = nullptr;
    tq::test::PlayerDataFolder folder;
    static inline std::unique_ptr<tq::test::LoopbackAudio> audio;
    std::array<PlayerProfile, 4> slots;
    PlayerProfile* current = &slots[0];
    // The two volumes multiply: 0.5 * 0.8 = 0.4, the factor the sound test expects on the source's
    // own gain.
    float effectsVolume = 0.5f;
    float masterVolume = 0.8f;
    // Declared after the current profile pointer and the volumes whose addresses it gets, so it is
    // destroyed before them.
    AchievementsControl control;
    AchievementPopupBody* body = nullptr;
};

TEST_F(AchievementPopupGlTest, TwoUnlocksShowOneAfterTheOtherWithTheirTexts) {
    EXPECT_FALSE(popup().isActive());
    EXPECT_EQ(popup().alpha, 0.0f);
    control.unlock(7);
    control.unlock(12);
    // The checks on the first popup come after a frame has run, not straight after the unlock.
    rig->frame();
    EXPECT_TRUE(body->showing());
    EXPECT_EQ(textOf(popup(), "Achievements_PopupName"), rig->strings->expand("@Ach_07_Name@"));
    EXPECT_EQ(textOf(popup(), "Achievements_PopupDesc"), rig->strings->expand("@Ach_07_Description@"));
    // If the token had no translation and expanded to itself, both comparisons above would still
    // hold; this one rules that out.
    EXPECT_NE(textOf(popup(), "Achievements_PopupName"), "@Ach_07_Name@");
    rig->advance(0.5);
    EXPECT_FLOAT_EQ(popup().alpha, 1.0f);
    // Shown 4 s, then a pause of 1.2 s: the second waits 5.2 s in all.
    rig->advance(3.25);
    EXPECT_TRUE(body->showing());
    rig->advance(0.25);
    EXPECT_FALSE(body->showing());
    // At 4.5 s the component itself must be inactive too; at 4 s only showing() was checked.
    rig->advance(0.5);
    EXPECT_FALSE(popup().isActive());
    rig->advance(0.5);
    EXPECT_FALSE(body->showing());
    // From 5.0 s to 5.25 s, which crosses the 5.2 s at which the second popup is due.
    rig->advance(0.25);
    EXPECT_TRUE(body->showing());
    EXPECT_EQ(textOf(popup(), "Achievements_PopupName"), rig->strings->expand("@Ach_12_Name@"));
    // The same again shows nothing.
    rig->advance(5.2);
    control.unlock(12);
    rig->advance(6);
    EXPECT_FALSE(popup().isActive());
}

TEST_F(AchievementPopupGlTest, ShowingPlaysTheAchievementSoundAtTheEffectsGain) {
    if (!audio->ready())
        GTEST_SKIP() << "no loopback audio device";
    // Asserted, because the source is dereferenced below.
    ASSERT_NE(body->source(), nullptr);
    control.unlock(3);
    rig->frame();
    tq::SoundSource& source = *body->source();
    EXPECT_TRUE(source.isPlaying());
    float gain = 0;
    // Asks OpenAL for the gain it really uses, so the volumes are checked where they take effect
    // and not in the engine's own field.
    alGetSourcef(source.source, AL_GAIN, &gain);
    EXPECT_NEAR(gain, source.gain * 0.4f, 1e-5);
    const std::vector<float> mix = audio->render(tq::test::kTestRate / 4);
    EXPECT_GT(*std::max_element(mix.begin(), mix.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }),
              0.01f);
}

// What lies under the popup's plate does not show through it.
TEST_F(AchievementPopupGlTest, DrawsOverTheFrontEndAndAMatchsHud) {
    control.unlock(1);
    rig->frame();
    // Half a second brings the popup to full alpha; while it fades, the pixel would still blend
    // with what lies beneath.
    rig->advance(0.5);
    const std::array<int, 2> plate = rig->pixelOf(&popup());
    // The reference colour: the plate with neither menu nor bar under it, read at a point off the
    // texts.
    const uint32_t alone = rig->pixel(plate[0] - 30, plate[1] - 3);
    EXPECT_NE(alone, 0u);
    // The caller owns the menu, and the tree gets only its address, so it must be detached before
    // this pointer goes out of scope.
    std::unique_ptr<tq::UIComponent> menu(tq::resourceCast<tq::UIComponent>(
        rig->resources.createInstance("data/ui/MainMenu/MainMenu.xml", false, tq::ResourceOwnership::Caller)));
    ASSERT_NE(menu, nullptr);
    // A side's bar of a match, moved under the plate.
    std::unique_ptr<UISkillBar> bar(tq::resourceCast<UISkillBar>(
        rig->resources.createInstance("data/ui/InGame/SkillBar/SkillBarP2.xml", false, tq::ResourceOwnership::Caller)));
    ASSERT_NE(bar, nullptr);
    bar->setup({.side = 2, .skills = {{true, 101, false}}}, {});
    bar->localTransform.position.x = popup().localTransform.position.x;
    bar->localTransform.position.y = popup().localTransform.position.y;
    // The position was written straight into the transform, so the version is raised by hand to
    // mark the change.
    ++bar->localTransform.version;
    // Reads one pixel twice with the layer in place, first with the popup hidden, then shown. The
    // layer joins the root after the popup was made, so the popup cannot owe its place on top to
    // having come later.
    const auto under = [&](tq::UIComponent& below, std::array<int, 2> at) {
        rig->ui.root.addChild(&below);
        popup().setVisible(false);
        rig->frame();
        const uint32_t uncovered = rig->pixel(at[0], at[1]);
        popup().setVisible(true);
        rig->frame();
        const uint32_t covered = rig->pixel(at[0], at[1]);
        below.detach();
        return std::array<uint32_t, 2>{uncovered, covered};
    };
    const std::array<uint32_t, 2> overMenu = under(*menu, {plate[0] - 30, plate[1] - 3});
    // Proves that the menu really paints this pixel; otherwise the next check would pass with
    // nothing there to cover.
    EXPECT_NE(overMenu[0], alone);
    EXPECT_EQ(overMenu[1], alone);
    // The bar is attached just long enough to find where its button lands on the screen, then
    // taken off so that the next reading shows the plate alone.
    rig->ui.root.addChild(bar.get());
    const std::array<int, 2> button = rig->pixelOf(bar->buttons[0]->foreground);
    bar->detach();
    popup().setVisible(false);
    rig->frame();
    // The button lies at another point of the plate, whose colour may differ there, so the earlier
    // reference is not reused.
    const uint32_t plateThere = [&] {
        popup().setVisible(true);
        rig->frame();
        return rig->pixel(button[0], button[1]);
    }();
    const std::array<uint32_t, 2> overBar = under(*bar, button);
    EXPECT_NE(overBar[0], plateThere);
    EXPECT_EQ(overBar[1], plateThere);
}

TEST_F(AchievementPopupGlTest, MissingLayoutIsLoggedAndMakesNoBody) {
    tq::ResourceManager empty;
    tq::test::LogCapture log;
    // The layout's path is relative; from this folder, and with a fresh resource manager that has
    // loaded nothing, it cannot be found.
    tq::test::WorkingDirectory elsewhere(tq::test::sourceDir() + "/tests");
    EXPECT_EQ(AchievementPopupBody::make(empty, rig->ui), nullptr);
    EXPECT_NE(log.text().find("Achievements_Popup.xml"), std::string::npos);
}

} // namespace
