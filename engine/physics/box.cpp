#include "engine/physics/box.h"

namespace tq {

Box::Box() : Box(kBoxKind) {}

Box::Box(uint32_t kind) : Collider(kind) { innerSphere.attachTo(&transform()); }

Box::Box(const Box& other)
    : Collider(other),
      innerSphere(other.innerSphere),
      worldToBox(other.worldToBox),
      halfLengths(other.halfLengths) {
    for (int i = 0; i < 8; ++i)
        corners[i] = other.corners[i];
    // The copied sphere still follows the original box.
    innerSphere.attachTo(&transform());
}

std::unique_ptr<Collider> Box::clone() const { return std::make_unique<Box>(*this); }

Matrix3x3& Box::inertiaTensor(Matrix3x3& out) const {
    const float third = mass() * 0.33333334f;
    const Vector3 h2{halfLengths.x * halfLengths.x, halfLengths.y * halfLengths.y, halfLengths.z * halfLengths.z};
    out = Matrix3x3{{third * (h2.y + h2.z), 0, 0, 0, third * (h2.x + h2.z), 0, 0, 0, third * (h2.x + h2.y)}};
    return out;
}

void Box::update() {
    const Matrix4x4& world = worldTransform().currentMatrix();
    world.rigidInverse(worldToBox);
    for (int i = 0; i < 8; ++i) {
        const Vector3 offset = cornerOffset(halfLengths, i);
        Vector4 corner{offset.x, offset.y, offset.z, 1};
        world.transformInPlace(corner);
        corners[i] = {corner.x, corner.y, corner.z};
    }
    innerSphere.update();
}

void Box::setHalfLengths(const Vector3& h) {
    halfLengths = h;
    innerSphere.radius = length(h);
    update();
}

void Box::setLengths(const Vector3& lengths) { setHalfLengths(lengths * 0.5f); }

Matrix3x3 Box::axes() { return worldTransform().rotationMatrix; }

} // namespace tq
