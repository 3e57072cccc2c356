#include "game/app/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSixtieth = 1'000'000'000 / 60;

// A pacer on a clock the test moves: a frame "takes" time by advancing it, and a sleep moves it
// to the time slept until, noting that time.
class FramePacerTest : public testing::Test {
protected:
    void frame(int64_t took) {
        now += took;
        pacer.endFrame();
    }

    int64_t now = 1000 * kMs;
    std::vector<int64_t> sleeps;
    FramePacer pacer{[this] { return now; },
                     [this](int64_t until) {
                         sleeps.push_back(until);
                         now = until;
                     }};
};

TEST_F(FramePacerTest, WithoutSwapControlAFrameWaitsForTheRestOfItsPeriod) {
    pacer.configure(false, 0);
    EXPECT_EQ(pacer.period(), kSixtieth);
    frame(2 * kMs);  // the first frame has no previous one to wait for
    const int64_t first = now;
    EXPECT_TRUE(sleeps.empty());
    frame(2 * kMs);
    EXPECT_EQ(sleeps, (std::vector<int64_t>{first + kSixtieth}));
    // A frame longer than a period does not wait; the next period starts where it ended.
    frame(20 * kMs);
    EXPECT_EQ(sleeps.size(), 1u);
    const int64_t late = now;
    frame(5 * kMs);
    EXPECT_EQ(sleeps.back(), late + kSixtieth);
}

TEST_F(FramePacerTest, RefreshRateSetsThePeriodAndSwapControlTurnsItOff) {
    pacer.configure(false, 75);
    EXPECT_EQ(pacer.period(), 1'000'000'000 / 75);
    frame(1 * kMs);
    frame(1 * kMs);
    EXPECT_EQ(sleeps.size(), 1u);
    // With swap control the swap waits for the display: nothing waits here.
    pacer.configure(true, 75);
    EXPECT_EQ(pacer.period(), 0);
    for (int i = 0; i < 5; ++i)
        frame(1 * kMs);
    EXPECT_EQ(sleeps.size(), 1u);
}

} // namespace
