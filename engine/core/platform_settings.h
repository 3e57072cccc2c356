#pragma once

#include <array>
#include <cstddef>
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

// An 8-byte key made of a 64-bit number: its bytes, lowest first.
using NumberKey = std::array<uint8_t, 8>;
inline constexpr uint64_t kDefaultOptionsKey = 0x3C71E9A45D28B6F3;

constexpr NumberKey keyFromNumber(uint64_t value) {
    NumberKey key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(value >> (8 * i));
    return key;
}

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
    // The key of the player's options file; reading and writing must use the same.
    NumberKey optionsKey = keyFromNumber(kDefaultOptionsKey);
    // The folder whose "hidraw*" nodes are the HID devices the gamepad feed reads.
    std::string hidDeviceFolder = "/dev";
    // The game's application id on the store: its user stats are kept under it, and a store
    // callback for another id is not the game's.
    uint32_t storeAppId = 1;
    // Whether the "CheatProfile" action of the profile selection may replace slots 3 and 2 by
    // the prepared cheat profiles: a debugging aid, off unless asked for.
    bool cheatProfiles = false;
    // For tests of start-up: the name of a start-up step ("glx", "fbconfig", "window",
    // "context") at which the process logs "Start-up paused at <step>" and stops itself until
    // it is continued (SIGCONT), so that a test can act at that very moment. Empty: no pause.
    std::string startUpPause;
    // When not empty, the name of one master pointer (as `xinput create-master NAME` names it,
    // or "Virtual core" for the display's own): the instance then reads the keyboard and mouse
    // reports of that master's pointer and keyboard only, and its cursor is that master's. Two
    // instances on one display are then each driven by their own devices. Empty: every master.
    std::string inputMaster;
};

// The process-wide settings. On first use the environment variable TQ_SYSTEM_CONFIG_KEY, when
// set to a valid key text, replaces the default key, TQ_USER_FOLDER sets the user folder, and
// TQ_LOG_INPUT_REPORTS set to "1" turns the report lines on and TQ_HID_DEVICE_FOLDER sets the HID
// device folder; TQ_OPTIONS_KEY, 16 hexadecimal digits, replaces the options key;
// TQ_START_UP_PAUSE names the start-up step to pause at; TQ_CHEAT_PROFILES set to "1" turns the
// cheat profiles on; TQ_INPUT_MASTER names the input master.
PlatformSettings& platformSettings();

// Sets the key from eight upper-case letters or digits; any other text is refused with a log
// line and leaves the key as it was.
bool setSystemConfigKey(PlatformSettings& settings, std::string_view text);

// Sets the options key from the 64-bit number written as 16 hexadecimal digits (either case);
// any other text is refused with a log line and leaves the key as it was.
bool setOptionsKey(PlatformSettings& settings, std::string_view text);

} // namespace tq
