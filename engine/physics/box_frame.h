#pragma once

#include "engine/physics/box.h"

#include <cmath>

namespace tq {

// A box as the separating-axis tests and the contact routines read it: its world centre, the
// world axes along which its half lengths are measured (the world axes themselves for an
// aligned box) and the half lengths. Points in box coordinates are measured along those axes
// from the centre.
struct BoxFrame {
    Vector3 centre;
    Matrix3x3 axes;
    Vector3 half;

    explicit BoxFrame(Box& box) : centre(box.worldPosition()), axes(box.axes()), half(box.halfLengths) {}

    // Half the width of the box's shadow on the axis n (times |n|).
    float radiusAlong(const Vector3& n) const {
        return std::fabs(dot(axes.row(0), n) * half.x) + std::fabs(dot(axes.row(1), n) * half.y) +
               std::fabs(dot(axes.row(2), n) * half.z);
    }
    // A world point in box coordinates.
    Vector3 toBox(const Vector3& world) const {
        const Vector3 offset = world - centre;
        return {dot(offset, axes.row(0)), dot(offset, axes.row(1)), dot(offset, axes.row(2))};
    }
    // A point in box coordinates in the world.
    Vector3 toWorld(const Vector3& local) const {
        return centre + axes.row(0) * local.x + axes.row(1) * local.y + axes.row(2) * local.z;
    }
};

} // namespace tq
