#include "game/app/main_window.h"

#include "engine/platform/display_mode.h"
#include "game/app/system_provider_win32.h"

#include <gtest/gtest.h>

namespace {

TEST(MainWindowTest, FirstRunTakesTheDesktopModeAndTheTiersQuality) {
    const struct {
        int tier;
        bool dds;
        int32_t msaa;
    } cases[] = {{0, true, 0}, {1, true, 2}, {2, false, 4}};
    for (const auto& c : cases) {
        PlayerOptions options;
        options.vsync = false;
        VideoSettings video;
        MainWindow::firstRunVideoSettings({1920, 1080, 144, 32}, c.tier, options, video);
        EXPECT_EQ(options.width, 1920);
        EXPECT_EQ(options.height, 1080);
        EXPECT_EQ(options.freq, 144);
        EXPECT_EQ(video.width, 1920u);
        EXPECT_EQ(video.height, 1080u);
        EXPECT_EQ(video.refresh, 144u);
        EXPECT_TRUE(options.vsync);
        EXPECT_TRUE(video.vsync);
        EXPECT_EQ(options.dds, c.dds) << c.tier;
        EXPECT_EQ(video.dds, c.dds) << c.tier;
        EXPECT_EQ(options.msaa, c.msaa) << c.tier;
        EXPECT_EQ(video.msaa, static_cast<uint32_t>(c.msaa)) << c.tier;
        EXPECT_FALSE(options.windowed);
    }
}

} // namespace
