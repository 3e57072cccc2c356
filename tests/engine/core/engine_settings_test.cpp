#include "engine/core/engine_settings.h"

#include <gtest/gtest.h>

namespace {

using tq::EngineSettings;

TEST(EngineSettingsTest, KeysDefaultToTheBuiltInValue) {
    // The test environment sets neither variable.
    const std::string builtIn("QK7RVWTN\0", 9);
    EXPECT_EQ(EngineSettings::systemConfigKey(), builtIn);
    EXPECT_EQ(EngineSettings::resourceXmlKey(), builtIn);
}

TEST(EngineSettingsTest, SettersReplaceTheKeys) {
    const std::string original = EngineSettings::systemConfigKey();
    EngineSettings::setSystemConfigKey(std::string("OTHERKEY\0", 9));
    // The resource key follows the system configuration key until it is set itself.
    EXPECT_EQ(EngineSettings::resourceXmlKey(), std::string("OTHERKEY\0", 9));
    EngineSettings::setResourceXmlKey("R");
    EXPECT_EQ(EngineSettings::resourceXmlKey(), "R");
    EXPECT_EQ(EngineSettings::systemConfigKey(), std::string("OTHERKEY\0", 9));
    EngineSettings::setSystemConfigKey(original);
    EngineSettings::setResourceXmlKey(original);
}

} // namespace
