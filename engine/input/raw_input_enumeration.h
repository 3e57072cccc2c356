#pragma once

#include "engine/platform/window_message.h"

#include <tinyxml2.h>

namespace tq {

class RawInputGamepad;
class RawInputKeyboardFeed;
class RawInputMouseFeed;

// Which devices the system configuration asks the feeds to list: config / input / keyboard (or
// mouse, or gamepad) with its boolean attribute "enumerate" true.
struct RawInputEnumeration {
    bool keyboards = false;
    bool mice = false;
    bool gamepads = false;
};
RawInputEnumeration rawInputEnumerationOf(const tinyxml2::XMLDocument& config);

// The start-up listing of keyboards, mice and gamepads for the window, as the system
// configuration asks: each feed lists its devices only when config / input / keyboard (or mouse,
// or gamepad) exists with its boolean attribute "enumerate" true. After listing the mice it
// prints their count and names.
void enumerateRawInputDevices(const tinyxml2::XMLDocument& config, WindowHandle window,
                              RawInputKeyboardFeed& keyboard, RawInputMouseFeed& mouse, RawInputGamepad& gamepad);

} // namespace tq
