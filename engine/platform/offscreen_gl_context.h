#pragma once

#include <string>

namespace tq {

// An OpenGL 4.5 core context current on the creating thread, drawing into a small pbuffer of its
// own on the X display that DISPLAY names, for programs that draw without a window (tools, fuzz
// targets) into framebuffers of their own. It leaves no context current when it ends.
class OffscreenGlContext {
public:
    OffscreenGlContext();
    ~OffscreenGlContext();
    OffscreenGlContext(const OffscreenGlContext&) = delete;
    OffscreenGlContext& operator=(const OffscreenGlContext&) = delete;

    // False when there is no display or the driver refuses; error() says which.
    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned long drawable_ = 0;
    std::string error_;
};

} // namespace tq
