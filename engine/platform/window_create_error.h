#pragma once

#include <cstdint>

namespace tq {

// Error codes of Win32Window::create and queryGlVersion; 0 is success.
enum WindowCreateError : int {
    kCreateOk = 0,
    kCreateClassFailed = 1,
    kCreateWindowFailed = 2,
    kCreateContextFailed = 3,
    kCreateLoaderFailed = 4,
    kCreatePixelFormatFailed = 5,
    kCreateSharedContextFailed = 6,
};

struct CreateErrorMessage {
    const char* text = nullptr;  // null: the code has no message box
    const char* title = nullptr;
    uint32_t flags = 0;          // MessageBoxFlag values
};

// The message box that tells the user why the window could not be made. driverMajorVersion is
// the major OpenGL version the driver reported before the failure (0 when unknown).
CreateErrorMessage createErrorMessage(int code, int driverMajorVersion);

} // namespace tq
