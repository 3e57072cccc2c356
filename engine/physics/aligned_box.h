#pragma once

#include "engine/physics/box.h"

namespace tq {

// A box that stays aligned with the world axes and grows to enclose its given box turned and
// scaled by its world transform. After update(), halfLengths are the world extents, corner 0 is
// the world minimum and corner 7 the world maximum.
class AlignedBox : public Box {
public:
    // The half lengths before the transform's rotation and scale.
    Vector3 givenHalfLengths{0.5f, 0.5f, 0.5f};

    AlignedBox() : Box(kAlignedBoxKind) {}
    AlignedBox(const AlignedBox& other) = default;

    uint32_t kind() const override { return kAlignedBoxKind; }
    std::unique_ptr<Collider> clone() const override;
    // The bounding sphere's radius stays the length of the given half lengths.
    void update() override;
    // update() with the box's world in hand, as worldTransform() has just returned it.
    void updateWith(Transform& world);
    void setHalfLengths(const Vector3& h) override;
    // The world axes, whatever the transform's rotation: the half lengths are world extents.
    Matrix3x3 axes() override { return kIdentity3x3; }

    const Vector3& minimum() const { return corners[0]; }
    const Vector3& maximum() const { return corners[7]; }
    // How many times the world data were made: every move, turn, resize or new parent of a box
    // updates it, so a reader that saw this count sees the same corners while it stays.
    uint64_t updateCount() const { return updateCount_; }

private:
    // Whether the world extents would come out as the last ones made: the same turn and scale,
    // the same given half lengths and the extents left as they were made, bit for bit.
    bool extentsCurrent(const Matrix3x3& turn) const;
    void encloseTurned(const Matrix3x3& turn);

    // What the last extents were made from, and the extents made: a box that only moves (a unit's)
    // keeps its extents and takes the new position alone.
    Matrix3x3 turnSeen_{};
    Vector3 givenSeen_{};
    Vector3 extentsMade_{};
    bool extentsKnown_ = false;
    uint64_t updateCount_ = 0;
};

// Whether two world boxes, each given by its minimum and maximum, are apart along some axis;
// every comparison is made, without branches.
inline bool boundsApart(const Vector3& aLow, const Vector3& aHigh, const Vector3& bLow, const Vector3& bHigh) {
    return (aLow.x > bHigh.x) | (aLow.y > bHigh.y) | (aLow.z > bHigh.z) | (aHigh.x < bLow.x) | (aHigh.y < bLow.y) |
           (aHigh.z < bLow.z);
}

} // namespace tq
