/*
 * Reads one switch per device kind from the configuration and runs the listing of each feed whose
 * switch is on, keyboards first, then mice, then gamepads.
 */
#include "engine/input/raw_input_enumeration.h"

#include "engine/core/log.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/input/raw_input_keyboard_feed.h"
#include "engine/input/raw_input_mouse_feed.h"

namespace tq {
namespace {

// A missing element at any level, a missing attribute or one that does not read as a boolean
// counts as not asked.
bool enumerationAsked(const tinyxml2::XMLElement* input, const char* device) {
    const tinyxml2::XMLElement* element = input ? input->FirstChildElement(device) : nullptr;
    return element && element->BoolAttribute("enumerate", false);
}

} // namespace

RawInputEnumeration rawInputEnumerationOf(const tinyxml2::XMLDocument& config) {
    const tinyxml2::XMLElement* root = config.FirstChildElement("config");
    const tinyxml2::XMLElement* input = root ? root->FirstChildElement("input") : nullptr;
    // The order must match the members of RawInputEnumeration: all three are bools, so a swapped
    // pair would still compile.
    return {enumerationAsked(input, "keyboard"), enumerationAsked(input, "mouse"), enumerationAsked(input, "gamepad")};
}

void enumerateRawInputDevices(const tinyxml2::XMLDocument& config, WindowHandle window,
                              RawInputKeyboardFeed& keyboard, RawInputMouseFeed& mouse, RawInputGamepad& gamepad) {
    const RawInputEnumeration asked = rawInputEnumerationOf(config);
    if (asked.keyboards)
        keyboard.enumerate(window);
    if (asked.mice) {
        const size_t mice = mouse.enumerate(window);
        logLine("Mice: %zu", mice);
        for (size_t i = 0; i < mice; ++i)
            logLine("Name: %s", mouse.deviceName(i).c_str());
    }
    if (asked.gamepads)
        gamepad.enumerate(window);
}

} // namespace tq
