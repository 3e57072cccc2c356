#pragma once

#include "engine/render/uniform_type.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The text in which materials and shader states declare typed values:
//   float alpha = 0.5; vec3 tint = 1, 0.5, 0.25
//   mat2 warp 2 0 0 2
// Statements end at ";" or a line's end; "," and "=" are separators like spaces. Each statement is
// a type word, a name and the value's words; one of fewer words, or of an unknown type, declares
// nothing.
namespace tq {

struct PropertyStatement {
    std::string type;
    std::string name;
    std::string value;  // the third and further words, joined by single spaces
};

// The statements of the text that have at least three words, in order.
std::vector<PropertyStatement> parsePropertyText(std::string_view text);

// The value type a type word declares ("bool" and "sampler" are integers; the unsigned vectors
// are "uivec2" to "uivec4"); none for any other word.
std::optional<UniformType> propertyTypeOfWord(std::string_view word);

// 0 when the first word is "false" or "0", else 1.
int32_t readPropertyBool(const std::string& valueText);

// The components read one after another from the text; from the first that is missing or not a
// number on, they keep the default's (zeros, or the identity of a matrix).
template <class T>
T readPropertyComponents(const std::string& valueText) {
    using Component = typename UniformTraits<T>::Component;
    auto components = std::bit_cast<std::array<Component, sizeof(T) / sizeof(Component)>>(T{});
    std::istringstream in(valueText);
    for (Component& component : components) {
        Component read{};
        if (!(in >> read))
            break;
        component = read;
    }
    return std::bit_cast<T>(components);
}

// Reads the value of a statement and hands it to f as a value of its type. False, with f not
// called, for an unknown type word.
template <class F>
bool readPropertyValue(const PropertyStatement& statement, F&& f) {
    if (statement.type == "bool") {
        f(readPropertyBool(statement.value));
        return true;
    }
    const std::optional<UniformType> type = propertyTypeOfWord(statement.type);
    if (!type)
        return false;
    visitUniformType(*type, [&](const auto& defaultValue) {
        f(readPropertyComponents<std::decay_t<decltype(defaultValue)>>(statement.value));
    });
    return true;
}

} // namespace tq
