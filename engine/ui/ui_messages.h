#pragma once

#include "engine/core/name_id.h"

#include <cstdint>

// The bus messages of the user interface: ids of their names, and the layout of the event
// payload. Components send their events with their nameId as the sender.
namespace tq::ui_message {

inline constexpr NameId kOnPointerDown = hashString("UIC_OnPointerDown");
inline constexpr NameId kOnPointerUp = hashString("UIC_OnPointerUp");
inline constexpr NameId kOnPointerIn = hashString("UIC_OnPointerIn");
inline constexpr NameId kOnPointerOut = hashString("UIC_OnPointerOut");
inline constexpr NameId kOnPointerOver = hashString("UIC_OnPointerOver");
inline constexpr NameId kOnFocusGained = hashString("UIC_OnFocusGained");
inline constexpr NameId kOnFocusLost = hashString("UIC_OnFocusLost");
inline constexpr NameId kOnFocusPress = hashString("UIC_OnFocusPress");
// Named, but neither sent nor received: hot keys arrive as pointer-up records.
inline constexpr NameId kOnHotKeyPress = hashString("UIC_OnHotKeyPress");
inline constexpr NameId kOnScroll = hashString("UIC_OnScroll");
inline constexpr NameId kOnHScroll = hashString("UIC_OnHScroll");
inline constexpr NameId kFadeAlpha = hashString("UIC_FadeAlpha");
inline constexpr NameId kFadeHSL = hashString("UIC_FadeHSL");
inline constexpr NameId kFadeAlphaFinished = hashString("UIC_FadeAlpha_Finished");
inline constexpr NameId kFadeHSLFinished = hashString("UIC_FadeHSL_Finished");
inline constexpr NameId kOnChecked = hashString("UIC_OnChecked");

// Payload offsets of the event record.
inline constexpr uint32_t kPointerOffset = 0;
inline constexpr uint32_t kComponentOffset = 8;
inline constexpr uint32_t kKeyOffset = 16;
// Pointer up: released over the component; hot key: the component is reachable.
inline constexpr uint32_t kInsideOffset = 17;
inline constexpr uint32_t kClickOffset = 18;
inline constexpr uint32_t kDoubleOffset = 19;
// Scrolls: a 32-bit float instead of the key bytes.
inline constexpr uint32_t kAmountOffset = 16;

inline constexpr uint32_t kPlainSize = 16;
inline constexpr uint32_t kKeySize = 17;
inline constexpr uint32_t kUpSize = 20;

} // namespace tq::ui_message
