#include "game/app/frame_readouts.h"

#include "engine/core/string_table.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMs = 1'000'000;

TEST(FrameReadoutsTest, RefreshOnEveryTenthFrameWithTheMeanOfTheTen) {
    tq::StringTable table;
    FrameReadouts readouts;
    for (uint64_t frame = 1; frame <= 9; ++frame) {
        readouts.addFrame(kMs + kMs / 2, 16 * kMs + 7 * kMs / 10);
        EXPECT_FALSE(readouts.refresh(frame, &table)) << frame;
    }
    EXPECT_FALSE(table.contains("FPS"));
    readouts.addFrame(kMs + kMs / 2, 16 * kMs + 7 * kMs / 10);
    ASSERT_TRUE(readouts.refresh(10, &table));
    // 167 ms over ten frames: 16 ms each, so 62 frames per second; 15 ms of CPU time: 1 ms.
    EXPECT_EQ(table.lookup("FGPUTime"), "16");
    EXPECT_EQ(table.lookup("FCPUTime"), "1");
    EXPECT_EQ(table.lookup("FPS"), "62");

    // The next ten frames start from nothing.
    for (uint64_t frame = 11; frame <= 20; ++frame) {
        readouts.addFrame(2 * kMs, 4 * kMs);
        readouts.refresh(frame, &table);
    }
    EXPECT_EQ(table.lookup("FGPUTime"), "4");
    EXPECT_EQ(table.lookup("FCPUTime"), "2");
    EXPECT_EQ(table.lookup("FPS"), "250");
}

TEST(FrameReadoutsTest, GpuTimeBelowOneMillisecondShowsZeroFps) {
    tq::StringTable table;
    FrameReadouts readouts;
    for (int frame = 0; frame < 10; ++frame)
        readouts.addFrame(kMs / 2, kMs - 1);
    ASSERT_TRUE(readouts.refresh(30, &table));
    EXPECT_EQ(readouts.gpuMilliseconds(), 0);
    EXPECT_EQ(table.lookup("FPS"), "0");
    // Without a table the readouts are still computed.
    EXPECT_TRUE(readouts.refresh(40, nullptr));
}

// One line per period of frames, measured between frames' ends from the first frame's; each
// period starts its worst frame afresh.
TEST(FrameTimeLogTest, OneLinePerPeriodWithMeanWorstAndWork) {
    tq::test::LogCapture log;
    FrameTimeLog frames;
    int64_t now = 7000 * kMs;
    frames.addFrame(4 * kMs, now);
    // 249 frames of 20 ms and a hitch of 100 ms: 5.08 s over 250 frames.
    for (int frame = 0; frame < 249; ++frame) {
        EXPECT_EQ(log.text(), "") << frame;
        frames.addFrame(4 * kMs, now += 20 * kMs);
    }
    EXPECT_EQ(log.text(), "");
    frames.addFrame(4 * kMs, now += 100 * kMs);
    EXPECT_EQ(log.take(), "\nFrame time: 250 frames, mean 20.3 ms, worst 100.0 ms, work 4.0 ms");
    for (int frame = 0; frame < 500; ++frame)
        frames.addFrame(2 * kMs, now += 10 * kMs);
    EXPECT_EQ(log.take(), "\nFrame time: 500 frames, mean 10.0 ms, worst 10.0 ms, work 2.0 ms");
}

} // namespace
