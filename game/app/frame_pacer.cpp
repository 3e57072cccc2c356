/*
 * Holds frames to a fixed period by sleeping out what remains of it. configure sets the period,
 * and endFrame, called once per frame, measures against the end it last recorded.
 */
#include "game/app/frame_pacer.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

constexpr int64_t kSecond = 1'000'000'000;

int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepUntilSteady(int64_t when) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(when)));
}

} // namespace

FramePacer::FramePacer(Clock now, SleepUntil sleepUntil) : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}

FramePacer::FramePacer() : FramePacer(steadyNow, sleepUntilSteady) {}

void FramePacer::configure(bool swapControl, uint32_t refreshHz) {
    // 60 Hz gives 16,666,666 ns.
    period_ = swapControl ? 0 : kSecond / (refreshHz > 0 ? refreshHz : kDefaultRefresh);
    started_ = false;
}

void FramePacer::endFrame() {
    if (period_ == 0)
        return;
    const int64_t now = now_();
    const int64_t due = last_ + period_;
    if (started_ && now < due) {
        sleepUntil_(due);
        // Keeps the due time, not the later wake-up, so that oversleeping does not add up from
        // frame to frame.
        last_ = due;
    } else {
        last_ = now;
    }
    started_ = true;
}
