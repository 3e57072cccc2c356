#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tq {

// A key for scrambled XML: eight upper-case letters or digits and a zero byte. The zero byte
// belongs to the key, so every ninth byte of a scrambled file is stored unchanged.
using XmlKey = std::array<char, 9>;

inline constexpr XmlKey kDefaultSystemConfigKey = {'Q', 'K', '7', 'R', 'V', 'W', 'T', 'N', '\0'};
inline constexpr uint8_t kDefaultProfileExchangeKey = 0xB5;
inline constexpr uint8_t kDefaultQuorvyKey = 0x5A;

// Values the program needs before any configuration file can be read.
struct PlatformSettings {
    // The key of "./data/sysconfig.xml" and of every XML document the resource manager loads.
    XmlKey systemConfigKey = kDefaultSystemConfigKey;
    // When not empty, the folder that holds every folder the program writes to outside its
    // data and working directories (documents and application data), so that tests and a second
    // instance keep to their own files. Empty: the user's usual folders.
    std::string userFolder;
    // Whether the mouse feed writes its lines on every mouse report: a debugging aid that would
    // otherwise fill the log with thousands of lines a second.
    bool logInputReports = false;
    // The one-byte key of the match definitions that host and guest of an online match exchange;
    // both machines must use the same. It only hides the file: what it holds is still checked.
    uint8_t profileExchangeKey = kDefaultProfileExchangeKey;
    // The one-byte key of the spellbook's combination data ("data/player/quorvy.xml"); a plain
    // file is read as it is.
    uint8_t quorvyKey = kDefaultQuorvyKey;
    // The folder whose "hidraw*" nodes are the HID devices the gamepad feed reads.
    std::string hidDeviceFolder = "/dev";
};

// The process-wide settings. On first use the environment variable TQ_SYSTEM_CONFIG_KEY, when
// set to a valid key text, replaces the default key, TQ_USER_FOLDER sets the user folder, and
// TQ_LOG_INPUT_REPORTS set to "1" turns the report lines on and TQ_HID_DEVICE_FOLDER sets the HID
// device folder.
PlatformSettings& platformSettings();

// Sets the key from eight upper-case letters or digits; any other text is refused with a log
// line and leaves the key as it was.
bool setSystemConfigKey(PlatformSettings& settings, std::string_view text);

} // namespace tq
