// The options popup opened from the real main menu: volumes and language at once, the video
// choices held until OK, which applies and saves them.
#include "engine/render/sample_count.h"
#include "game/player/player_options.h"
#include "tests/game/frontend/menus_fixture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Drives the options popup through the real main menu by clicking named components, then compares
// the texts shown with the provider's settings. Sound and language clicks reach the provider
// immediately, so they are checked while the popup is open, while the saved result is read back
// after OK. Starting values are set before open(), because the popup takes them up as it opens.
// Clicks on the same arrow are spaced by a second wherever each must count as a single click.
class OptionsMenuGlTest : public tq::test::MenusFixture {
protected:
    OptionsMenu& options() { return lobby().options; }
    void open() {
        clickOn("MainMenu_OptionsBtn");
        advance(0.3);
        // A fatal assertion returns from this helper only, so the calling test goes on to its next
        // line.
        ASSERT_NE(options().root, nullptr);
    }
    // OK, and the popup fades out.
    void close() {
        clickOn("OptionsPS_OK");
        advance(0.3);
    }
    VideoSettings& video() { return provider_.videoSettings; }
};

TEST_F(OptionsMenuGlTest, VolumesAndLanguageChangeAtOnce) {
    provider_.setLanguage("pc_en");
    reachMainMenu();
    provider_.masterVolume = 1.0f;
    provider_.effectsVolume = 0.75f;
    open();
    EXPECT_TRUE(options().root->isActive());
    EXPECT_EQ(shown("OptionsPS_NumberMaster"), "100");
    EXPECT_EQ(shown("OptionsPS_NumberEffects"), "75");
    clickOn("OptionsPS_MasterRight");
    EXPECT_EQ(provider_.masterVolume, 1.0f) << "kept within 1";
    EXPECT_EQ(shown("OptionsPS_NumberMaster"), "100");
    // One step is 0.05 of the volume: 0.75 becomes 0.70, shown as 70.
    clickOn("OptionsPS_EffectsLeft");
    EXPECT_EQ(shown("OptionsPS_NumberEffects"), "70");
    // Lets the double-click time run out, so the earlier click on this arrow does not pair with
    // the first of the next two.
    advance(1.0);
    doubleClickOn("OptionsPS_EffectsLeft");
    EXPECT_EQ(shown("OptionsPS_NumberEffects"), "60") << "a double click steps twice";

    // English is the first: left goes round to the last, and the whole popup speaks it.
    const std::string before = shown("Options_MasterLabel");
    // Kept as a value from before the switch, because the same label is measured again in Catalan;
    // differing widths show that the box follows the new text.
    tq::UIRect englishBox = find("Options_MasterLabel")->getOwnBounds();
    clickOn("OptionsPS_LanguageLeft");
    EXPECT_EQ(provider_.options.languageId, "pc_ca");
    EXPECT_EQ(shown("Options_MasterLabel"), "Volum general");
    EXPECT_EQ(shown("OptionsPS_LanguageText"), "Català");
    const tq::UIRect catalanBox = find("Options_MasterLabel")->getOwnBounds();
    EXPECT_NE(catalanBox.maxX - catalanBox.minX, englishBox.maxX - englishBox.minX) << before;
    clickOn("OptionsPS_LanguageRight");
    EXPECT_EQ(provider_.options.languageId, "pc_en");

    // Without languages the arrows do nothing.
    close();
    // Emptied between two openings, so the popup opens with no language to step to and the arrow
    // has to leave pc_en alone.
    provider_.languageOrder.clear();
    open();
    clickOn("OptionsPS_LanguageLeft");
    EXPECT_EQ(provider_.options.languageId, "pc_en");
}

// Multisampling steps through the counts the driver's targets take (llvmpipe stops at 4); a
// stored count above shows clamped. Windowed shows its token and holds the resolution.
TEST_F(OptionsMenuGlTest, VideoChoicesStayWithinWhatCanBeShown) {
    reachMainMenu();
    video().msaa = 2;
    video().windowed = false;
    open();
    clickOn("OptionsPS_VideoBtn");
    EXPECT_TRUE(find("OptionsVideo")->isActive());
    EXPECT_FALSE(find("OptionsSound")->isActive());
    const uint32_t largest = tq::largestSampleCount();
    // Fatal, because the expected steps hold only for the counts none, 2 and 4.
    ASSERT_EQ(largest, 4u) << "llvmpipe's limit, which the steps below assume";
    std::vector<std::string> steps;
    // Starting from 2, right gives x4, then wraps to No, then x2; left gives No, then wraps to x4.
    for (const char* arrow : {"OptionsPS_MSAARight", "OptionsPS_MSAARight", "OptionsPS_MSAARight", "OptionsPS_MSAALeft",
                              "OptionsPS_MSAALeft"}) {
        clickOn(arrow);
        advance(1.0);
        steps.push_back(shown("OptionsVideo_MSAAResult"));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"x4", "No", "x2", "No", "x4"}));
    EXPECT_EQ(video().msaa, 4u);
    close();
    // Set while the popup is closed: opening clamps 8 to 4 in the setting itself as well as in the
    // text.
    video().msaa = 8;
    open();
    EXPECT_EQ(shown("OptionsVideo_MSAAResult"), "x4");
    EXPECT_EQ(video().msaa, 4u);

    clickOn("OptionsPS_VideoBtn");
    // Remembered so that leaving windowed mode can be shown to bring back the same text.
    const std::string resolution = shown("OptionsVideo_ResolutionResult");
    EXPECT_NE(resolution.find('x'), std::string::npos) << resolution;
    clickOn("OptionsPS_WindowedRight");
    EXPECT_TRUE(video().windowed);
    EXPECT_EQ(shown("OptionsVideo_ResolutionResult"), "Windowed");
    EXPECT_EQ(shown("OptionsVideo_WindowedResult"), "Yes");
    const uint64_t index = options().resolutionIndex;
    // A copy, since video() returns a reference to the live settings and would compare equal to
    // itself.
    const VideoSettings held = video();
    clickOn("OptionsPS_ResolutionRight");
    advance(1.0);
    clickOn("OptionsPS_ResolutionLeft");
    EXPECT_EQ(options().resolutionIndex, index);
    EXPECT_EQ(std::tie(video().width, video().height, video().refresh), std::tie(held.width, held.height, held.refresh));
    advance(1.0);
    clickOn("OptionsPS_WindowedLeft");
    EXPECT_EQ(shown("OptionsVideo_ResolutionResult"), resolution);

    // An output without an offered mode: the arrows find nothing, the settings stay.
    options().resolutions.clear();
    // With the list empty, index 3 points at nothing, so the arrows must not look up a mode by it.
    // The width 1234 is a marker that would be lost if a mode were applied.
    options().resolutionIndex = 3;
    video().width = 1234;
    clickOn("OptionsPS_ResolutionRight");
    advance(1.0);
    clickOn("OptionsPS_WindowedRight");
    EXPECT_EQ(video().width, 1234u);
    EXPECT_EQ(options().resolutionIndex, 3u);
}

// A mode the output offers shows in the list, once however often the popup opens.
TEST_F(OptionsMenuGlTest, TheOutputsModesAreListedOnce) {
    Display* driver = XOpenDisplay(nullptr);
    ASSERT_NE(driver, nullptr);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(driver, DefaultRootWindow(driver));
    ASSERT_GT(resources->noutput, 0);
    // The output's id is copied out before the resources that hold the array are freed.
    const RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    XRRModeInfo info{};
    char name[] = "tq_options_1152x648";
    info.width = 1152;
    info.height = 648;
    info.hTotal = 1312;
    info.vTotal = 688;
    // The refresh rate is the dot clock divided by the total pixels of a frame, blanking included:
    // 1312 * 688 * 60 = 54159360 gives the 60 Hz expected in the list.
    info.dotClock = 1312ul * 688 * 60;
    info.name = name;
    info.nameLength = static_cast<unsigned>(std::strlen(name));
    const RRMode mode = XRRCreateMode(driver, DefaultRootWindow(driver), &info);
    XRRAddOutputMode(driver, output, mode);
    // Waits until the server has handled the requests, so the mode exists before the popup lists
    // the output's modes.
    XSync(driver, False);

    reachMainMenu();
    // The second opening would count 2 if the list were added to instead of rebuilt.
    for (int opening = 0; opening < 2; ++opening) {
        open();
        EXPECT_EQ(options().languages.size(), 4u);
        const std::vector<Resolution>& list = options().resolutions;
        EXPECT_EQ(std::count(list.begin(), list.end(), Resolution{1152, 648, 60}), 1) << opening;
        EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Resolution& r) { return r.width == 1280; }), 1);
        EXPECT_LT(options().resolutionIndex, list.size());
        close();
    }
    // The mode lives in the X server and would outlast this connection; it has to leave the output
    // before it can be destroyed.
    XRRDeleteOutputMode(driver, output, mode);
    XRRDestroyMode(driver, mode);
    XCloseDisplay(driver);
}

// OK applies the choices, saves them and closes the popup; the lobby hears of it.
TEST_F(OptionsMenuGlTest, OkAppliesSavesAndCloses) {
    reachMainMenu();
    provider_.masterVolume = 0.5f;
    open();
    int closed = 0;
    tq::Subscription closing = provider_.messageBus.subscribe("OptionsPopupClosed", [&](const tq::Message&) {
        ++closed;
        return true;
    });
    clickOn("OptionsPS_MasterLeft");
    clickOn("OptionsPS_OK");
    // One frame is enough for the message to arrive, ahead of the fade that the next wait covers.
    frame();
    EXPECT_EQ(closed, 1);
    advance(0.3);
    EXPECT_FALSE(options().root->isActive());
    // The save has to be finished before a separate PlayerOptions reads it back, or the load could
    // find older values.
    provider_.options.waitForSave();
    PlayerOptions saved;
    saved.loadOrDefault();
    // One step down from 0.5 is 0.45, compared with a float tolerance because the step is not
    // exact in binary.
    EXPECT_FLOAT_EQ(saved.masterGain, 0.45f);
    EXPECT_EQ(saved.msaa, static_cast<int32_t>(provider_.videoSettings.msaa));
}

} // namespace
