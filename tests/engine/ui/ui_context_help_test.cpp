#include "engine/ui/ui_context_help.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "tests/engine/ui/ui_draw_gl_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using tq::UIComponent;

const tq::NameId kHelpId = tq::hashString("TooltipMouseOver");

// The interface's time for a test: a tween manager, a bus and a string table published as the
// global ones while it lives, over clock channel 5 moved by hand.
struct InterfaceTime {
    InterfaceTime() {
        tq::GameClock::instance().reset();
        for (tq::ClockChannel& channel : tq::GameClock::instance().channels)
            channel.paused = false;
        tq::TweenManager::global = &tweens;
        tq::MessageBus::global = &bus;
        tq::StringTable::current.store(&table);
        tweens.update();
    }
    ~InterfaceTime() {
        tq::StringTable::current.store(nullptr);
        tq::MessageBus::global = nullptr;
        tq::TweenManager::global = nullptr;
    }
    InterfaceTime(const InterfaceTime&) = delete;
    InterfaceTime& operator=(const InterfaceTime&) = delete;

    // Channel 5 moves on; the tweens step and the bus delivers what came due.
    void advance(double seconds) {
        tq::ClockChannel& channel = tq::GameClock::instance().channels[5];
        channel.time.store(channel.time.load() + seconds);
        channel.timeF = static_cast<float>(channel.time.load());
        tweens.update();
        bus.pump();
    }

    tq::TweenManager tweens;
    tq::MessageBus bus;
    tq::StringTable table;
};

// A help component 0.2 by 0.1 on the UI manager's root, two components sharing it, and a mouse
// in slot 0; the bus, the tweens and the string table are this test's, over clock channel 5
// moved by hand.
class UIContextHelpTest : public testing::Test {
protected:
    void SetUp() override {
        tq::UIManager::global = &ui;
        help = new UIComponent;
        help->nameId = kHelpId;
        help->setSize(0.2f, 0.1f);
        help->setAlpha(0.0f, true);
        help->setActive(false);
        ui.root.addChild(help);
        first = owner("First");
        second = owner("Second");
        ui.setPointer(&mouse, 0, true);
        mouse.position = {0.3f, 0.6f, 0};
    }
    void TearDown() override { tq::UIManager::global = nullptr; }

    UIComponent* owner(const std::string& text) {
        auto* c = new UIComponent;
        c->setContextHelp(true);
        c->contextHelp->helpComponent = kHelpId;
        c->contextHelp->token = "TooltipFrameMessage";
        c->contextHelp->text = text;
        ui.root.addChild(c);
        return c;
    }
    void advance(double seconds) { time.advance(seconds); }
    bool shown() const { return help->active && help->alpha > 0.0f; }
    std::string message() const { return table.lookup("TooltipFrameMessage"); }

    InterfaceTime time;
    tq::StringTable& table = time.table;
    tq::UIManager ui;
    tq::UIPointer mouse;
    UIComponent* help = nullptr;
    UIComponent* first = nullptr;
    UIComponent* second = nullptr;
};

TEST_F(UIContextHelpTest, ShowsAfterTheDelayOnly) {
    first->onPointerIn(&mouse);
    advance(0.4);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(table.contains("TooltipFrameMessage"));
    // Left before the delay: the timer is disarmed and nothing shows later.
    first->onPointerOut(&mouse);
    advance(0.4);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(table.contains("TooltipFrameMessage"));
    // Rested for the whole delay: the text is stored, the help fades in beside the pointer.
    first->onPointerIn(&mouse);
    advance(0.5);
    advance(0.2);
    EXPECT_EQ(message(), "First");
    EXPECT_TRUE(shown());
    EXPECT_FLOAT_EQ(help->alpha, 1.0f);
    // Leaving fades it out.
    first->onPointerOut(&mouse);
    advance(0.2);
    EXPECT_FALSE(shown());
}

TEST_F(UIContextHelpTest, PointerMovedOnShowsTheSecondTextOnly) {
    first->onPointerIn(&mouse);
    advance(0.3);
    first->onPointerOut(&mouse);
    second->onPointerIn(&mouse);
    advance(0.3);
    EXPECT_FALSE(table.contains("TooltipFrameMessage"));
    advance(0.3);
    advance(0.2);
    EXPECT_EQ(message(), "Second");
    EXPECT_TRUE(shown());
}

// The help's top-left corner at the pointer plus the offsets, pushed back inside the right and
// bottom edges of its area (here the unit square).
TEST_F(UIContextHelpTest, PlacedBesideThePointerInsideItsArea) {
    struct Case {
        const char* what;
        float px, py, offsetX, offsetY;
        float x, y;
    };
    const Case cases[] = {
        {"free", 0.3f, 0.6f, 0, 0, 0.4f, 0.55f},
        {"offsets", 0.3f, 0.6f, 0.05f, -0.1f, 0.45f, 0.45f},
        {"right edge", 0.95f, 0.6f, 0, 0, 0.9f, 0.55f},
        {"bottom edge", 0.3f, 0.02f, 0, 0, 0.4f, 0.05f},
    };
    for (const Case& k : cases) {
        mouse.position = {k.px, k.py, 0};
        first->contextHelp->offsetX = k.offsetX;
        first->contextHelp->offsetY = k.offsetY;
        first->onPointerIn(&mouse);
        advance(0.5);
        EXPECT_NEAR(help->localTransform.position.x, k.x, 1e-5f) << k.what;
        EXPECT_NEAR(help->localTransform.position.y, k.y, 1e-5f) << k.what;
        first->onPointerOut(&mouse);
        advance(0.2);
    }
    // At the right edge the box ends exactly there.
    mouse.position = {0.99f, 0.6f, 0};
    first->contextHelp->offsetX = first->contextHelp->offsetY = 0;
    first->onPointerIn(&mouse);
    advance(0.5);
    EXPECT_NEAR(help->getOwnBounds().maxX, 1.0f, 1e-5f);
    first->onPointerOut(&mouse);
    advance(0.2);
    // Without repositioning the help shows where it stands.
    first->contextHelp->reposition = false;
    help->localTransform.position = {0.5f, 0.5f, 0};
    first->onPointerIn(&mouse);
    advance(0.5);
    advance(0.2);
    EXPECT_TRUE(shown());
    EXPECT_EQ(help->localTransform.position, (tq::Vector3{0.5f, 0.5f, 0}));
}

TEST_F(UIContextHelpTest, FocusedPointerStartsNoTimer) {
    mouse.focusMode = true;
    first->onPointerIn(&mouse);
    advance(1.0);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(table.contains("TooltipFrameMessage"));
}

// A hovered owner that is hidden, deactivated or destroyed takes its help away.
TEST_F(UIContextHelpTest, OwnerGoneWhileHoveredHidesTheHelp) {
    const std::pair<const char*, std::function<void(UIComponent*)>> cases[] = {
        {"hidden", [](UIComponent* c) { c->setVisible(false); }},
        {"parent hidden", [](UIComponent* c) { c->setParentVisible(false); }},
        {"deactivated", [](UIComponent* c) { c->setActive(false); }},
        {"deactivated quietly", [](UIComponent* c) { c->setActiveQuietly(false); }},
        {"destroyed", [](UIComponent* c) { delete c; }},
    };
    for (const auto& [what, action] : cases) {
        UIComponent* c = owner(what);
        c->onPointerIn(&mouse);
        advance(0.5);
        advance(0.2);
        ASSERT_TRUE(shown()) << what;
        action(c);
        advance(0.2);
        EXPECT_FALSE(shown()) << what;
    }
    // Not hovered: hiding the owner leaves a help shown for another one alone.
    first->onPointerIn(&mouse);
    advance(0.7);
    second->setVisible(false);
    advance(0.2);
    EXPECT_TRUE(shown());
}

// A copy takes the settings, with a timer of its own.
TEST_F(UIContextHelpTest, CopiedRecordHasItsOwnTimer) {
    first->contextHelp->delay = 0.25;
    first->onPointerIn(&mouse);
    UIComponent* copy = static_cast<UIComponent*>(first->clone());
    ASSERT_NE(copy->contextHelp, nullptr);
    EXPECT_EQ(copy->contextHelp->text, "First");
    EXPECT_EQ(copy->contextHelp->delay, 0.25);
    EXPECT_FALSE(copy->contextHelp->timer.active());
    delete copy;
    advance(0.3);
    EXPECT_EQ(message(), "First");
}

// The sample's two pictures share the framed tooltip; the pointer rests on the right one.
class UIContextHelpGlTest : public tq::test::UIDrawGlTest {
protected:
    void SetUp() override {
        UIDrawGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        time = std::make_unique<InterfaceTime>();
        auto* sample =
            tq::resourceCast<UIComponent>(manager.get(tq::test::sourceDir() + "/data/ui/Samples/Tooltip.xml"));
        ASSERT_NE(sample, nullptr);
        sample->release();
        ui->root.addChild(sample);
        auto* picture = ui->root.findByName<tq::UIStdComponent>("HelpedRight");
        ASSERT_NE(picture, nullptr);
        ui->root.transformState = picture->transformState;
        ui->root.initView();
        ui->setPointer(&mouse, 0, true);
    }
    void TearDown() override {
        UIDrawGlTest::TearDown();
        time.reset();
    }
    void advance(double seconds) { time->advance(seconds); }
    // Pixels of the tooltip's background colour.
    int cyanPixels() {
        int n = 0;
        for (int y = 0; y < static_cast<int>(kSide); ++y)
            for (int x = 0; x < static_cast<int>(kSide); ++x)
                n += pixel(x, y) == 0xFF00FFFFu;
        return n;
    }

    std::unique_ptr<InterfaceTime> time;
    tq::UIPointer mouse;
};

TEST_F(UIContextHelpGlTest, TooltipShowsTheHoveredWordsBesideThePointer) {
    ui->setPointerPosition(&mouse, 0.25f, 0.3f);
    advance(0.3);
    ui->setPointerPosition(&mouse, 0.75f, 0.3f);
    drawFrame();
    EXPECT_EQ(cyanPixels(), 0);
    advance(0.3);
    advance(0.3);
    advance(0.3);
    drawFrame();
    auto* help = ui->root.findByName<UIComponent>("TooltipMouseOver");
    auto* words = ui->root.findByName<tq::UITextComponent>("TooltipText");
    ASSERT_NE(help, nullptr);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text(), "The right one");
    EXPECT_FLOAT_EQ(help->alpha, 1.0f);
    EXPECT_GT(cyanPixels(), 50);
    // Pushed back inside the right edge: the frame (the corners' extent about its position)
    // ends at the edge of the screen.
    tq::UIRect r;
    help->getBounds(r);
    EXPECT_NEAR(help->localTransform.position.x + r.maxX, 1.0f, 1e-4f);
    // Leaving fades it out.
    ui->setPointerPosition(&mouse, 0.5f, 0.05f);
    advance(0.3);
    drawFrame();
    EXPECT_EQ(cyanPixels(), 0);
}

} // namespace
