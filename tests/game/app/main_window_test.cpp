/*
 * Checks two things the game window depends on at start-up: the settings chosen on a first run,
 * and the shipped data files it reads. The first test passes a fixed desktop mode and a tier to a
 * static function, so it needs no window or display. The second opens real files from the source
 * folder with the platform's configuration key and checks the values in them.
 */
#include "game/app/main_window.h"

#include "engine/platform/display_mode.h"
#include "engine/core/keyed_xml.h"
#include "engine/core/platform_settings.h"
#include "game/app/system_provider_win32.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(MainWindowTest, FirstRunTakesTheDesktopModeAndTheTiersQuality) {
    const struct {
        int tier;
        bool dds;
        int32_t msaa;
    } cases[] = {{0, true, 0}, {1, true, 2}, {2, false, 4}};
    for (const auto& c : cases) {
        PlayerOptions options;
        // Starts out false so that the check for true below proves the call sets it.
        options.vsync = false;
        VideoSettings video;
        // Options and video settings must agree afterwards: tier 2, for example, leaves dds false
        // and msaa 4 in both.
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

TEST(MainWindowTest, GameDataOpensAsTheWindowReadsIt) {
    const std::string data = tq::test::sourceDir() + "/data/";
    const tq::XmlKey& key = tq::platformSettings().systemConfigKey;
    {
        // the system configuration: a framebuffer of 32-bit colour; mice and gamepads listed, and
        // keyboards not, so that every keyboard reports on the row the contexts bind
        tinyxml2::XMLDocument config;
        ASSERT_EQ(tq::LoadFile(config, (data + "sysconfig.xml").c_str(), key.data(), key.size()), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLConstHandle root = tinyxml2::XMLConstHandle(config).FirstChildElement("config");
        // A handle passes a missing element on as null, so a break anywhere in this chain is
        // caught by the assertion below.
        const tinyxml2::XMLElement* framebuffer = root.FirstChildElement("opengl").FirstChildElement("framebuffer").ToElement();
        ASSERT_NE(framebuffer, nullptr);
        EXPECT_EQ(framebuffer->IntAttribute("color"), 32);
        EXPECT_EQ(framebuffer->IntAttribute("depth"), 24);
        EXPECT_EQ(framebuffer->IntAttribute("stencil"), 8);
        const tinyxml2::XMLConstHandle input = root.FirstChildElement("input");
        // Only the first pair names its type; the other entries take theirs from it.
        for (const auto& [device, listed] : {std::pair{"keyboard", false}, {"mouse", true}, {"gamepad", true}}) {
            const tinyxml2::XMLElement* element = input.FirstChildElement(device).ToElement();
            ASSERT_NE(element, nullptr) << device;
            // An absent attribute reads as false, so mouse and gamepad must state true explicitly.
            EXPECT_EQ(element->BoolAttribute("enumerate"), listed) << device;
        }
    }
    {
        // the application's transform state names its class and binding point
        tinyxml2::XMLDocument state;
        ASSERT_EQ(tq::LoadFile(state, (data + "shaderstates/transforms.txstate").c_str(), key.data(), key.size()),
                  tinyxml2::XML_SUCCESS);
        ASSERT_NE(state.RootElement(), nullptr);
        EXPECT_STREQ(state.RootElement()->Attribute("rid"), "TransformState");
        // The default of 9999 makes a missing bind fail, since 0 is the expected value.
        EXPECT_EQ(state.RootElement()->UnsignedAttribute("bind", 9999), 0u);
    }
}

} // namespace
