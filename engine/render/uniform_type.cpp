/*
 * Maps the uniform value types to their shading-language words and back, decides whether a value
 * may be written into a holder, and sends values to GL. Both directions of the mapping use one
 * table indexed by the enum's value. The upload overloads pick the GL call from the C++ type
 * alone, so the caller has to match that type to the uniform's beforehand.
 */
#include "engine/render/uniform_type.h"
#include "engine/core/log.h"

#include <epoxy/gl.h>

#include <array>

namespace tq {
namespace {

// The order must be that of UniformType, since a position here is cast to the enum and back: UVec3
// is 8, and entry 8 is "uvec3". A type added to one has to be added to the other at the same
// place.
constexpr std::array<std::string_view, 15> kShaderWords = {
    "float", "int",  "uint",  "vec2", "ivec2", "uvec2", "vec3", "ivec3",
    "uvec3", "vec4", "ivec4", "uvec4", "mat2", "mat3",  "mat4",
};

} // namespace

// The index is not checked, so the type must be one of the enumerators.
std::string_view uniformTypeName(UniformType type) { return kShaderWords[static_cast<size_t>(type)]; }

std::optional<UniformType> uniformTypeOfShaderWord(std::string_view word) {
    // Compares whole words, case included: "vec3" gives Vec3, while "bool" or "sampler2D" matches
    // no entry and gives none.
    for (size_t i = 0; i < kShaderWords.size(); ++i)
        if (kShaderWords[i] == word)
            return static_cast<UniformType>(i);
    return std::nullopt;
}

bool isCompositeUniform(UniformType type) {
    return type != UniformType::Float && type != UniformType::Int && type != UniformType::Uint;
}

bool acceptsUniformType(UniformType held, UniformType given, std::string_view holder, std::string_view name) {
    // Only the identical type passes. There is no conversion, so an Int is refused by a Uint
    // holder although both take four bytes.
    if (held == given)
        return true;
    const std::string_view heldName = uniformTypeName(held);
    const std::string_view givenName = uniformTypeName(given);
    // A string_view need not end in a zero, so each text is printed with its length, which "%.*s"
    // expects as an int.
    logLine("%.*s \"%.*s\" is of type %.*s: a value of type %.*s is not written into it", static_cast<int>(holder.size()),
                holder.data(), static_cast<int>(name.size()), name.data(), static_cast<int>(heldName.size()),
                heldName.data(), static_cast<int>(givenName.size()), givenName.data());
    return false;
}

// GL writes to the program in use at the time of the call and silently ignores location -1.
void uploadUniformValue(int32_t location, const float& value) { glUniform1fv(location, 1, &value); }
void uploadUniformValue(int32_t location, const int32_t& value) { glUniform1iv(location, 1, &value); }
void uploadUniformValue(int32_t location, const uint32_t& value) { glUniform1uiv(location, 1, &value); }
// Passing the address of x relies on the components lying next to each other in memory, in order.
// The same holds for the other vector overloads.
void uploadUniformValue(int32_t location, const Vector2T<float>& value) { glUniform2fv(location, 1, &value.x); }
void uploadUniformValue(int32_t location, const Vector2T<int32_t>& value) { glUniform2iv(location, 1, &value.x); }
void uploadUniformValue(int32_t location, const Vector2T<uint32_t>& value) {
    glUniform2uiv(location, 1, &value.x);
}
void uploadUniformValue(int32_t location, const Vector3T<float>& value) { glUniform3fv(location, 1, &value.x); }
void uploadUniformValue(int32_t location, const Vector3T<int32_t>& value) { glUniform3iv(location, 1, &value.x); }
void uploadUniformValue(int32_t location, const Vector3T<uint32_t>& value) {
    glUniform3uiv(location, 1, &value.x);
}
void uploadUniformValue(int32_t location, const Vector4T<float>& value) { glUniform4fv(location, 1, &value.x); }
void uploadUniformValue(int32_t location, const Vector4T<int32_t>& value) { glUniform4iv(location, 1, &value.x); }
void uploadUniformValue(int32_t location, const Vector4T<uint32_t>& value) {
    glUniform4uiv(location, 1, &value.x);
}
// GL_FALSE sends the storage as it lies; asking GL to transpose would turn the engine's row-vector
// matrices into different transforms.
void uploadUniformValue(int32_t location, const Matrix2x2& value) {
    glUniformMatrix2fv(location, 1, GL_FALSE, value.m);
}
void uploadUniformValue(int32_t location, const Matrix3x3& value) {
    glUniformMatrix3fv(location, 1, GL_FALSE, value.m);
}
void uploadUniformValue(int32_t location, const Matrix4x4& value) {
    glUniformMatrix4fv(location, 1, GL_FALSE, value.m);
}

} // namespace tq
