#pragma once

#include "engine/core/message_timer.h"
#include "engine/core/name_id.h"

#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {

class UIComponent;
class UIPointer;

// A component's tooltip: the text stored under a string-table token and the help component (one
// shared component of the layout, found by name from the UI manager's root) that shows it after
// a pointer rests on the owner for `delay` seconds of the interface's clock channel. Game thread
// only (the timer's message is delivered by the bus pump).
struct UIContextHelp {
    // Fires show once per hover.
    MessageTimer timer;
    std::string token;
    std::string text;
    // Name id of the help component; 0 for none.
    NameId helpComponent = 0;
    double delay = 0.5;
    // Cursor slot of the pointer that started the hover.
    uint32_t pointerIndex = 0;
    // Offset of the help's top-left corner from the pointer, in the help's work-area units.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float offsetZ = 0.0f;
    // Whether the help moves next to the pointer.
    bool reposition = true;

    UIContextHelp();
    // The settings, with a timer of its own that is not running.
    UIContextHelp(const UIContextHelp& other);
    UIContextHelp& operator=(const UIContextHelp&) = delete;

    // The "contexthelp" element of a layout: "delay" (0 when absent), "text", "token",
    // "component", "offsetx", "offsety", and "reposition" when present.
    void readXml(const tinyxml2::XMLElement& element);

    // Starts the hover's timer for the pointer in the slot.
    void startHover(uint32_t slot);
    // The timer's callback: stores the text under the token, refreshes the help component, puts
    // it next to the pointer (pushed back inside the right and bottom edges of its area) and fades
    // it in. A help that should follow a pointer no longer in its slot is refreshed, not shown.
    bool show();
    // Disarms the timer and fades the help component out.
    void hide();

private:
    static void placeBeside(UIComponent& help, const UIPointer& pointer, float offsetX, float offsetY);
};

} // namespace tq
