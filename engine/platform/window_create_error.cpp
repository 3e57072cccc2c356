/*
 * Turns a window-creation error code into the text, title and flags of the message box that
 * explains it. The result only points at string literals, so it can be copied and kept without
 * anyone owning the text. The driver's major version changes the wording for a failed context and
 * plays no part in the other cases.
 */
#include "engine/platform/window_create_error.h"

#include "engine/platform/message_box.h"

namespace tq {
namespace {

// Shared by the four OpenGL failures; a failed window gets the error icon without the system-modal
// flag.
constexpr uint32_t kGlErrorFlags = kMessageBoxIconError | kMessageBoxSystemModal;

} // namespace

CreateErrorMessage createErrorMessage(int code, int driverMajorVersion) {
    switch (code) {
    case kCreateWindowFailed:
        return {"Failed to create the main window for the game. Please check you're running "
                "Windows Vista, 7, 8, 8.1 or 10 64bit version.",
                "Create Window Error", kMessageBoxIconError};
    case kCreateContextFailed:
        // A driver that reported 3.3 passes 3 and gets the text saying it lacks OpenGL 4.0; one
        // that reported 4.6 passes 4 and gets the advice alone. An unknown version is 0, so it
        // takes the first text too.
        if (driverMajorVersion < 4)
            return {"Error creating GL 4.0+ Context. Your current GPU driver doesn't support OpenGL "
                    "4.0 or higher. Try updating your GPU drivers to the latest available. If using "
                    "an integrated GPU on a laptop, try running the game with the discrete GPU if "
                    "available.",
                    "GL Error", kGlErrorFlags};
        return {"Error creating GL 4.0+ Context. Try updating your GPU drivers to the latest "
                "available. If using an integrated GPU on a laptop, try running the game with the "
                "discrete GPU if available.",
                "GL Error", kGlErrorFlags};
    case kCreateLoaderFailed:
        return {"Error initializing OpenGL. Your current GPU driver doesn't seem to support OpenGL. "
                "Try updating your GPU drivers to the latest available. If using an integrated GPU "
                "on a laptop, try running the game with the discrete GPU if available.",
                "GL Error", kGlErrorFlags};
    case kCreatePixelFormatFailed:
        return {"wglChoosePixelFormatARB failed. Try updating your GPU drivers to the latest "
                "available. If using an integrated GPU on a laptop, try running the game with the "
                "discrete GPU if available.",
                "ChoosePixelFormat Error", kGlErrorFlags};
    case kCreateSharedContextFailed:
        return {"Error creating GL shared contexts. Try updating your GPU drivers to the latest "
                "available. If using an integrated GPU on a laptop, try running the game with the "
                "discrete GPU if available.",
                "GL Error", kGlErrorFlags};
    // Success, kCreateClassFailed and unknown codes end here with a null text, which callers must
    // check before showing a box.
    default: return {};
    }
}

} // namespace tq
