#pragma once

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/ui/ui_component.h"

#include <algorithm>
#include <limits>

// Rectangles and points of the interface's placement code.
namespace tq::ui_geometry {

inline constexpr float kBig = std::numeric_limits<float>::max();
// Grows from nothing: its minimum corner holds the largest float, its maximum the negative.
inline constexpr UIRect kEmptyRect{kBig, kBig, -kBig, -kBig};

// The point (x, y, 0, 1) through the matrix.
inline Vector3 mapPoint(const Matrix4x4& m, float x, float y) {
    Vector4 out;
    m.transform({x, y, 0.0f, 1.0f}, out);
    return {out.x, out.y, out.z};
}

inline void grow(UIRect& r, const Vector3& p) {
    r.minX = std::min(r.minX, p.x);
    r.minY = std::min(r.minY, p.y);
    r.maxX = std::max(r.maxX, p.x);
    r.maxY = std::max(r.maxY, p.y);
}

inline void join(UIRect& r, const UIRect& other) {
    r.minX = std::min(r.minX, other.minX);
    r.minY = std::min(r.minY, other.minY);
    r.maxX = std::max(r.maxX, other.maxX);
    r.maxY = std::max(r.maxY, other.maxY);
}

// The rectangle's two corners through the matrix.
inline UIRect mapRect(const Matrix4x4& m, const UIRect& r) {
    UIRect out = kEmptyRect;
    grow(out, mapPoint(m, r.minX, r.minY));
    grow(out, mapPoint(m, r.maxX, r.maxY));
    return out;
}

} // namespace tq::ui_geometry
