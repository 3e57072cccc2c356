// The HUD's skill bars of data/ui/InGame/SkillBar through the real UI manager drawing to a GL
// target: their buttons, rates, tooltips, selection markers, effect rows and global effect, and
// the bar a match's presentation makes for a side.
#include "game/presentation/hud_skill_bar.h"

#include "engine/core/game_clock.h"
#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/hud_buff_bar.h"
#include "game/presentation/hud_skill_bar_body.h"
#include "game/presentation/hud_target.h"
#include "game/rules/effect.h"
#include "game/rules/match_context.h"
#include "game/rules/skill.h"
#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "tests/engine/input/fake_raw_input.h"
#include "tests/support/interface_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tq::test::InterfaceRig;

// The clock channel that effect rows take their time from; the test with a clock of its own sets
// the same channel there.
constexpr uint32_t kMatchChannel = 7;

// Gives -1 when the picture, its current image or the property is missing, so a comparison with 0
// or more also proves that the property exists.
float valueOf(tq::UIStdComponent* picture, const char* name) {
    tq::PropertyBase* value = picture && picture->currentImage ? picture->currentImage->findProperty(tq::hashString(name)) : nullptr;
    return value ? value->as<float>()->value() : -1.0f;
}

std::string textOf(tq::UITextComponent* label) { return static_cast<const tq::Text&>(*label).text(); }

// Sets the double and the float copy together, so that readers of either see the same time. The
// clock is the process's own and keeps the value after a test, which is why SetUp sets it again.
void setMatchTime(double seconds) {
    tq::ClockChannel& channel = tq::GameClock::instance().channels[kMatchChannel];
    channel.time.store(seconds);
    channel.timeF = static_cast<float>(seconds);
}

// A key of 0 leaves a default entry, an empty slot that still takes its place: {101, 0, 305} puts
// 305 in slot 2.
std::vector<BarSkill> skills(std::initializer_list<int32_t> keys) {
    std::vector<BarSkill> listed;
    for (int32_t key : keys)
        listed.push_back(key ? BarSkill{true, key, false} : BarSkill{});
    return listed;
}

// Shows skill bars on an interface that the whole suite shares. Whatever a test adds to the rig,
// be it a bar, the second pointer or input bindings, has to be taken off again before the next
// test.
class HudSkillBarGlTest : public tq::test::InterfaceGlSuite {
protected:
    void SetUp() override {
        InterfaceGlSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        rig = &InterfaceGlSuite::rig();
        // Adds the second pointer at index 1, which serves as side 2's cursor. It is a member of
        // the fixture, so TearDown has to unregister it before it dies.
        rig->ui.setPointer(&second, 1, true);
        setMatchTime(50);
    }
    void TearDown() override {
        // The bars hang in the rig's tree but belong to this fixture, so each is taken out of the
        // tree before it is deleted.
        for (auto& bar : bars)
            bar->detach();
        bars.clear();
        // rig is still null when SetUp returned early, as in a skipped test.
        if (rig)
            rig->ui.setPointer(nullptr, 1, true);
    }

    // The side's layout read, set up over the skills and shown on the interface.
    UISkillBar& bar(const char* file, const SkillBarSetup& setup, const PadLayoutOf& pads = {}) {
        const std::string path = std::string("data/ui/InGame/SkillBar/") + file;
        // Caller ownership means the manager does not keep the instance; the unique_ptr in bars
        // takes it below.
        auto* made = tq::resourceCast<UISkillBar>(rig->resources.createInstance(path, false, tq::ResourceOwnership::Caller));
        EXPECT_NE(made, nullptr) << path;
        // Set up before it joins the tree, so the frame that follows already lays out and draws
        // the finished bar. The reference returned is valid until TearDown.
        made->setup(setup, pads);
        rig->ui.root.addChild(made);
        bars.emplace_back(made);
        rig->frame();
        return *made;
    }

    // Refreshes the hit box first, because the pointer is put at the box's position and an old box
    // could be somewhere else.
    void hover(tq::UIPointer& pointer, tq::UIComponent* c) {
        c->refreshHitBox();
        pointer.position = c->hitBox.worldTransform().position;
        pointer.focusMode = false;
        rig->ui.updatePointerHover(&pointer);
    }
    // Moves the pointer to the screen's left edge, half way up, where the tests have nothing to
    // hover. Positions are fractions of the screen.
    void leave(tq::UIPointer& pointer) {
        pointer.position = {0.01f, 0.5f, 0};
        rig->ui.updatePointerHover(&pointer);
    }

    InterfaceRig* rig = nullptr;
    tq::UIPointer second;
    // Owns the bars made by bar(); a test that makes one by other means may add it here to have it
    // detached too.
    std::vector<std::unique_ptr<UISkillBar>> bars;
};

TEST_F(HudSkillBarGlTest, ButtonsFollowTheSkillsAndEmptySlotsStayOff) {
    UISkillBar& b = bar("SkillBarP1.xml", {.side = 1, .skills = skills({101, 305, 0, 1203})});
    ASSERT_EQ(b.buttons.size(), 12u);
    // Four skills are given and the third is empty, so only buttons 0, 1 and 3 are on; the
    // remaining eight have no skill.
    for (size_t i = 0; i < b.buttons.size(); ++i)
        EXPECT_EQ(b.buttons[i]->isActive(), i < 4 && i != 2) << i;
    EXPECT_EQ(b.buttons[1]->skillKey, 305);
    EXPECT_EQ(b.buttons[3]->slot, 3);
    // The token splits the key into hundreds and rest, two digits each: 1203 gives 12 and 03, and
    // 403 gives 04 and 03.
    EXPECT_EQ(b.buttons[3]->tooltipToken, "@12_03_TooltipS@");
    // Side 1 on the keyboard: the number row.
    EXPECT_EQ(textOf(b.buttons[0]->hotkeyLabel), "1");
    // The number follows the slot, not the count of skills: the empty slot 2 keeps "3", so slot 3
    // shows "4".
    EXPECT_EQ(textOf(b.buttons[3]->hotkeyLabel), "4");
    // The buttons draw: the first button's place is lit, a switched-off one's is not.
    const auto [x0, y0] = rig->pixelOf(b.buttons[0]);
    const auto [x2, y2] = rig->pixelOf(b.buttons[2]);
    EXPECT_GT(rig->drawnShare(x0 - 3, y0 - 3, x0 + 3, y0 + 3), 0.9);
    EXPECT_LT(rig->drawnShare(x2 - 3, y2 - 3, x2 + 3, y2 + 3), 0.1);
}

// A skill's picture is its place among the recipes' results in ascending order, whatever order
// the recipes file lists them in, read from the manager that read the bar: the process's own
// holds no recipes here.
TEST_F(HudSkillBarGlTest, ButtonIconsFollowTheSortedRecipeResultsOfTheBarsManager) {
    tq::test::TempDir dir;
    // Declared before the bar, so the bar is destroyed first and does not outlive the manager it
    // was read with.
    tq::ResourceManager own;
    auto recipes = std::make_unique<QuorvyData>(dir.write(
        "quorvy.xml", R"(<quorvy><recipie a="1" b="2" result="710"/><recipie a="1" b="3" result="205"/>)"
                      R"(<recipie a="1" b="4" result="301"/></quorvy>)"));
    ASSERT_TRUE(own.registerResource(recipes.get(), QuorvyData::kResourceId, tq::ResourceOwnership::Manager));
    // Released only after the registration was asserted. Had it failed, the unique_ptr would still
    // own the data.
    static_cast<void>(recipes.release());
    // With no recipes in the rig's manager, the right icons below can only have come from own.
    ASSERT_EQ(rig->resources.find(QuorvyData::kResourceId), nullptr);
    std::unique_ptr<UISkillBar> b(tq::resourceCast<UISkillBar>(
        own.createInstance("data/ui/InGame/SkillBar/SkillBarP1.xml", false, tq::ResourceOwnership::Caller)));
    ASSERT_NE(b, nullptr);
    b->setup({.side = 1, .skills = skills({710, 205, 301})}, {});
    // Sorted, the results are 205, 301 and 710, at places 0, 1 and 2. Button 0 holds 710 and so
    // shows icon 2.
    const std::pair<size_t, float> cases[] = {{0, 2.0f}, {1, 0.0f}, {2, 1.0f}};
    for (const auto& [button, icon] : cases) {
        ASSERT_NE(b->buttons[button]->foreground, nullptr);
        EXPECT_FLOAT_EQ(valueOf(b->buttons[button]->foreground, "texID"), icon) << "button " << button;
    }
}

TEST_F(HudSkillBarGlTest, SideTwoNamesItsPartsAndMirrorsItsButtons) {
    UISkillBar& blue = bar("SkillBarP1.xml", {.side = 1, .skills = skills({101})});
    UISkillBar& red = bar("SkillBarP2.xml", {.side = 2, .skills = skills({101})});
    for (const char* name : {"ResourceBarP2", "BuffBarP2", "DebuffBarP2", "GEIconP2"})
        EXPECT_NE(red.findById(tq::hashString(name)), nullptr) << name;
    EXPECT_NE(blue.findById(tq::hashString("ResourceBarP1")), nullptr);
    UIGameSkillButton& r = *red.buttons[0];
    UIGameSkillButton& l = *blue.buttons[0];
    // The cast gives the braced list one element type, which the loop needs when the parts are of
    // different classes.
    for (tq::UIStdComponent* part : {static_cast<tq::UIStdComponent*>(r.foreground), r.background, r.glow})
        EXPECT_EQ(valueOf(part, "xmirror"), 1.0f);
    EXPECT_EQ(valueOf(l.foreground, "xmirror"), 0.0f);
    // The icon sits to the left of its button's origin on side 2 and to the right on side 1, so
    // the place is mirrored along with the picture.
    EXPECT_LT(r.foreground->displacement.x, 0);
    EXPECT_GT(l.foreground->displacement.x, 0);
    // Both draw their icon.
    rig->advance(1);
    for (UIGameSkillButton* b : {&l, &r}) {
        const auto [x, y] = rig->pixelOf(b->foreground);
        EXPECT_GT(rig->drawnShare(x - 3, y - 3, x + 3, y + 3), 0.9);
    }
}

using Image = std::vector<uint32_t>;

// Sums the differences of the four 8-bit channels over a window 7 wide and 11 high, 78540 at most.
// There is no bounds check: both points must be at least 3 pixels from the sides and 5 from the
// top and bottom, and one more for b, which pictureDistance shifts.
int pictureDistanceAt(const Image& image, std::array<int, 2> a, std::array<int, 2> b, bool mirrored) {
    const auto pixel = [&](int x, int y) { return image[static_cast<size_t>(y * InterfaceRig::kWidth + x)]; };
    int distance = 0;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const uint32_t p = pixel(a[0] + dx, a[1] + dy);
            // When mirrored, a step to the right from a is compared with a step to the left from
            // b.
            const uint32_t q = pixel(b[0] + (mirrored ? -dx : dx), b[1] + dy);
            for (int shift = 0; shift < 32; shift += 8)
                distance += std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff));
        }
    return distance;
}

// Channel differences between the pixels around two points, the second read left for right
// when mirrored; the least of the second point's neighbours, as the two may round apart.
int pictureDistance(const Image& image, std::array<int, 2> a, std::array<int, 2> b, bool mirrored) {
    // Tries the nine places within one pixel of b and keeps the best match; a stays put.
    int least = std::numeric_limits<int>::max();
    for (int ox = -1; ox <= 1; ++ox)
        for (int oy = -1; oy <= 1; ++oy)
            least = std::min(least, pictureDistanceAt(image, a, {b[0] + ox, b[1] + oy}, mirrored));
    return least;
}

TEST_F(HudSkillBarGlTest, SideTwoButtonDrawsSideOnesPictureMirrored) {
    UISkillBar& blue = bar("SkillBarP1.xml", {.side = 1, .skills = skills({101})});
    UISkillBar& red = bar("SkillBarP2.xml", {.side = 2, .skills = skills({101})});
    // A sweep half way round darkens one side of the icon.
    for (UISkillBar* side : {&blue, &red})
        side->buttons[0]->setRadial(0.5f);
    rig->advance(1);
    const std::array<int, 2> l = rig->pixelOf(blue.buttons[0]->foreground);
    const std::array<int, 2> r = rig->pixelOf(red.buttons[0]->foreground);
    // Both buttons come from the same image, so they are compared at the same moment.
    const Image drawn = rig->target.image();
    const int mirrored = pictureDistance(drawn, l, r, true);
    const int straight = pictureDistance(drawn, l, r, false);
    // The factor of 3 asks for a clear win. An icon close to symmetric would match both ways, and
    // the sweep is what separates the two readings.
    EXPECT_LT(mirrored * 3, straight) << mirrored << " against " << straight;
}

TEST_F(HudSkillBarGlTest, OnlyTheSideCursorRestingHalfASecondShowsTheRatesTooltip) {
    UISkillBar& red = bar("SkillBarP2.xml", {.side = 2, .skills = skills({101})});
    tq::UIComponent* rates = red.findById(tq::hashString("ResourceBarP2"));
    ASSERT_NE(rates, nullptr);
    ASSERT_NE(red.tooltipFrame, nullptr);
    // A mark to compare with: showing a tooltip writes its text to this string, so "none" means
    // that none was shown.
    rig->strings->set("TooltipFrameMessage", "none");
    hover(rig->pointer, rates);
    // The first pointer does not belong to side 2, so the rates ignore it altogether.
    EXPECT_FALSE(rates->hovered);
    leave(rig->pointer);
    // The second cursor leaves before the delay: nothing.
    hover(second, rates);
    EXPECT_TRUE(rates->hovered);
    // 0.3 seconds is short of the half second. The 0.5 after leaving would bring the total to 0.8,
    // so the check that follows also proves that the wait does not go on without the pointer.
    rig->advance(0.3);
    leave(second);
    rig->advance(0.5);
    EXPECT_EQ(rig->strings->lookup("TooltipFrameMessage"), "none");
    hover(second, rates);
    rig->frame();
    rig->advance(0.5);
    // A little past the half second, so the result does not hang on whether exactly 0.5 counts.
    rig->advance(0.01);
    EXPECT_EQ(rig->strings->lookup("TooltipFrameMessage"), "@ResourceBarTooltips@");
    // The frame after leaving lets the bar see that the pointer is gone before the test ends.
    leave(second);
    rig->frame();
}

// The pointer resting half a second on a skill's icon shows the skill's tooltip; over the icon
// the pointer takes the face of a skill that can or cannot be cast yet.
TEST_F(HudSkillBarGlTest, RestingOnASkillShowsItsTooltip) {
    UISkillBar& blue = bar("SkillBarP1.xml", {.side = 1, .skills = skills({101})});
    UIGameSkillButton* button = blue.buttons[0];
    ASSERT_NE(blue.tooltipFrame, nullptr);
    ASSERT_FALSE(button->tooltipToken.empty());
    rig->strings->set("TooltipFrameMessage", "none");
    hover(rig->pointer, button->foreground);
    EXPECT_EQ(rig->pointer.cursor(), tq::hashString(button->castable ? "clickable" : "clickablewait"));
    // 0.3 seconds shows nothing yet; the next 0.3 makes 0.6 and passes the delay.
    rig->advance(0.3);
    EXPECT_EQ(rig->strings->lookup("TooltipFrameMessage"), "none");
    rig->advance(0.3);
    EXPECT_EQ(rig->strings->lookup("TooltipFrameMessage"), button->tooltipToken);
    EXPECT_TRUE(blue.tooltipFrame->isActive());
    leave(rig->pointer);
    rig->advance(0.2);
    EXPECT_FALSE(blue.tooltipFrame->isActive());
}

TEST_F(HudSkillBarGlTest, HighlightShowsTheNamedSelectorOfOneButton) {
    UISkillBar& b = bar("SkillBarP1.xml", {.side = 1, .skills = skills({101, 102, 103, 104})});
    // The three flags together choose one selector by name. The loop goes through the selectors of
    // all four buttons, so a second one lit anywhere would fail.
    b.highlightSelection(2, true, false, true);
    for (size_t i = 0; i < 4; ++i)
        for (tq::UIStdComponent* selector : b.buttons[i]->selectors)
            EXPECT_EQ(selector->isActive(), i == 2 && selector->nameId == tq::hashString("GameSkillButton_SelectorRedDownCancel"));
    // An index of -1 names no button and clears the earlier highlight.
    b.highlightSelection(-1, false, false, false);
    EXPECT_EQ(b.buttons[2]->currentSelector, nullptr);
    EXPECT_FALSE(b.buttons[2]->selectors[5]->isActive());
}

TEST_F(HudSkillBarGlTest, GlobalEffectAndRates) {
    UISkillBar& b = bar("SkillBarP1.xml", {.side = 1, .skills = skills({101})});
    // Number 0 means no global effect: the icon stays off although a description was passed.
    b.showGlobalEffect(0, "@GE_0001_Description@");
    EXPECT_FALSE(b.geIcon->isActive());
    b.showGlobalEffect(4, "@GE_0005_Description@");
    EXPECT_TRUE(b.geIcon->isActive());
    // The number is used as the picture's index as it is; the tooltip text is passed separately
    // and not derived from it.
    EXPECT_EQ(valueOf(b.geIcon, "texID"), 4.0f);
    EXPECT_EQ(b.geTooltip, "@GE_0005_Description@");
    b.setResourceTexts(1.5f, 2.0f, 0.25f, 10.0f);
    ASSERT_EQ(b.resourceTexts.size(), 4u);
    // A plus sign goes in front and needless zeros are dropped: 2.0 gives "+2" and 0.25 keeps both
    // its decimals.
    const char* expected[] = {"+1.5", "+2", "+0.25", "+10"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(textOf(b.resourceTexts[i]), expected[i]);
}

TEST_F(HudSkillBarGlTest, ButtonLooksCountsAndPress) {
    UISkillBar& b = bar("SkillBarP1.xml", {.side = 1, .skills = skills({403, 101})});
    UIGameSkillButton& button = *b.buttons[0];
    EXPECT_EQ(button.tooltipToken, "@04_03_TooltipS@");
    rig->strings->set("cooldownGroup04_03", "Potion");
    rig->strings->set("cooldownGroup04_03+", "Nothing we know");
    // The category comes from the string under the key's cooldown group, and the second argument
    // picks the key ending in "+". "Potion" gives 3, and a text that is not known gives 99.
    EXPECT_EQ(skillCategoryIndex(403, false), 3);
    EXPECT_EQ(skillCategoryIndex(403, true), 99);
    button.setProgress(2.5f);
    // Progress is capped at 1, so 2.5 shows as full while 0.4 passes unchanged.
    EXPECT_EQ(valueOf(button.foreground, "progress"), 1.0f);
    button.setProgress(0.4f);
    EXPECT_FLOAT_EQ(valueOf(button.foreground, "progress"), 0.4f);
    // Set up, the button shows the not-ready look; ready, it springs back.
    rig->advance(1);
    EXPECT_FLOAT_EQ(button.localTransform.scale.x, button.disableMotionScale);
    button.showReady();
    rig->advance(0.1);
    rig->advance(1);
    EXPECT_NEAR(button.localTransform.scale.x, 1.0f, 1e-4);
    button.showNotReady();
    rig->advance(0.1);
    rig->advance(1);
    EXPECT_FLOAT_EQ(button.localTransform.scale.x, button.disableMotionScale);
    // Hovering tells the pointer whether the skill can be cast now.
    for (const bool castable : {true, false}) {
        // Set directly, so the cursor's face is tested apart from the looks that showReady and
        // showNotReady give.
        button.castable = castable;
        button.onPointerOver(&rig->pointer);
        EXPECT_EQ(rig->pointer.cursor(), tq::hashString(castable ? "clickable" : "clickablewait"));
    }
    // A press: one message naming side and slot.
    std::vector<std::array<int32_t, 2>> clicks;
    // The payload is two 32-bit integers, side then slot, copied out with memcpy because it
    // arrives as raw bytes.
    const tq::Subscription heard = rig->bus.subscribe("SkillBar_SkillClicked", tq::kAnySender, [&](const tq::Message& m) {
        std::array<int32_t, 2> got{};
        std::memcpy(got.data(), m.payload, sizeof got);
        EXPECT_EQ(m.size, sizeof got);
        clicks.push_back(got);
        return true;
    });
    // Calls the button's handler directly, without hit testing; the next test goes the whole way
    // from the mouse. The message is looked for only after a frame has run.
    b.buttons[1]->onPointerDown(&rig->pointer, 0);
    rig->frame();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (std::array<int32_t, 2>{1, 1}));
}

// The user's mouse through the mouse feed, the interface's input context and the UI manager's
// actions: the press lands on the button's foreground and the button tells the bus.
TEST_F(HudSkillBarGlTest, MouseClickOnAButtonSendsItsSlot) {
    constexpr tq::WindowHandle kWindow = 7;
    constexpr tq::RawInputHandle kMouse = 10;
    tq::test::FakeRawInput raw;
    // The client area is as large as the render target, so a pixel of the picture is also a pixel
    // of the window.
    raw.client = {0, 0, static_cast<int32_t>(InterfaceRig::kWidth), static_cast<int32_t>(InterfaceRig::kHeight)};
    tq::RawInputMouseFeed feed(raw);
    feed.attachWindow(kWindow, tq::CursorClip::ToClient, tq::CursorTrap::Free);
    tq::InputManager input;
    input.setDispatcher(&rig->actions);
    // Turns cursor pixels into fractions of the screen, which pointers use: the middle column
    // becomes 0.5.
    input.setAxisScale(tq::kDeviceMouse, tq::kKeyCursor,
                       {1.0f / InterfaceRig::kWidth, 1.0f / InterfaceRig::kHeight, 1.0f});
    input.setAxisScale(1, tq::kKeyCursor, {1.0f / InterfaceRig::kWidth, 1.0f / InterfaceRig::kHeight, 1.0f});
    auto* context = tq::resourceCast<tq::InputContext>(rig->resources.get("data/input/ui.kctx"));
    ASSERT_NE(context, nullptr);
    input.pushContext(context, 2);
    rig->ui.bindInputActions();
    // Lets the rig's pointer be driven by input for this test; it is switched back below, as the
    // pointer is shared.
    rig->pointer.hardware = true;
    UISkillBar& b = bar("SkillBarP1.xml", {.side = 1, .skills = skills({101, 305, 403})});
    std::vector<std::array<int32_t, 2>> clicks;
    const tq::Subscription heard = rig->bus.subscribe("SkillBar_SkillClicked", tq::kAnySender, [&](const tq::Message& m) {
        std::array<int32_t, 2> got{};
        std::memcpy(got.data(), m.payload, sizeof got);
        clicks.push_back(got);
        return true;
    });
    // Taken after bar() has run a frame, so the button already stands in its final place.
    const std::array<int, 2> at = rig->pixelOf(b.buttons[2]->foreground);
    auto report = [&](uint16_t buttons) {
        // Picture rows count from the bottom and window rows from the top, so y is turned over:
        // row 10 of the picture is kHeight - 10 in the window.
        raw.cursor = {at[0], static_cast<int32_t>(InterfaceRig::kHeight) - at[1]};
        const tq::RawInput sent = tq::test::mouseReport(kMouse, 1, 0, buttons);
        feed.handleWindowMessage(tq::WindowMessage::Input, 0, tq::test::carrying(sent), input);
        rig->frame();
    };
    // The first report has no button down and only brings the pointer over the icon. Press and
    // release follow in frames of their own, so the press finds the hover already settled.
    report(0);
    report(tq::kRawMouseLeftDown);
    report(tq::kRawMouseLeftUp);
    // The context and the bindings are removed before the checks, because input is local to this
    // test while the rig goes on to the next.
    input.removeContext(context);
    rig->ui.bindings.clear();
    rig->pointer.hardware = false;
    EXPECT_EQ(rig->pointer.hoverTarget ? rig->pointer.hoverTarget->nameId : 0, b.buttons[2]->foreground->nameId);
    ASSERT_EQ(clicks.size(), 1u);
    // Side 1 and slot 2, counted from 0: the third skill, 403.
    EXPECT_EQ(clicks[0], (std::array<int32_t, 2>{1, 2}));
}

TEST_F(HudSkillBarGlTest, HotKeyTextsOfKeysAndPads) {
    tinyxml2::XMLDocument doc;
    // Player 1's first skill has two actions of the same name, one for the keyboard and one for a
    // pad, so the reader has to choose by device and not stop at the first name that matches.
    doc.Parse(R"(<kctx><action name="Skill0_Player1"><input device="Keyboard" key="Q"/><input device="Keyboard" key="Shift"/></action>
        <action name="Skill0_Player1"><input device="Gamepad0" key="Button2"/><input device="Gamepad0" key="North"/></action>
        <action name="Skill1_Player2"><input device="Gamepad1" key="Button9"/></action></kctx>)");
    // The function gives the layout of a side's pad: 3 leads to the Xbox glyph font, and 1 to the
    // PS4 one.
    const PadLayoutOf xbox = [](int) { return 3; };
    const PadLayoutOf other = [](int) { return 1; };
    const tinyxml2::XMLElement& root = *doc.RootElement();
    // Inputs of one action are joined with "+". Pad keys are shortened to the glyph font's
    // characters: Button2 becomes 2 and North becomes n.
    EXPECT_EQ(UIGameSkillButton::hotkeyTextIn(root, 1, 0, false, xbox), "Q+Shift");
    EXPECT_EQ(UIGameSkillButton::hotkeyTextIn(root, 1, 0, true, xbox),
              "[[font=XboxButtonsFont]][[material=BasicFontMaterial]]2+n");
    EXPECT_EQ(UIGameSkillButton::hotkeyTextIn(root, 1, 0, true, other),
              "[[font=PS4ButtonsFont]][[material=BasicFontMaterial]]2+n");
    // Player 2 has an action for skill 1 only, so skill 0 gives an empty text.
    EXPECT_EQ(UIGameSkillButton::hotkeyTextIn(root, 2, 0, true, xbox), "");
    // The shipped context: player 2 has pad 1 only.
    EXPECT_EQ(UIGameSkillButton::hotkeyText(2, 4, false, xbox), "");
    EXPECT_EQ(UIGameSkillButton::hotkeyText(2, 4, true, xbox),
              "[[font=XboxButtonsFont]][[material=BasicFontMaterial]]4+0");
    // On a bar: the pads' glyph kind under the selectors follows the side's pad.
    UISkillBar& b = bar("SkillBarP2.xml", {.side = 2, .skills = skills({101}), .gamepad = true}, xbox);
    std::vector<tq::UIComponent*> found;
    // The glyph lies somewhere below the selector, so it is looked up by name through the subtree.
    b.buttons[0]->selectors[0]->findAllById(tq::hashString("XboxBtn"), found);
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found[0]->active);
    EXPECT_EQ(textOf(b.buttons[0]->hotkeyLabel), "[[font=XboxButtonsFont]][[material=BasicFontMaterial]]0");
}

// Effects of a match of the test's own, as the rules make them.
class HudBuffBarGlTest : public HudSkillBarGlTest {
protected:
    // The match is made over the suite's rig, which is there only once the suite has a context:
    // without one the test is skipped (or failed) before anything reads the rig.
    void SetUp() override {
        HudSkillBarGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Built here and not in the constructor, since it takes references to the rig's bus and
        // resources.
        match.emplace(MatchEnvironment{.clock = tq::GameClock::instance(), .bus = rig->bus,
                                       .resources = &rig->resources, .presentation = &presentation});
    }
    Effect& effect(uint32_t icon, double start, double duration, int ownerSide = 1) {
        return effectOf(*match, icon, start, duration, ownerSide);
    }
    // Makes an effect for any match, with its times set by hand. The fixture owns it through a
    // unique_ptr, so the reference returned stays valid when the vector grows.
    Effect& effectOf(MatchContext& of, uint32_t icon, double start, double duration, int ownerSide = 1) {
        auto& made = effects.emplace_back(std::make_unique<Effect>(of, 1, static_cast<int32_t>(icon), Variant::Basic));
        made->iconId = icon;
        made->startTime = start;
        made->duration = duration;
        // A negative duration means no end and is kept as the end time too; otherwise a start of
        // 45 and a duration of 20 end at 65.
        made->endTime = duration < 0 ? duration : start + duration;
        made->owner = of.player(ownerSide);
        return *made;
    }

    // Declared before match and effects: members are destroyed in reverse, so the effects go
    // first, then the match, then the presentation it refers to.
    NullPresentation presentation;
    std::optional<MatchContext> match;
    std::vector<std::unique_ptr<Effect>> effects;
};

TEST_F(HudBuffBarGlTest, IconsStackLayOutAndMoveUp) {
    UIBuffBar& row = *bar("SkillBarP1.xml", {.side = 1, .skills = skills({101})}).buffBar;
    EXPECT_FALSE(row.isActive());
    // addEffect returns how many effects the icon now stacks. Effects with the same iconId share
    // one icon, and iconId 0 gets none and returns 0.
    EXPECT_EQ(row.addEffect(effect(5, 45, 20)), 1);
    EXPECT_EQ(row.addEffect(effect(5, 46, 20)), 2);
    EXPECT_EQ(row.addEffect(effect(5, 47, 20)), 3);
    EXPECT_EQ(row.addEffect(effect(7, 47, 20)), 1);
    EXPECT_EQ(row.addEffect(effect(0, 47, 20)), 0);
    ASSERT_EQ(row.icons.size(), 2u);
    EXPECT_TRUE(row.isActive());
    EXPECT_FLOAT_EQ(row.icons[1].transform.position.x - row.icons[0].transform.position.x, row.interspace);
    // Seven more bring the stack from 3 to 10. The eleventh, below, still returns 10, which is the
    // most an icon counts.
    for (int i = 3; i < 10; ++i)
        row.addEffect(effect(5, 48, 20));
    EXPECT_EQ(row.addEffect(effect(5, 48, 20)), 10);
    EXPECT_EQ(row.icons[0].count, 10u);
    // The debuff row grows the other way.
    UIBuffBar& debuffs = *bars.back()->debuffBar;
    debuffs.addEffect(effect(5, 45, 20, 2));
    debuffs.addEffect(effect(6, 45, 20, 2));
    // The position falls from icon to icon here, where in the buff row it rises by interspace.
    EXPECT_LT(debuffs.icons[1].transform.position.x, debuffs.icons[0].transform.position.x);
    EXPECT_TRUE(debuffs.icons[0].mirrored);
    // Drawn: icons light the row where they stand.
    rig->frame();
    tq::UIStdComponent& proto = *row.protoIcon;
    EXPECT_EQ(valueOf(&proto, "xmirror"), 0.0f);
    // The first icon's only effect of kind 7 gone: the second moves up.
    Effect& lone = effect(9, 45, 20);
    // The same debuff row under another name, emptied for the next check.
    UIBuffBar& fresh = debuffs;
    fresh.clear();
    fresh.addEffect(lone);
    fresh.addEffect(effect(8, 45, 20, 2));
    const float first = fresh.icons[0].transform.position.x;
    fresh.removeEffect(lone);
    ASSERT_EQ(fresh.icons.size(), 1u);
    EXPECT_EQ(fresh.icons[0].iconId, 8u);
    EXPECT_FLOAT_EQ(fresh.icons[0].transform.position.x, first);
    // The effect of icon 8 was made last, so it is the back of the list. With it gone the row is
    // empty and switches itself off.
    fresh.removeEffect(*effects.back());
    EXPECT_FALSE(fresh.isActive());
}

TEST_F(HudBuffBarGlTest, SweepOfTheEarliestRunningEffect) {
    UIBuffBar& row = *bar("SkillBarP1.xml", {.side = 1, .skills = skills({101})}).buffBar;
    // Now is 50 on the match clock; no length gives no sweep.
    const struct {
        double start;
        double duration;
        float sweep;
    } cases[] = {{50, 7.6, 0.0f}, {48, 14, 2.0f / 14}, {45, -1, 0.0f}, {49, 10, 0.1f}};
    for (const auto& c : cases) {
        // One icon at a time, because the sweep is read from protoIcon, a single picture for the
        // whole row.
        row.clear();
        row.addEffect(effect(5, c.start, c.duration));
        rig->frame();
        EXPECT_NEAR(valueOf(row.protoIcon, "radial"), c.sweep, 1e-5) << c.duration;
    }
    // An ended effect is skipped for the next one of its icon.
    row.clear();
    // This one ended at 40. The next began at 45 and lasts 10, so the sweep is (50 - 45) / 10 =
    // 0.5.
    row.addEffect(effect(5, 30, 10));
    row.addEffect(effect(5, 45, 10));
    rig->frame();
    EXPECT_NEAR(valueOf(row.protoIcon, "radial"), 0.5f, 1e-5);
}

// Pixels that differ between two drawn frames.
int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Counts pixels, not how far apart they are. Both images must have the same size, as a's size
    // bounds the loop.
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i];
    return count;
}

// The match runs on a clock of its own, as in the looks harness: its time is the one shown.
TEST_F(HudBuffBarGlTest, CountdownAndStackDigitsDrawOverTheIconOnTheMatchClock) {
    tq::GameClock own;
    own.channels[kMatchChannel].time.store(50);
    // Far from the 50 of the match's own clock: a row that read the process's clock would find
    // these effects long ended and draw no digits.
    setMatchTime(500);
    MatchContext ownMatch{{.clock = own, .bus = rig->bus, .resources = &rig->resources, .presentation = &presentation}};
    UIBuffBar& row = *bar("SkillBarP1.xml", {.side = 1, .skills = skills({101})}).buffBar;
    // Each begins now (no sweep), so only the digits tell the frames apart.
    auto drawn = [&](std::initializer_list<double> durations) {
        row.clear();
        for (double duration : durations)
            row.addEffect(effectOf(ownMatch, 5, 50, duration));
        rig->frame();
        return rig->target.image();
    };
    const std::vector<uint32_t> plain = drawn({12});
    // No difference at all also shows that 12 seconds left is too long for a countdown, so plain
    // serves as the picture without digits.
    EXPECT_EQ(differing(plain, drawn({-1})), 0) << "no end shows no countdown";
    const std::vector<uint32_t> seven = drawn({7.6});
    EXPECT_GT(differing(plain, seven), 4) << "countdown 7";
    // The seconds are rounded down: 7.6 shows 7 and 6.6 shows 6.
    EXPECT_GT(differing(seven, drawn({6.6})), 4) << "countdown 6 is another digit";
    // Two effects of 12 seconds have no countdown either, so what differs from plain is the
    // stack's digit.
    const std::vector<uint32_t> two = drawn({12, 12});
    EXPECT_GT(differing(plain, two), 3) << "stack count 2";
    EXPECT_GT(differing(two, drawn({12, 12, 12})), 3) << "stack count 3";
}

// The marker a match's presentation makes for a side tells its material the frame's size, whether
// the skill can be cast, the side and the pad's layout.
TEST_F(HudSkillBarGlTest, TheMarkerTellsItsMaterialFrameSideAndPad) {
    // Captured by reference in the presentation's padLayout, so the cases below can change the
    // pad's kind without making a new marker.
    int32_t layout = 3;
    GamePresentation presentation{{.resources = &rig->resources, .ui = &rig->ui, .padLayout = [&](int) { return layout; }}};
    MatchContext match{{.clock = tq::GameClock::instance(), .bus = rig->bus, .resources = &rig->resources, .presentation = &presentation}};
    std::unique_ptr<TargetMarkerView> view = presentation.makeTargetMarker(*match.player(2));
    // The presentation hands out the interface type; the cast reaches the material that the checks
    // read.
    auto* marker = dynamic_cast<HUDTarget*>(view.get());
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(marker->markerMaterial, nullptr);
    const auto value = [&](const char* name) {
        tq::PropertyBase* held = marker->markerMaterial->findProperty(tq::hashString(name));
        // A missing property gives -99 here and not -1, because -1 is a real value of xboxLayout:
        // no pad in use.
        return held ? held->as<float>()->value() : -99.0f;
    };
    marker->setState(true, 1);
    EXPECT_EQ(value("playerID"), 0.0f);
    EXPECT_EQ(value("xboxLayout"), -1.0f);
    EXPECT_EQ(value("enabled"), 1.0f);
    struct Case {
        int side;
        int32_t layout;
        bool pad;
        float playerId, xbox;
    };
    // playerID is the side less one. xboxLayout is 1 for a pad of layout 3, 0 for another layout,
    // and -1 without a pad even though the layout given is 3.
    for (const Case& c : {Case{2, 3, true, 1, 1}, Case{2, 0, true, 1, 0}, Case{1, 3, false, 0, -1}}) {
        layout = c.layout;
        marker->setState(true, c.side);
        marker->setGamepad(c.pad);
        EXPECT_EQ(value("playerID"), c.playerId) << c.side << " " << c.layout;
        EXPECT_EQ(value("xboxLayout"), c.xbox) << c.side << " " << c.layout;
    }
    marker->setState(false, 1);
    EXPECT_EQ(value("enabled"), 0.0f);
    marker->setSize(3, 4);
    EXPECT_EQ(value("width"), 3.0f);
    EXPECT_EQ(value("height"), 4.0f);
}

TEST_F(HudSkillBarGlTest, MissingRequiredPartsAreLoggedAndDoneWithout) {
    tq::test::TempDir dir;
    // A bar with one button and none of the named parts, read from a temporary file; the button
    // itself is the shipped one, reached by its full path.
    const std::string path = dir.write("Bare.xml", R"(<?xml version="1.0"?><component rid="UISkillBar">
        <name>SkillBar</name><interaction/><child rid="file://)" + tq::test::sourceDir() +
        R"(/data/ui/InGame/SkillBar/GameSkillButton.xml"/></component>)");
    // Started before the bar is made, so that whatever reading or setting up logs is caught.
    tq::test::LogCapture log;
    auto* made = tq::resourceCast<UISkillBar>(rig->resources.createInstance(path, false, tq::ResourceOwnership::Caller));
    ASSERT_NE(made, nullptr);
    made->setup({.side = 1, .skills = skills({101})}, {});
    bars.emplace_back(made);
    EXPECT_EQ(made->buffBar, nullptr);
    EXPECT_EQ(made->debuffBar, nullptr);
    EXPECT_TRUE(made->resourceTexts.empty());
    // With no labels to write to, this has to do nothing; the frame at the end shows that the bare
    // bar can be drawn too.
    made->setResourceTexts(1, 2, 3, 4);
    // The quotes are part of the search, so a longer name that merely contains the part's name
    // does not count.
    for (const char* part : {"\"ResourceBar\"", "\"BuffBar\"", "\"DebuffBar\""})
        EXPECT_NE(log.text().find(part), std::string::npos) << part;
    rig->ui.root.addChild(made);
    rig->frame();
}

} // namespace
