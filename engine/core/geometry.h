#pragma once

#include "engine/core/matrix.h"
#include "engine/core/vector.h"

// Small geometric solvers shared by collision, cameras and the board.
namespace tq {

// The smaller root of a*x^2 + b*x + c that lies in (0, limit), else the larger one if it does.
// False when a is 0, when there is no real root or when neither root lies in the range.
bool smallestPositiveRoot(float a, float b, float c, float limit, float& out);

// Where the view ray through the screen point (x, y) (-1..1) meets the plane z = 0, from the
// inverses of a perspective projection (depth 0..1) and of the view matrix. A ray parallel to
// the plane gives non-finite coordinates.
Vector3 unprojectToGround(const Matrix4x4& inverseProjection, const Matrix4x4& inverseView, float x, float y);

// Centre of the circle through the three points; the first point when they are collinear.
Vector2 circumcenter2D(const Vector2& a, const Vector2& b, const Vector2& c);

// Whether p, a point of the triangle's plane, lies inside the triangle a, b, c. Points on the
// edges a-b and a-c count as inside, points on the edge b-c as outside.
bool pointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c);

// normalize((p3 - p2) x (p1 - p2)); zero for a degenerate triangle.
Vector3 triangleNormal(const Vector3& p1, const Vector3& p2, const Vector3& p3);

} // namespace tq
