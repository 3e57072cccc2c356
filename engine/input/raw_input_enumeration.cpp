#include "engine/input/raw_input_enumeration.h"
#include "engine/core/log.h"

#include "engine/input/raw_input_gamepad.h"
#include "engine/input/raw_input_keyboard_feed.h"
#include "engine/input/raw_input_mouse_feed.h"


namespace tq {
namespace {

bool enumerationAsked(const tinyxml2::XMLElement* input, const char* device) {
    const tinyxml2::XMLElement* element = input ? input->FirstChildElement(device) : nullptr;
    return element && element->BoolAttribute("enumerate", false);
}

} // namespace

void enumerateRawInputDevices(const tinyxml2::XMLDocument& config, WindowHandle window,
                              RawInputKeyboardFeed& keyboard, RawInputMouseFeed& mouse, RawInputGamepad& gamepad) {
    const tinyxml2::XMLElement* root = config.FirstChildElement("config");
    const tinyxml2::XMLElement* input = root ? root->FirstChildElement("input") : nullptr;
    if (enumerationAsked(input, "keyboard"))
        keyboard.enumerate(window);
    if (enumerationAsked(input, "mouse")) {
        const size_t mice = mouse.enumerate(window);
        logLine("Mice: %zu", mice);
        for (size_t i = 0; i < mice; ++i)
            logLine("Name: %s", mouse.deviceName(i).c_str());
    }
    if (enumerationAsked(input, "gamepad"))
        gamepad.enumerate(window);
}

} // namespace tq
