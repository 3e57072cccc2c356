#pragma once

#include "engine/platform/message_box.h"
#include "engine/platform/win32_window.h"

#include "tests/support/gl_test_context.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tq::test {

// A second client of the X server that plays the user and the window manager, and a sink that
// records message boxes instead of showing them.
class WindowGlFixture : public GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        setenv("ALSOFT_DRIVERS", "null", 0);
        driver_ = XOpenDisplay(nullptr);
        ASSERT_NE(driver_, nullptr);
        setMessageBoxSink([this](const MessageBoxRecord& record) {
            boxes_.push_back(record);
            return MessageBoxAnswer::Ok;
        });
    }
    void TearDown() override {
        setMessageBoxSink({});
        if (driver_)
            XCloseDisplay(driver_);
    }

    // Handles the window's messages until done() holds; false when nothing arrives for seconds.
    static bool pumpUntil(Win32Window& window, const std::function<bool()>& done) {
        auto* display = static_cast<Display*>(window.nativeDisplay());
        WindowMsg msg;
        for (;;) {
            while (window.peekMessage(msg))
                window.dispatchMessage(msg);
            if (done())
                return true;
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            if (poll(&ready, 1, 5000) <= 0)
                return false;
        }
    }

    // Delivers an event to the window as if the server had made it.
    void send(const Win32Window& window, XEvent event, long mask) {
        event.xany.window = window.windowHandle();
        XSendEvent(driver_, window.windowHandle(), False, mask, &event);
        XSync(driver_, False);
    }

    void sendClose(const Win32Window& window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.message_type = XInternAtom(driver_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(driver_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        send(window, event, NoEventMask);
    }

    Display* driver_ = nullptr;
    std::vector<MessageBoxRecord> boxes_;
};

} // namespace tq::test
