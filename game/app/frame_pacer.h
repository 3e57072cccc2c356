#pragma once

#include <cstdint>
#include <functional>

// Keeps the frame loop at the display's rate where the display offers no swap control, so that a
// game idling at a menu does not draw hundreds of frames a second and burn a core: each frame
// ends no sooner than one refresh period after the previous one, by sleeping. With swap control
// the swap itself waits, and nothing is done here.
class FramePacer {
public:
    // Nanoseconds on a steady clock.
    using Clock = std::function<int64_t()>;
    // Sleeps until the given time on that clock.
    using SleepUntil = std::function<void(int64_t)>;

    static constexpr uint32_t kDefaultRefresh = 60;

    FramePacer(Clock now, SleepUntil sleepUntil);
    // The steady clock and a real sleep.
    FramePacer();

    // Paces when the display has no swap control, at its refresh rate in Hz (0, unknown: 60).
    void configure(bool swapControl, uint32_t refreshHz);
    // At the end of each frame: waits until a period has passed since the previous frame ended.
    // A frame that took longer than a period does not wait, and the next period starts from it.
    void endFrame();

    int64_t period() const { return period_; }

private:
    Clock now_;
    SleepUntil sleepUntil_;
    int64_t period_ = 0;  // 0: no pacing
    int64_t last_ = 0;
    bool started_ = false;
};
