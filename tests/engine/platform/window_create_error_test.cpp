/*
 * Pins the exact text, title and flags that createErrorMessage gives for each failure code of
 * window creation, and checks that other codes give no text. The expected wording is written out
 * in a table, so a change to a message has to be made here as well.
 */
#include "engine/platform/window_create_error.h"

#include "engine/platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The common ending of the messages for codes 3 to 6; code 2 does without it.
const std::string kAdvice =
    "Try updating your GPU drivers to the latest available. If using an integrated GPU on a "
    "laptop, try running the game with the discrete GPU if available.";

TEST(WindowCreateErrorTest, EachCodeHasItsMessageTitleAndFlags) {
    const uint32_t glFlags = tq::kMessageBoxIconError | tq::kMessageBoxSystemModal;
    struct Case {
        int code;
        int driverMajor;
        std::string text;
        const char* title;
        uint32_t flags;
    };
    // Code 3 appears twice because its text depends on the driver: major version 3 adds the
    // complaint about missing OpenGL 4.0 support, version 4 leaves it out.
    const Case cases[] = {
        {2, 4,
         "Failed to create the main window for the game. Please check you're running Windows Vista, "
         "7, 8, 8.1 or 10 64bit version.",
         "Create Window Error", tq::kMessageBoxIconError},
        {3, 3,
         "Error creating GL 4.0+ Context. Your current GPU driver doesn't support OpenGL 4.0 or "
         "higher. " + kAdvice,
         "GL Error", glFlags},
        {3, 4, "Error creating GL 4.0+ Context. " + kAdvice, "GL Error", glFlags},
        {4, 4,
         "Error initializing OpenGL. Your current GPU driver doesn't seem to support OpenGL. " + kAdvice,
         "GL Error", glFlags},
        {5, 4, "wglChoosePixelFormatARB failed. " + kAdvice, "ChoosePixelFormat Error", glFlags},
        {6, 4, "Error creating GL shared contexts. " + kAdvice, "GL Error", glFlags},
    };
    for (const Case& c : cases) {
        const tq::CreateErrorMessage message = tq::createErrorMessage(c.code, c.driverMajor);
        // Has to stop the test, since comparing a null text with a string below would be
        // undefined.
        ASSERT_NE(message.text, nullptr) << c.code;
        EXPECT_EQ(message.text, c.text) << c.code;
        EXPECT_STREQ(message.title, c.title) << c.code;
        EXPECT_EQ(message.flags, c.flags) << c.code;
    }
    // Codes on both sides of the range 2 to 6 give a null text.
    for (int code : {0, 1, 7})
        EXPECT_EQ(tq::createErrorMessage(code, 4).text, nullptr) << code;
}

} // namespace
