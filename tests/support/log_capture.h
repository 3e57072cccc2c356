#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/log.h"

namespace tq::test {

// Collects every logged line while it lives, instead of standard output; the previous sink comes
// back when it ends. Lines from any thread are kept in the order they were logged.
class LogCapture {
public:
    LogCapture()
        : previous_(setLogSink([this](std::string_view line) {
              std::lock_guard lock(mutex_);
              text_.append(line);
          })) {}
    ~LogCapture() { setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far.
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // Everything logged so far, then forgets it.
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(text_, {});
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    LogSink previous_;
};

} // namespace tq::test
