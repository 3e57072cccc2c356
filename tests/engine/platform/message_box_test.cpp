/*
 * Covers message boxes at three levels. With a sink installed, tq::messageBox() passes its record
 * to the sink and returns the sink's answer, so that test opens no window. The layout and the
 * dismissing answer are checked as plain functions of text, flags and sizes. The GL tests open
 * real dialogs, and a second X connection plays the user: its events are sent before run() is
 * called, wait in the dialog's queue and then decide what run() returns.
 */
#include "engine/platform/message_box.h"
#include "engine/platform/message_dialog.h"

#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using tq::MessageBoxAnswer;
using tq::MessageBoxRecord;

class MessageBoxTest : public testing::Test {
protected:
    void SetUp() override {
        // The sink is process-wide and holds this fixture's address, so TearDown() has to remove
        // it before the fixture is destroyed.
        tq::setMessageBoxSink([this](const MessageBoxRecord& record) {
            records_.push_back(record);
            return MessageBoxAnswer::No;
        });
    }
    void TearDown() override { tq::setMessageBoxSink({}); }
    std::vector<MessageBoxRecord> records_;
};

TEST_F(MessageBoxTest, SinkRecordsTheBoxAndAnswersForTheUser) {
    tq::test::LogCapture capture;
    // Both captures have to be running before the call, since the box is logged during it.
    testing::internal::CaptureStderr();
    const MessageBoxAnswer answer = tq::messageBox("The text.", "A title",
                                                   tq::kMessageBoxIconError | tq::kMessageBoxSystemModal);
    const std::string out = capture.take();
    const std::string err = testing::internal::GetCapturedStderr();
    // The flags ask for no Yes and No buttons, yet No comes back: the sink's answer is returned as
    // it is.
    EXPECT_EQ(answer, MessageBoxAnswer::No);
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0].title, "A title");
    EXPECT_EQ(records_[0].text, "The text.");
    EXPECT_EQ(records_[0].flags, tq::kMessageBoxIconError | tq::kMessageBoxSystemModal);
    // Logged as a line of its own in both streams, whatever shows the box.
    EXPECT_EQ(out, "\nA title: The text.");
    EXPECT_EQ(err, "A title: The text.\n");
}

TEST(MessageDialogLayoutTest, TextWrapsAtWordsAndButtonsFitInside) {
    const std::string longWord(70, 'x');
    const std::string text = "first paragraph\n" + std::string(30, 'a') + " " + std::string(40, 'b') + " " + longWord;
    // The expected lines break at 64 characters. The a and b words would need 30 + 1 + 40 = 71, so
    // they part at the space; the 70 x's have no space and split into 64 and 6. The line break in
    // the text is kept.
    const tq::MessageDialogLayout layout = tq::layoutMessageDialog(text, tq::kMessageBoxYesNoCancel, 6, 13);
    const std::vector<std::string> lines = {"first paragraph", std::string(30, 'a'), std::string(40, 'b'),
                                            std::string(64, 'x'), std::string(6, 'x')};
    EXPECT_EQ(layout.lines, lines);
    ASSERT_EQ(layout.buttons.size(), 3u);
    EXPECT_EQ(layout.buttons[0].answer, MessageBoxAnswer::Yes);
    EXPECT_EQ(layout.buttons[1].answer, MessageBoxAnswer::No);
    EXPECT_EQ(layout.buttons[2].answer, MessageBoxAnswer::Cancel);
    for (const auto& button : layout.buttons) {
        EXPECT_GE(button.x, 0);
        EXPECT_LE(button.x + button.width, layout.width);
        EXPECT_LE(button.y + button.height, layout.height);
        // The text has five lines of height 13, so this is the top of the last one, and the
        // buttons must start lower.
        EXPECT_GT(button.y, layout.margin + 4 * 13);  // below the text
    }
    EXPECT_EQ(tq::layoutMessageDialog("Short.", tq::kMessageBoxOk, 6, 13).buttons.size(), 1u);
}

TEST(MessageDialogLayoutTest, DismissingCancelsWhenThereIsACancelButton) {
    // The icon bits are combined with the button choice in both cases and must not affect the
    // answer.
    EXPECT_EQ(tq::dismissAnswer(tq::kMessageBoxYesNoCancel | tq::kMessageBoxIconWarning), MessageBoxAnswer::Cancel);
    EXPECT_EQ(tq::dismissAnswer(tq::kMessageBoxOk | tq::kMessageBoxIconError), MessageBoxAnswer::Ok);
}

class MessageDialogGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        driver_ = XOpenDisplay(nullptr);
        ASSERT_NE(driver_, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown() even when SetUp() fails, so the connection may still be null
        // here.
        if (driver_)
            XCloseDisplay(driver_);
    }

    // Sends an event to the dialog from another client, the way the server would deliver it.
    void send(const tq::MessageDialog& dialog, XEvent event, long mask) {
        event.xany.window = dialog.windowId();
        event.xany.display = driver_;
        XSendEvent(driver_, dialog.windowId(), False, mask, &event);
        // Waits until the server has handled the event, so that it is on its way to the dialog
        // before the test calls run().
        XSync(driver_, False);
    }
    void pressKey(const tq::MessageDialog& dialog, KeySym key) {
        XEvent event{};
        event.xkey.type = KeyPress;
        // X key events carry a keycode, not a keysym, so the key is looked up in the server's
        // current keyboard mapping.
        event.xkey.keycode = XKeysymToKeycode(driver_, key);
        event.xkey.same_screen = True;
        send(dialog, event, KeyPressMask);
    }

    Display* driver_ = nullptr;
};

TEST_F(MessageDialogGlTest, KeysClicksAndClosingGiveTheirAnswers) {
    const uint32_t yesNoCancel = tq::kMessageBoxYesNoCancel | tq::kMessageBoxIconWarning;
    {
        // Return takes the default (first) button
        tq::MessageDialog dialog({"Question", "Save it?", yesNoCancel});
        ASSERT_TRUE(dialog.ok());
        pressKey(dialog, XK_Return);
        EXPECT_EQ(dialog.run(), MessageBoxAnswer::Yes);
    }
    {
        // Escape dismisses
        tq::MessageDialog dialog({"Question", "Save it?", yesNoCancel});
        pressKey(dialog, XK_Escape);
        EXPECT_EQ(dialog.run(), MessageBoxAnswer::Cancel);
    }
    {
        // a click on the second button
        tq::MessageDialog dialog({"Question", "Save it?", yesNoCancel});
        // The click goes to the middle of the rectangle the dialog itself reports, so the test
        // does not depend on font or button sizes.
        const auto& no = dialog.layout().buttons[1];
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.button = Button1;
        event.xbutton.x = no.x + no.width / 2;
        event.xbutton.y = no.y + no.height / 2;
        event.xbutton.same_screen = True;
        send(dialog, event, ButtonPressMask);
        EXPECT_EQ(dialog.run(), MessageBoxAnswer::No);
    }
    {
        // the window manager's close request on a box with only OK
        tq::MessageDialog dialog({"Notice", "Done.", tq::kMessageBoxOk});
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.message_type = XInternAtom(driver_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        // By X convention a close request is a WM_PROTOCOLS client message whose first long is the
        // WM_DELETE_WINDOW atom; format 32 selects the long array.
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(driver_, "WM_DELETE_WINDOW", False));
        // With an empty mask the X server delivers the event to the client that created the
        // window, whatever events that client selected.
        send(dialog, event, NoEventMask);
        EXPECT_EQ(dialog.run(), MessageBoxAnswer::Ok);
    }
}

TEST_F(MessageDialogGlTest, WindowCarriesTheTitle) {
    tq::MessageDialog dialog({"GL Error", "Some text.", tq::kMessageBoxIconError});
    ASSERT_TRUE(dialog.ok());
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(driver_, dialog.windowId(), &name));
    EXPECT_STREQ(name, "GL Error");
    // XFetchName() allocates the string, and the caller has to release it with XFree().
    XFree(name);
}

} // namespace
