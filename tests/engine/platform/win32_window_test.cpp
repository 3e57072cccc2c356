/*
 * Tests the window procedure without creating a window or needing a display. NcCreate binds an
 * object to the static class procedure, and messages sent with window handle 0 then travel through
 * it to the object's windowProc and on to the input operations. RecordingWindow notes both ends of
 * that path: the messages that reach the object and the calls that come out. The last cases use
 * plain windows to check what happens once the bound object is gone and which settings a new
 * window starts with.
 */
#include "engine/platform/win32_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tq::LParam;
using tq::WindowMessage;
using tq::WindowMsg;

// Records what the window procedure hands to the input operations.
class RecordingWindow : public tq::Win32Window {
public:
    // One recorded input operation. Key calls use a and b for the key and its data, moves use them
    // for the position, and buttons fill all four; unused slots stay 0 so that whole calls can be
    // compared.
    struct Call {
        const char* what;
        int a, b, c, d;
        bool operator==(const Call&) const = default;
    };

    tq::LResult windowProc(tq::WindowHandle window, WindowMessage message, tq::WParam wparam,
                           LParam lparam) override {
        // Noted before the base class handles it, so messages also shows those that lead to no
        // input operation.
        messages.push_back(message);
        return Win32Window::windowProc(window, message, wparam, lparam);
    }
    void keyDown(uint32_t key, uint32_t data, LParam) override { calls.push_back({"down", int(key), int(data), 0, 0}); }
    void keyUp(uint32_t key, uint32_t data, LParam) override { calls.push_back({"up", int(key), int(data), 0, 0}); }
    void mouseMove(int x, int y, LParam) override { calls.push_back({"move", x, y, 0, 0}); }
    void mouseButton(int x, int y, int button, int state, LParam) override {
        calls.push_back({"button", x, y, button, state});
    }

    std::vector<WindowMessage> messages;
    std::vector<Call> calls;
};

class Win32WindowTest : public testing::Test {
protected:
    void SetUp() override { serve(window_); }
    // NcCreate carries the object's address in lparam, which is how the static procedure learns
    // whom to serve. The object has to outlive the messages sent to it.
    static void serve(tq::Win32Window& window) {
        tq::Win32Window::staticWindowProc(0, WindowMessage::NcCreate, 0, reinterpret_cast<LParam>(&window));
    }
    static tq::LResult send(WindowMessage message, tq::WParam wparam = 0, LParam lparam = 0) {
        return tq::Win32Window::staticWindowProc(0, message, wparam, lparam);
    }
    RecordingWindow window_;
};

TEST_F(Win32WindowTest, InputMessagesReachTheInputOperations) {
    using M = WindowMessage;
    struct Case {
        M message;
        tq::WParam wparam;
        LParam lparam;
        RecordingWindow::Call call;
    };
    // The key-up row expects both flags of keyData on top of the keycode: 38 + 0x4000 + 0x8000 =
    // 49190. Buttons are numbered -1 for left, 0 for middle and 1 for right, with state 1 for
    // down, 0 for up and 255 for a double click. The move to -5 checks that packed coordinates
    // keep their sign.
    const Case cases[] = {
        {M::KeyDown, 'a', tq::keyData(38, false, false), {"down", 'a', 38, 0, 0}},
        {M::KeyUp, 'a', tq::keyData(38, true, true), {"up", 'a', 38 | 0x4000 | 0x8000, 0, 0}},
        {M::MouseMove, 0, tq::packPoint(-5, 300), {"move", -5, 300, 0, 0}},
        {M::LButtonDown, 0, tq::packPoint(1, 2), {"button", 1, 2, -1, 1}},
        {M::LButtonUp, 0, tq::packPoint(1, 2), {"button", 1, 2, -1, 0}},
        {M::LButtonDblClk, 0, tq::packPoint(1, 2), {"button", 1, 2, -1, 255}},
        {M::RButtonDown, 0, tq::packPoint(3, 4), {"button", 3, 4, 1, 1}},
        {M::RButtonUp, 0, tq::packPoint(3, 4), {"button", 3, 4, 1, 0}},
        {M::MButtonDown, 0, tq::packPoint(5, 6), {"button", 5, 6, 0, 1}},
        {M::MButtonUp, 0, tq::packPoint(5, 6), {"button", 5, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        window_.calls.clear();
        // An input message the object handled answers 1, while the default procedure below answers
        // 0 for Size.
        EXPECT_EQ(send(c.message, c.wparam, c.lparam), 1) << int(c.message);
        ASSERT_EQ(window_.calls.size(), 1u) << int(c.message);
        EXPECT_EQ(window_.calls[0], c.call) << int(c.message);
    }
    // Anything else goes to the default procedure.
    window_.calls.clear();
    EXPECT_EQ(send(M::Size, 0, tq::packPoint(640, 480)), 0);
    EXPECT_TRUE(window_.calls.empty());
}

TEST_F(Win32WindowTest, CloseOnlySetsTheQuitFlag) {
    EXPECT_FALSE(window_.quitRequested());
    EXPECT_EQ(send(WindowMessage::Close), 0);
    EXPECT_TRUE(window_.quitRequested());
    // Nothing was posted: the window is not on its way to destruction.
    WindowMsg msg;
    EXPECT_FALSE(window_.peekMessage(msg));
    // Once the flag is set the object's procedure no longer sees messages.
    send(WindowMessage::KeyDown, 'a', 0);
    EXPECT_TRUE(window_.calls.empty());
}

TEST_F(Win32WindowTest, ClassProcedureFollowsItsTable) {
    // Destroy posts Quit, which ends getMessage's run
    EXPECT_EQ(send(WindowMessage::Destroy), 0);
    WindowMsg msg;
    // getMessage answers false for Quit but still fills in msg, which the next check reads.
    EXPECT_FALSE(window_.getMessage(msg));
    EXPECT_EQ(msg.message, WindowMessage::Quit);
    // Quit itself answers 1
    EXPECT_EQ(send(WindowMessage::Quit), 1);
    // GetMinMaxInfo goes to the object
    window_.messages.clear();
    send(WindowMessage::GetMinMaxInfo);
    // The whole list is compared, so the message must reach the object exactly once.
    EXPECT_EQ(window_.messages, std::vector<WindowMessage>{WindowMessage::GetMinMaxInfo});
}

TEST_F(Win32WindowTest, DispatchHandsPostedMessagesToTheClassProcedure) {
    EXPECT_EQ(window_.windowClass().name, "__WIN32WINDOWOGLSUPPORT");
    window_.postMessage(WindowMessage::KeyDown, 'q', tq::keyData(24, false, false));
    WindowMsg msg;
    ASSERT_TRUE(window_.peekMessage(msg));
    // Posting only queues the message; the object sees it here, and the class procedure's answer
    // comes back through dispatchMessage.
    EXPECT_EQ(window_.dispatchMessage(msg), 1);
    EXPECT_EQ(window_.calls, (std::vector<RecordingWindow::Call>{{"down", 'q', 24, 0, 0}}));
}

TEST(Win32WindowStaticTest, GetMinMaxInfoWithoutAWindowAnswersOne) {
    {
        tq::Win32Window window;
        tq::Win32Window::staticWindowProc(0, WindowMessage::NcCreate, 0, reinterpret_cast<LParam>(&window));
    }  // the served window is gone
    // The destructor must have ended the binding, or this call would reach a dead object. With
    // nobody to serve, GetMinMaxInfo still answers 1, but KeyDown answers 0 instead of the 1 it
    // gets from a live window.
    EXPECT_EQ(tq::Win32Window::staticWindowProc(0, WindowMessage::GetMinMaxInfo, 0, 0), 1);
    EXPECT_EQ(tq::Win32Window::staticWindowProc(0, WindowMessage::KeyDown, 0, 0), 0);
}

TEST(Win32WindowStaticTest, ConstructorAsksForAnSrgbFramebuffer) {
    tq::Win32Window window;
    using A = tq::PixelFormatAttribute;
    // These values come from the constructor alone, as nothing has set pixel format attributes on
    // this window.
    EXPECT_EQ(tq::pixelFormatValue(window.pixelFormatAttributes(), A::ColorBits), 32);
    EXPECT_EQ(tq::pixelFormatValue(window.pixelFormatAttributes(), A::FramebufferSrgbCapable), 1);
    // Without a window no message can come: the loop returns at once.
    window.runMessageLoop(false);
    EXPECT_FALSE(window.quitRequested());
}

} // namespace
