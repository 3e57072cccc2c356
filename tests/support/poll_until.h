#pragma once

#include <chrono>
#include <thread>

namespace tq::test {

// For waiting on another thread or process, whose pace no test drives: calls done (which may
// also do one step of the test's own work, such as a frame) until it answers true, pausing
// between calls; false once the time-out has passed without.
template <class Done>
bool pollUntil(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(120),
               std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace tq::test
