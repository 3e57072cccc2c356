#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Devices, key states and keys are small integer ids: the row and column numbers of the input
// manager's table. Context files and game code name them in text; these tables turn the names
// into ids (case-insensitively) and ids back into their first-listed names.
namespace tq {

// Device rows: 0 none, 1 to 16 mice, 17 to 32 keyboards, 33 to 48 gamepads.
inline constexpr int kInputDeviceCount = 49;
inline constexpr uint16_t kDeviceNone = 0;
inline constexpr uint16_t kDeviceMouse = 1;
inline constexpr uint16_t kDeviceKeyboard = 17;
inline constexpr uint16_t kDeviceGamepad = 33;
inline constexpr int kDevicesPerKind = 16;

// Keys 0 to 156; keys 1 to 6 are axes, which also have an axis record.
inline constexpr int kInputKeyCount = 157;
inline constexpr int kInputAxisCount = 6;
inline constexpr int32_t kKeyNone = 0;
inline constexpr int32_t kKeyCursor = 1;
inline constexpr int32_t kKeyWheel = 6;

inline constexpr bool isAxisKey(int64_t key) { return key >= 1 && key <= kInputAxisCount; }

// Key states. Nothing ever sets Double; it exists only as a name.
inline constexpr int32_t kStateUp = 0;
inline constexpr int32_t kStateDown = 1;
inline constexpr int32_t kStateHold = 2;
inline constexpr int32_t kStateDouble = 3;

// A copy of the text with every ',' turned into a blank and every letter lower-cased (as the C
// locale does); a null text gives "none".
std::string normalizeInputName(const char* text);

// Lookups of full names ("Device_Mouse0", "State_Hold", "Key_Space"), in any case. A name that
// is not in the table gives 0: no device, state Up, no key.
uint16_t deviceFromName(const char* name);
int32_t stateFromName(const char* name);
int32_t keyFromName(const char* name);

// The first name listed for an id ("Device_Mouse" for 1, "Key_Lstick" for 2); an id that is not
// in the table gives the name of id 0.
std::string_view deviceName(int32_t device);
std::string_view stateName(int32_t state);
std::string_view keyName(int32_t key);

} // namespace tq
