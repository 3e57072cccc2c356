#include "game/app/screenshot.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenshotTest, NameComesFromTheUtcTimeWithoutLeadingZeros) {
    const struct {
        UtcTime time;
        const char* name;
    } cases[] = {
        {{2016, 3, 7, 9, 5, 2, 31}, "Screenshot_2016-3-7_9h5m2s-31.tga"},
        {{2024, 12, 31, 23, 59, 59, 999}, "Screenshot_2024-12-31_23h59m59s-999.tga"},
        {{2025, 1, 1, 0, 0, 0, 0}, "Screenshot_2025-1-1_0h0m0s-0.tga"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screenshotFileName(c.time), c.name);
}

TEST(ScreenshotTest, FolderLiesBelowTheDocuments) {
    EXPECT_EQ(screenshotFolder("/home/u/Documents"), "/home/u/Documents/QuorvicBralls/Screenshots");
    EXPECT_EQ(screenshotFolder(""), "");
}

TEST(ScreenshotTest, CurrentUtcTimeIsADate) {
    const UtcTime now = currentUtcTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour < 24);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond < 1000);
}

} // namespace
