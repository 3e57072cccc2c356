#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/sphere.h"

namespace tq {

// An oriented box: half lengths along the axes of its world rotation, centred on its world
// position. Corner i takes the positive half length on x when bit 2 of i is set, on y for bit
// 1 and on z for bit 0: corner 0 is (-,-,-), corner 7 (+,+,+).
class Box : public Collider {
public:
    // Follows the box's transform; its radius is the length of the half lengths. First, so that
    // the corners and half lengths sit next to what a derived box reads with them.
    Sphere innerSphere;
    // World data derived by update().
    Matrix4x4 worldToBox;
    Vector3 corners[8]{};
    // Written through setHalfLengths, which keeps the bounding sphere's radius.
    Vector3 halfLengths{0.5f, 0.5f, 0.5f};

    Box();
    Box(const Box& other);

    uint32_t kind() const override { return kBoxKind; }
    std::unique_ptr<Collider> clone() const override;
    Matrix3x3& inertiaTensor(Matrix3x3& out) const override;
    void update() override;
    Sphere& boundingSphere() override { return innerSphere; }

    virtual void setHalfLengths(const Vector3& h);
    virtual void setLengths(const Vector3& lengths);

    // The world axes along which the half lengths are measured, as rows: the world rotation.
    virtual Matrix3x3 axes();

    // The offset of corner i from the centre of an unturned box.
    static Vector3 cornerOffset(const Vector3& halfLengths, int i) {
        return {i & 4 ? halfLengths.x : -halfLengths.x, i & 2 ? halfLengths.y : -halfLengths.y,
                i & 1 ? halfLengths.z : -halfLengths.z};
    }

protected:
    // A box of the derived kind given.
    explicit Box(uint32_t kind);
};

} // namespace tq
