#include "engine/core/platform_settings.h"
#include "engine/core/log.h"

#include <cstdlib>

namespace tq {
namespace {

bool isKeyCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

PlatformSettings makeSettings() {
    PlatformSettings settings;
    if (const char* key = std::getenv("TQ_SYSTEM_CONFIG_KEY"))
        setSystemConfigKey(settings, key);
    if (const char* folder = std::getenv("TQ_USER_FOLDER"))
        settings.userFolder = folder;
    if (const char* log = std::getenv("TQ_LOG_INPUT_REPORTS"))
        settings.logInputReports = std::string_view(log) == "1";
    if (const char* folder = std::getenv("TQ_HID_DEVICE_FOLDER"))
        settings.hidDeviceFolder = folder;
    return settings;
}

} // namespace

PlatformSettings& platformSettings() {
    static PlatformSettings settings = makeSettings();
    return settings;
}

bool setSystemConfigKey(PlatformSettings& settings, std::string_view text) {
    bool valid = text.size() == settings.systemConfigKey.size() - 1;
    for (char c : text)
        valid = valid && isKeyCharacter(c);
    if (!valid) {
        // The text may be a mistyped key: never print it.
        logLine("System configuration key refused: it must be 8 upper-case letters or digits");
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i)
        settings.systemConfigKey[i] = text[i];
    settings.systemConfigKey.back() = '\0';
    return true;
}

} // namespace tq
