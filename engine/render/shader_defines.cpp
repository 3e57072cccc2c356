/*
 * Keeps one set of defines and literal lines and renders it as shader text. Reading XML adds to
 * the set, so a fresh start needs clear() first.
 */
#include "engine/render/shader_defines.h"

#include "engine/core/resource_type_registry.h"

#include <algorithm>

namespace tq {

TQ_REGISTER_RESOURCE(ShaderDefines, "DEFS");

void ShaderDefines::clear() {
    defineValues_.clear();
    literals_.clear();
}

ResourceState ShaderDefines::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    for (const auto* define = element->FirstChildElement("define"); define;
         define = define->NextSiblingElement("define")) {
        const char* name = define->Attribute("name");
        const char* value = define->Attribute("value");
        if (name && value)
            setDefine(name, value);
    }
    // A literal counts only when its first child is text; an empty element, or one that opens with
    // an XML comment, is skipped.
    for (const auto* literal = element->FirstChildElement("literal"); literal;
         literal = literal->NextSiblingElement("literal"))
        if (literal->FirstChild() && literal->FirstChild()->ToText())
            addLiteral(literal->FirstChild()->Value());
    return ResourceState::Loaded;
}

void ShaderDefines::setDefine(const std::string& name, const std::string& value) {
    // A linear search over a vector keeps the order of first setting, which a map would lose:
    // setting A, B and then A again leaves A first with its new value.
    const auto held = std::find_if(defineValues_.begin(), defineValues_.end(),
                                   [&name](const auto& define) { return define.first == name; });
    if (held != defineValues_.end())
        held->second = value;
    else
        defineValues_.emplace_back(name, value);
}

// Built anew on each call, so later changes to the set show up in the next text. Literals come
// after all defines and can therefore use them.
std::string ShaderDefines::text() const {
    std::string text;
    for (const auto& [name, value] : defineValues_)
        text += "#define " + name + " " + value + "\n";
    for (const std::string& line : literals_)
        text += line + "\n";
    return text;
}

} // namespace tq
