/*
 * Drives simulated X11 mouse events through a real window and checks what comes out at the far
 * end. The window procedure hands messages to the mouse feed, which writes into the input manager;
 * the context pushed in SetUp turns those records into actions for the dispatcher, and dispatching
 * them moves and presses the UI pointer over a loaded menu. The component's reports return over a
 * message bus into received_. The interface sees nothing until the test dispatches, so each step
 * first pumps the window until the expected state has arrived.
 */
#include "engine/ui/ui_manager.h"

#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "tests/engine/platform/window_gl_fixture.h"
#include "tests/support/scoped_global_bus.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <vector>

namespace {

using tq::UIComponent;

constexpr int32_t kLeftClick = 43;

// The game's window as far as the mouse goes.
class MouseWindow : public tq::Win32Window {
public:
    tq::LResult windowProc(tq::WindowHandle window, tq::WindowMessage message, tq::WParam wparam,
                           tq::LParam lparam) override {
        // A message the feed takes is answered with 0 and goes no further; the base class sees
        // just those the feed declines.
        return mouse.handleWindowMessage(message, wparam, lparam, input) ? 0
                                                                          : Win32Window::windowProc(window, message, wparam, lparam);
    }

    tq::InputManager input;
    tq::RawInputMouseFeed mouse;
};

// The user's mouse, through the X server, the mouse feed, the interface's input context and the
// action dispatcher, to a component of the sample menu and out on the bus.
class UIInputGlTest : public tq::test::WindowGlFixture {
protected:
    void SetUp() override {
        WindowGlFixture::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone, so it is
        // checked again before the window is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(window_.create(kWidth, kHeight, 0), 0);
        window_.mouse.enumerate(window_.windowHandle());
        window_.mouse.attachWindow(window_.windowHandle(), tq::CursorClip::Unclipped, tq::CursorTrap::Free);
        // Scales client pixels to the range 0 to 1: pixel 160 of 320 becomes 0.5, and pixel 60 of
        // 240 becomes 0.25, which counted from the bottom is the layout's 0.75.
        window_.input.setAxisScale(tq::kDeviceMouse, tq::kKeyCursor, {1.0f / kWidth, 1.0f / kHeight, 1.0f});
        window_.input.setDispatcher(&dispatcher_);
        context_ = tq::resourceCast<tq::InputContext>(manager_.get(tq::test::sourceDir() + "/data/input/ui.kctx"));
        ASSERT_NE(context_, nullptr);
        window_.input.pushContext(context_, 2);
        tq::InputActionDispatcher::global = &dispatcher_;
        ui_.bindInputActions();
        pointer_.hardware = true;
        ui_.setPointer(&pointer_, 0, true);
        auto* menu = tq::resourceCast<UIComponent>(manager_.get(tq::test::sourceDir() + "/data/ui/Samples/FocusMenu.xml"));
        ASSERT_NE(menu, nullptr);
        menu->release();
        ui_.root.addChild(menu);
        for (const tq::NameId id : {tq::ui_message::kOnPointerIn, tq::ui_message::kOnPointerDown, tq::ui_message::kOnPointerUp})
            subscriptions_.push_back(bus_.subscribe(id, tq::hashString("ItemB"), [this](const tq::Message& m) {
                received_.push_back(m);
                return true;
            }));
    }
    void TearDown() override {
        window_.input.removeContext(context_);
        ui_.bindings.clear();
        // The dispatcher is a member of the fixture, so the global pointer must not outlive this
        // test.
        tq::InputActionDispatcher::global = nullptr;
        WindowGlFixture::TearDown();
    }

    // Waits until the window has handled what the X server sent, then delivers the actions.
    void deliverWhen(const std::function<bool()>& arrived) {
        // Makes the X server process the events sent so far before the window is pumped for them.
        XSync(driver_, False);
        // A failed wait ends this helper before it dispatches, but not the test that called it.
        ASSERT_TRUE(pumpUntil(window_, arrived));
        dispatcher_.dispatch();
    }

    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kHeight = 240;
    MouseWindow window_;
    tq::ResourceManager manager_;
    tq::InputContext* context_ = nullptr;
    tq::InputActionDispatcher dispatcher_;
    tq::MessageBus bus_;
    tq::test::ScopedGlobalBus published_{&bus_};
    tq::UIManager ui_;
    tq::UIPointer pointer_;
    // Declared after bus_, so the subscriptions are destroyed before the bus they were made on.
    std::vector<tq::Subscription> subscriptions_;
    std::vector<tq::Message> received_;
};

TEST_F(UIInputGlTest, MouseMoveAndClickReachTheComponentUnderThePointer) {
    // ItemB stands at (0.5, 0.75) of the layout: client pixel (160, 60), y down.
    XWarpPointer(driver_, None, window_.windowHandle(), 0, 0, 0, 0, 158, 60);
    // The warp leaves the cursor at x 158 and this motion adds 2, giving the 160 that the wait
    // looks for.
    XTestFakeRelativeMotionEvent(driver_, 2, 0, CurrentTime);
    // Held by reference, so the wait sees the record change while the window is pumped.
    const tq::AxisRecord& cursor = *window_.input.axisRecord(tq::kDeviceMouse, tq::kKeyCursor);
    deliverWhen([&] { return cursor.value[0] == 160; });
    EXPECT_NEAR(pointer_.position.x, 0.5f, 0.01f);
    EXPECT_NEAR(pointer_.position.y, 0.75f, 0.01f);
    ASSERT_NE(pointer_.hoverTarget, nullptr);
    EXPECT_EQ(pointer_.hoverTarget->nameId, tq::hashString("ItemB"));

    const auto button = [&](bool press) {
        // Each press or release is sent and waited for by itself, so the two are dispatched
        // separately and in order.
        XTestFakeButtonEvent(driver_, 1, press, CurrentTime);
        const int wanted = press ? tq::kStateDown : tq::kStateUp;
        deliverWhen([&] { return window_.input.keyRecord(tq::kDeviceMouse, kLeftClick)->state == wanted; });
    };
    button(true);
    button(false);
    // The move accounts for the first message and the two button steps for one each.
    ASSERT_EQ(received_.size(), 3u);
    EXPECT_EQ(received_[0].id, tq::ui_message::kOnPointerIn);
    EXPECT_EQ(received_[1].id, tq::ui_message::kOnPointerDown);
    EXPECT_EQ(received_[2].id, tq::ui_message::kOnPointerUp);
    EXPECT_TRUE(tq::isUIClick(received_[2], 0));
}

} // namespace
