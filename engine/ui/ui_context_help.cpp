#include "engine/ui/ui_context_help.h"

#include <tinyxml2.h>

namespace tq {

namespace {

std::string attributeText(const tinyxml2::XMLElement& element, const char* name) {
    const char* text = element.Attribute(name);
    return text ? text : "";
}

} // namespace

void UIContextHelp::readXml(const tinyxml2::XMLElement& element) {
    delay = element.DoubleAttribute("delay", 0.0);
    text = attributeText(element, "text");
    token = attributeText(element, "token");
    helpComponent = hashString(attributeText(element, "component"));
    offsetY = element.FloatAttribute("offsety", 0.0f);
    offsetX = element.FloatAttribute("offsetx", 0.0f);
    offsetZ = 0.0f;
    element.QueryBoolAttribute("reposition", &reposition);
}

} // namespace tq
