/*
 * Checks how screenshots are named, where they are stored and which pixels they hold. The plain
 * tests compare strings and range-check the clock. The GL test paints coloured rectangles into a
 * window's back buffer, saves it under two different viewports, then reads the files back and
 * compares single pixels with expected BGRA bytes.
 */
#include "game/app/screenshot.h"

#include "engine/platform/win32_window.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>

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
    // An empty documents path gives an empty result, not a relative folder.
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

class ScreenshotGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // The final 0 keeps a value that is already set in the environment.
        setenv("ALSOFT_DRIVERS", "null", 0);
    }

    // Clears a rectangle of the back buffer to a colour given in bytes.
    static void fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
        // glClear ignores the viewport but obeys the scissor box, so this limits the fill only
        // while GL_SCISSOR_TEST is enabled.
        glScissor(x, y, width, height);
        glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The BGRA bytes of a pixel of a 32-bit TGA, counted from the bottom-left corner.
    static std::string pixel(const std::string& tga, int x, int y) {
        // The width is little-endian in header bytes 12 and 13. The casts to uint8_t stop bytes
        // above 127 from sign-extending.
        const int width = static_cast<uint8_t>(tga[12]) | static_cast<uint8_t>(tga[13]) << 8;
        // Pixels follow the 18-byte header: at width 16, pixel (15, 7) starts at 18 + (7 * 16 +
        // 15) * 4 = 526, the last four bytes of a 530-byte file.
        return tga.substr(18 + (static_cast<size_t>(y) * width + x) * 4, 4);
    }
    static std::string bgra(uint8_t r, uint8_t g, uint8_t b) {
        return {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), static_cast<char>(255)};
    }
};

TEST_F(ScreenshotGlTest, BackBufferOfTheViewportIsWrittenBeforeTheSwap) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 48, 0), 0);
    glEnable(GL_SCISSOR_TEST);
    fill(0, 0, 64, 48, 0, 0, 255);
    // Later fills overwrite the blue: red takes the lower left quarter, green the upper right.
    fill(0, 0, 32, 24, 255, 0, 0);
    fill(32, 24, 32, 24, 0, 255, 0);
    glDisable(GL_SCISSOR_TEST);
    tq::test::TempDir dir;
    {
        // the whole window
        glViewport(0, 0, 64, 48);
        ASSERT_TRUE(saveBackBufferTga(dir.file("whole.tga")));
        const std::string tga = dir.read("whole.tga");
        ASSERT_EQ(tga.size(), 18u + 64 * 48 * 4);
        EXPECT_EQ(tga[2], 2);  // uncompressed true colour
        EXPECT_EQ(tga[16], 32);
        EXPECT_EQ(pixel(tga, 0, 0), bgra(255, 0, 0));
        EXPECT_EQ(pixel(tga, 31, 23), bgra(255, 0, 0));
        EXPECT_EQ(pixel(tga, 63, 47), bgra(0, 255, 0));
        EXPECT_EQ(pixel(tga, 0, 47), bgra(0, 0, 255));
        EXPECT_EQ(pixel(tga, 63, 0), bgra(0, 0, 255));
    }
    {
        // only the viewport: a 16x8 rectangle across the red and blue areas
        glViewport(24, 20, 16, 8);
        ASSERT_TRUE(saveBackBufferTga(dir.file("part.tga")));
        const std::string tga = dir.read("part.tga");
        ASSERT_EQ(tga.size(), 18u + 16 * 8 * 4);
        EXPECT_EQ(pixel(tga, 0, 0), bgra(255, 0, 0));
        // Offset by the viewport's origin, this is window pixel (39, 20): right of the red area
        // and below the green. Row 7 lands on y = 27, inside the green.
        EXPECT_EQ(pixel(tga, 15, 0), bgra(0, 0, 255));
        EXPECT_EQ(pixel(tga, 15, 7), bgra(0, 255, 0));
    }
    {
        // a folder that does not exist: nothing written, and said so
        EXPECT_FALSE(saveBackBufferTga(dir.file("missing/shot.tga")));
    }
    // The swap comes last because the back buffer's contents are undefined after it.
    window.swapBuffers();
}

} // namespace
