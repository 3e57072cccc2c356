/*
 * Checks the default platform settings and the two setters that replace a key from text. Each
 * setter returns whether it accepted the text, and a refused text must leave the default key in
 * place, so the tables pair inputs with the verdict and the stored bytes are compared as well.
 * Every row starts from fresh settings, which keeps an accepted key from leaking into the next
 * row.
 */
#include "engine/core/platform_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlatformSettingsTest, DefaultSystemConfigKeyIsNineBytesEndingInZero) {
    const tq::PlatformSettings settings;
    // The explicit length 9 keeps the final zero in the comparison; without it the string would
    // end before that byte.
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

// The options key is the 64-bit number's bytes, lowest first; a setting of 16 hexadecimal digits
// replaces it, anything else leaves it.
TEST(PlatformSettingsTest, OptionsKeyFromSixteenHexadecimalDigits) {
    EXPECT_EQ(tq::PlatformSettings{}.optionsKey, tq::keyFromNumber(tq::kDefaultOptionsKey));
    EXPECT_EQ(tq::keyFromNumber(0x0102030405060708), (tq::NumberKey{8, 7, 6, 5, 4, 3, 2, 1}));
    // The row with the 0x prefix is sixteen characters long too, so it is the x and not the length
    // that gets it refused.
    const struct {
        const char* text;
        bool accepted;
        tq::NumberKey key;
    } cases[] = {
        {"0123456789abcdef", true, {0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01}},
        {"FEDCBA9876543210", true, {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe}},
        {"0123456789abcde", false, {}},
        {"0123456789abcdef0", false, {}},
        {"0123456789abcdeg", false, {}},
        {"0x23456789abcdef", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        tq::PlatformSettings settings;
        EXPECT_EQ(tq::setOptionsKey(settings, c.text), c.accepted) << c.text;
        EXPECT_EQ(settings.optionsKey, c.accepted ? c.key : tq::keyFromNumber(tq::kDefaultOptionsKey)) << c.text;
    }
}

} // namespace
