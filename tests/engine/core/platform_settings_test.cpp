#include "engine/core/platform_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlatformSettingsTest, DefaultSystemConfigKeyIsNineBytesEndingInZero) {
    const tq::PlatformSettings settings;
    EXPECT_EQ(std::string(settings.systemConfigKey.data(), 9), std::string("QK7RVWTN\0", 9));
}

TEST(PlatformSettingsTest, InputReportLinesAreOffByDefault) {
    EXPECT_FALSE(tq::PlatformSettings{}.logInputReports);
}

TEST(PlatformSettingsTest, SystemConfigKeyAcceptsOnlyEightUpperCaseLettersOrDigits) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {{"AB12CD34", true}, {"ab12cd34", false}, {"AB12CD3", false},
                          {"AB12CD345", false}, {"AB12-D34", false}, {"", false}};
    for (const Case& c : cases) {
        tq::PlatformSettings settings;
        EXPECT_EQ(tq::setSystemConfigKey(settings, c.text), c.accepted) << c.text;
        const std::string expected = c.accepted ? std::string(c.text) : "QK7RVWTN";
        EXPECT_EQ(std::string(settings.systemConfigKey.data(), 9), expected + '\0') << c.text;
    }
}

} // namespace
