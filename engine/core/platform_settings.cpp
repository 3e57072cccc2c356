/*
 * Builds the process-wide settings once, from built-in defaults overridden by environment
 * variables, and checks key texts before storing them. The first platformSettings call runs
 * makeSettings, which passes the two key variables through the same setters that other code can
 * call later. A refused key therefore leaves the default in place and start-up goes on.
 */
#include "engine/core/platform_settings.h"
#include "engine/core/log.h"

#include <cstdlib>

namespace tq {
namespace {

bool isKeyCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The value of a hexadecimal digit; -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

PlatformSettings makeSettings() {
    PlatformSettings settings;
    if (const char* key = std::getenv("TQ_SYSTEM_CONFIG_KEY"))
        setSystemConfigKey(settings, key);
    if (const char* folder = std::getenv("TQ_USER_FOLDER"))
        settings.userFolder = folder;
    // Only the exact text "1" turns this on; "true" or "01" gives false.
    if (const char* log = std::getenv("TQ_LOG_INPUT_REPORTS"))
        settings.logInputReports = std::string_view(log) == "1";
    if (const char* folder = std::getenv("TQ_HID_DEVICE_FOLDER"))
        settings.hidDeviceFolder = folder;
    if (const char* key = std::getenv("TQ_OPTIONS_KEY"))
        setOptionsKey(settings, key);
    if (const char* step = std::getenv("TQ_START_UP_PAUSE"))
        settings.startUpPause = step;
    if (const char* cheats = std::getenv("TQ_CHEAT_PROFILES"))
        settings.cheatProfiles = std::string_view(cheats) == "1";
    if (const char* master = std::getenv("TQ_INPUT_MASTER"))
        settings.inputMaster = master;
    return settings;
}

} // namespace

PlatformSettings& platformSettings() {
    // Initialised by the first caller, once even if several threads arrive together; later changes
    // to the environment are not seen.
    static PlatformSettings settings = makeSettings();
    return settings;
}

bool setSystemConfigKey(PlatformSettings& settings, std::string_view text) {
    // The array's last place is the zero byte, so a text must have 9 - 1 = 8 characters.
    bool valid = text.size() == settings.systemConfigKey.size() - 1;
    for (char c : text)
        valid = valid && isKeyCharacter(c);
    // The whole text is checked before the first write, so a refusal cannot leave a half-changed
    // key.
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

bool setOptionsKey(PlatformSettings& settings, std::string_view text) {
    constexpr size_t kDigits = 2 * sizeof(uint64_t);
    uint64_t value = 0;
    bool valid = text.size() == kDigits;
    for (char c : text) {
        valid = valid && hexDigit(c) >= 0;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 16 + 15 = 31. After a
        // bad character only zeros are added, and the value is discarded below.
        value = (value << 4) | static_cast<uint64_t>(valid ? hexDigit(c) : 0);
    }
    if (!valid) {
        // The text may be a mistyped key: never print it.
        logLine("Options key refused: it must be 16 hexadecimal digits");
        return false;
    }
    // The lowest byte goes first, so the last two digits of the text become the first byte of the
    // key.
    settings.optionsKey = keyFromNumber(value);
    return true;
}

} // namespace tq
