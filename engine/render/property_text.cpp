/*
 * Splits declaration text into statements and maps their type words to uniform types.
 * parsePropertyText only separates words; whether the type is known is decided later, when
 * readPropertyValue looks it up.
 */
#include "engine/render/property_text.h"

#include "engine/core/text_utils.h"

#include <algorithm>
#include <utility>

namespace tq {
namespace {

// "bool" shares Int with "int", so readPropertyValue must handle that word before the lookup: read
// as a number, "true" would give 0.
constexpr std::pair<std::string_view, UniformType> kTypeWords[] = {
    {"float", UniformType::Float},   {"int", UniformType::Int},       {"sampler", UniformType::Int},
    {"bool", UniformType::Int},
    {"uint", UniformType::Uint},     {"vec2", UniformType::Vec2},     {"ivec2", UniformType::IVec2},
    {"uivec2", UniformType::UVec2},  {"vec3", UniformType::Vec3},     {"ivec3", UniformType::IVec3},
    {"uivec3", UniformType::UVec3},  {"vec4", UniformType::Vec4},     {"ivec4", UniformType::IVec4},
    {"uivec4", UniformType::UVec4},  {"mat2", UniformType::Mat2},     {"mat3", UniformType::Mat3},
    {"mat4", UniformType::Mat4},
};

} // namespace

std::vector<PropertyStatement> parsePropertyText(std::string_view text) {
    std::vector<std::string> pieces;
    splitString(text, pieces, ";\n", false);
    std::vector<PropertyStatement> statements;
    for (std::string& piece : pieces) {
        // "vec3 tint = 1, 0.5, 0.25" becomes type "vec3", name "tint" and value "1 0.5 0.25".
        std::replace_if(piece.begin(), piece.end(), [](char c) { return c == ',' || c == '='; }, ' ');
        std::istringstream words(piece);
        PropertyStatement statement;
        std::string word;
        if (!(words >> statement.type >> statement.name >> statement.value))
            continue;
        while (words >> word)
            statement.value += " " + word;
        statements.push_back(std::move(statement));
    }
    return statements;
}

std::optional<UniformType> propertyTypeOfWord(std::string_view word) {
    for (const auto& [typeWord, type] : kTypeWords)
        if (typeWord == word)
            return type;
    return std::nullopt;
}

int32_t readPropertyBool(const std::string& valueText) {
    std::istringstream in(valueText);
    std::string word;
    in >> word;
    // The comparison is case-sensitive, and text without a word also gives 1.
    return word == "false" || word == "0" ? 0 : 1;
}

} // namespace tq
