#pragma once

#include "engine/core/matrix.h"
#include "engine/core/vector.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tq {

// The fifteen value types that shader uniforms, material properties and shader-state members
// hold. A value's type is fixed when its holder is created; values move only between holders of
// the same type.
enum class UniformType : uint8_t {
    Float,
    Int,
    Uint,
    Vec2,
    IVec2,
    UVec2,
    Vec3,
    IVec3,
    UVec3,
    Vec4,
    IVec4,
    UVec4,
    Mat2,
    Mat3,
    Mat4,
};

// The C++ type of each value type, and the type of its components (a matrix's are floats).
template <class T>
struct UniformTraits;

#define TQ_UNIFORM_TRAITS(T, kind, component)                    \
    template <>                                                  \
    struct UniformTraits<T> {                                    \
        static constexpr UniformType kType = UniformType::kind;  \
        using Component = component;                             \
    };
TQ_UNIFORM_TRAITS(float, Float, float)
TQ_UNIFORM_TRAITS(int32_t, Int, int32_t)
TQ_UNIFORM_TRAITS(uint32_t, Uint, uint32_t)
TQ_UNIFORM_TRAITS(Vector2T<float>, Vec2, float)
TQ_UNIFORM_TRAITS(Vector2T<int32_t>, IVec2, int32_t)
TQ_UNIFORM_TRAITS(Vector2T<uint32_t>, UVec2, uint32_t)
TQ_UNIFORM_TRAITS(Vector3T<float>, Vec3, float)
TQ_UNIFORM_TRAITS(Vector3T<int32_t>, IVec3, int32_t)
TQ_UNIFORM_TRAITS(Vector3T<uint32_t>, UVec3, uint32_t)
TQ_UNIFORM_TRAITS(Vector4T<float>, Vec4, float)
TQ_UNIFORM_TRAITS(Vector4T<int32_t>, IVec4, int32_t)
TQ_UNIFORM_TRAITS(Vector4T<uint32_t>, UVec4, uint32_t)
TQ_UNIFORM_TRAITS(Matrix2x2, Mat2, float)
TQ_UNIFORM_TRAITS(Matrix3x3, Mat3, float)
TQ_UNIFORM_TRAITS(Matrix4x4, Mat4, float)
#undef TQ_UNIFORM_TRAITS

// Expands X once per value type, for explicit instantiations of the templates over them.
#define TQ_FOR_EACH_UNIFORM_TYPE(X)                                                              \
    X(float) X(int32_t) X(uint32_t) X(Vector2T<float>) X(Vector2T<int32_t>) X(Vector2T<uint32_t>) \
    X(Vector3T<float>) X(Vector3T<int32_t>) X(Vector3T<uint32_t>) X(Vector4T<float>)             \
    X(Vector4T<int32_t>) X(Vector4T<uint32_t>) X(Matrix2x2) X(Matrix3x3) X(Matrix4x4)

// Calls f with the default value of the type: zeros, or the identity for the matrices.
template <class F>
void visitUniformType(UniformType type, F&& f) {
    switch (type) {
    case UniformType::Float: f(float{}); break;
    case UniformType::Int: f(int32_t{}); break;
    case UniformType::Uint: f(uint32_t{}); break;
    case UniformType::Vec2: f(Vector2T<float>{}); break;
    case UniformType::IVec2: f(Vector2T<int32_t>{}); break;
    case UniformType::UVec2: f(Vector2T<uint32_t>{}); break;
    case UniformType::Vec3: f(Vector3T<float>{}); break;
    case UniformType::IVec3: f(Vector3T<int32_t>{}); break;
    case UniformType::UVec3: f(Vector3T<uint32_t>{}); break;
    case UniformType::Vec4: f(Vector4T<float>{}); break;
    case UniformType::IVec4: f(Vector4T<int32_t>{}); break;
    case UniformType::UVec4: f(Vector4T<uint32_t>{}); break;
    case UniformType::Mat2: f(Matrix2x2{}); break;
    case UniformType::Mat3: f(Matrix3x3{}); break;
    case UniformType::Mat4: f(Matrix4x4{}); break;
    }
}

// The shading-language word of the type ("uvec3"), for the uniform scan and for log lines.
std::string_view uniformTypeName(UniformType type);
// The type that a shading-language type word declares; none for any other word (samplers,
// block and structure names).
std::optional<UniformType> uniformTypeOfShaderWord(std::string_view word);
// False for the three scalar types.
bool isCompositeUniform(UniformType type);

// True when a value of the given type may be written into a holder of the held type. Otherwise
// writes a log line naming the holder ("Uniform", "Property") and its name, and answers false:
// a value of another type would read or write the wrong number of bytes.
bool acceptsUniformType(UniformType held, UniformType given, std::string_view holder, std::string_view name);

// Sends the value to a location of the current program, count 1, matrices untransposed.
#define TQ_DECLARE_UPLOAD(T) void uploadUniformValue(int32_t location, const T& value);
TQ_FOR_EACH_UNIFORM_TYPE(TQ_DECLARE_UPLOAD)
#undef TQ_DECLARE_UPLOAD

} // namespace tq
