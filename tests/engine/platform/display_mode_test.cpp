#include "engine/platform/display_mode.h"

#include "tests/support/gl_test_context.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class DisplayModeGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        driver_ = XOpenDisplay(nullptr);
        ASSERT_NE(driver_, nullptr);
        ASSERT_TRUE(tq::currentDisplayMode(desktop_));
    }
    void TearDown() override {
        tq::restoreDisplayMode();
        removeMode();
        if (driver_)
            XCloseDisplay(driver_);
    }

    // Offers one more mode on the first output, the way a monitor lists its modes; with a rate,
    // its timings give it.
    void addMode(unsigned width, unsigned height, unsigned refresh = 0) {
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(driver_, DefaultRootWindow(driver_));
        output_ = resources->outputs[0];
        XRRModeInfo info{};
        char name[32];
        std::snprintf(name, sizeof name, "tq_test_%ux%u", width, height);
        info.width = width;
        info.height = height;
        if (refresh) {
            info.hTotal = width + 160;
            info.vTotal = height + 40;
            info.dotClock = static_cast<unsigned long>(info.hTotal) * info.vTotal * refresh;
        }
        info.name = name;
        info.nameLength = static_cast<unsigned>(std::strlen(name));
        mode_ = XRRCreateMode(driver_, DefaultRootWindow(driver_), &info);
        XRRAddOutputMode(driver_, output_, mode_);
        XRRFreeScreenResources(resources);
        XSync(driver_, False);
    }
    void removeMode() {
        if (!mode_)
            return;
        XRRDeleteOutputMode(driver_, output_, mode_);
        XRRDestroyMode(driver_, mode_);
        XSync(driver_, False);
        mode_ = 0;
    }

    Display* driver_ = nullptr;
    tq::DisplayMode desktop_;
    RROutput output_ = 0;
    RRMode mode_ = 0;
};

// One test for all of it: the mode belongs to the whole X server, and CTest runs tests in
// parallel processes.
TEST_F(DisplayModeGlTest, ChangesOnlyToOfferedModesAndRestoresTheDesktop) {
    {
        // the current mode describes the screen
        EXPECT_EQ(desktop_.width, static_cast<uint32_t>(DisplayWidth(driver_, 0)));
        EXPECT_EQ(desktop_.height, static_cast<uint32_t>(DisplayHeight(driver_, 0)));
        EXPECT_EQ(desktop_.bitsPerPixel, 32u);
        EXPECT_EQ(tq::screenWidth(), DisplayWidth(driver_, 0));
        EXPECT_EQ(tq::screenHeight(), DisplayHeight(driver_, 0));
    }
    tq::DisplayMode now;
    {
        // a size no output offers changes nothing
        EXPECT_EQ(tq::changeDisplayMode({333, 777, 60, 32}), tq::DisplayChange::BadMode);
        ASSERT_TRUE(tq::currentDisplayMode(now));
        EXPECT_EQ(now.width, desktop_.width);
    }
    {
        // the mode already shown succeeds without a change
        EXPECT_EQ(tq::changeDisplayMode(desktop_), tq::DisplayChange::Successful);
        tq::restoreDisplayMode();
        ASSERT_TRUE(tq::currentDisplayMode(now));
        EXPECT_EQ(now.height, desktop_.height);
    }
    {
        // the output's modes are listed, each with its rate from its timings (0 without them)
        addMode(800, 600, 75);
        const std::vector<tq::DisplayMode> modes = tq::displayModes();
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(modes.front().width, desktop_.width) << "Xvfb's own mode first";
        EXPECT_EQ(modes.front().refresh, 0u);
        const auto added = std::find_if(modes.begin(), modes.end(), [](const tq::DisplayMode& mode) {
            return mode.width == 800 && mode.height == 600;
        });
        ASSERT_NE(added, modes.end());
        EXPECT_EQ(added->refresh, 75u);
        EXPECT_EQ(added->bitsPerPixel, 32u);
        removeMode();
    }
    {
        // an offered mode; the output reports no rate, so any asked rate matches
        addMode(640, 480);
        EXPECT_EQ(tq::changeDisplayMode({640, 480, 60, 32}), tq::DisplayChange::Successful);
        ASSERT_TRUE(tq::currentDisplayMode(now));
        EXPECT_EQ(now.width, 640u);
        EXPECT_EQ(now.height, 480u);
        tq::restoreDisplayMode();
        ASSERT_TRUE(tq::currentDisplayMode(now));
        EXPECT_EQ(now.width, desktop_.width);
        EXPECT_EQ(now.height, desktop_.height);
    }
}

} // namespace
