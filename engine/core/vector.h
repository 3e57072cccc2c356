/*
 * Component-wise arithmetic for the three vector sizes. Each struct supplies the compound
 * operators, and the free operators are written once on top of them, open only to types that
 * satisfy SmallVector. The geometric functions stack the same way: normalize divides by length,
 * which is the square root of dot.
 */
#pragma once

#include <cmath>
#include <concepts>

// Small vectors of 2, 3 and 4 components. They hold nothing but their components, in order, so an
// array of them can be handed to OpenGL or written to a file as it stands.
namespace tq {

template <typename T>
struct Vector2T {
    T x{};
    T y{};

    constexpr Vector2T& operator+=(const Vector2T& o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2T& operator-=(const Vector2T& o) { x -= o.x; y -= o.y; return *this; }
    // The factor is a copy, so v *= v.x scales every component by the old x even though x changes
    // first.
    constexpr Vector2T& operator*=(T s) { x *= s; y *= s; return *this; }
    friend constexpr bool operator==(const Vector2T&, const Vector2T&) = default;
};

template <typename T>
struct Vector3T {
    T x{};
    T y{};
    T z{};

    constexpr Vector3T& operator+=(const Vector3T& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3T& operator-=(const Vector3T& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vector3T& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    friend constexpr bool operator==(const Vector3T&, const Vector3T&) = default;
};

template <typename T>
struct Vector4T {
    T x{};
    T y{};
    T z{};
    T w{};

    constexpr Vector4T& operator+=(const Vector4T& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    constexpr Vector4T& operator-=(const Vector4T& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    constexpr Vector4T& operator*=(T s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    friend constexpr bool operator==(const Vector4T&, const Vector4T&) = default;
};

using Vector2 = Vector2T<float>;
using Vector3 = Vector3T<float>;
using Vector4 = Vector4T<float>;

inline constexpr Vector2 kZeroVector2{};
inline constexpr Vector3 kZeroVector3{};
inline constexpr Vector4 kZeroVector4{};

// The component type is read from x and used to name the three allowed templates. A type without a
// member x just fails the test, so these operators drop out of overload resolution instead of
// causing an error.
template <typename V>
concept SmallVector = std::same_as<V, Vector2T<decltype(V::x)>> || std::same_as<V, Vector3T<decltype(V::x)>> ||
                      std::same_as<V, Vector4T<decltype(V::x)>>;

template <SmallVector V>
constexpr V operator+(V a, const V& b) { return a += b; }
template <SmallVector V>
constexpr V operator-(V a, const V& b) { return a -= b; }
template <SmallVector V>
constexpr V operator-(const V& a) { return V{} - a; }
// Only the vector decides V; the factor then converts to the component type, so a Vector3 can be
// multiplied by the int 2.
template <SmallVector V>
constexpr V operator*(V a, decltype(V::x) s) { return a *= s; }
template <SmallVector V>
constexpr V operator*(decltype(V::x) s, V a) { return a *= s; }

template <typename T>
constexpr T dot(const Vector2T<T>& a, const Vector2T<T>& b) { return a.x * b.x + a.y * b.y; }
template <typename T>
constexpr T dot(const Vector3T<T>& a, const Vector3T<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <typename T>
constexpr T dot(const Vector4T<T>& a, const Vector4T<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

template <typename T>
constexpr Vector3T<T> cross(const Vector3T<T>& a, const Vector3T<T>& b) {
    // The order of operands sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped it
    // gives (0,0,-1).
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <SmallVector V>
    requires std::floating_point<decltype(V::x)>
decltype(V::x) length(const V& v) { return std::sqrt(dot(v, v)); }

// The vector scaled to unit length; a zero vector stays zero rather than turning into NaNs.
template <SmallVector V>
    requires std::floating_point<decltype(V::x)>
V normalize(const V& v) {
    // For (3,4) the length is 5 and the result about (0.6, 0.8). A NaN length also fails the test
    // and gives zero.
    const auto len = length(v);
    return len > 0 ? v * (1 / len) : V{};
}

} // namespace tq
