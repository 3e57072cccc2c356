#pragma once

#include "engine/core/name_id.h"

#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {

// A component's tooltip settings: the text stored under a string-table token and the help
// component (one shared component of the layout) that shows it after the pointer rests on the
// owner for `delay` seconds of the interface's clock channel.
struct UIContextHelp {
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

    // The "contexthelp" element of a layout: "delay" (0 when absent), "text", "token",
    // "component", "offsetx", "offsety", and "reposition" when present.
    void readXml(const tinyxml2::XMLElement& element);
};

} // namespace tq
