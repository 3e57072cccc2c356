/*
 * Implements what the shapes share. Mass is stored only as its inverse, with 0 standing for
 * static. The functions that move a shape write the local transform first and then call the
 * virtual update(), so that a derived shape can rebuild its world data from the new placement.
 */
#include "engine/physics/collider.h"

#include <limits>

namespace tq {

std::unique_ptr<Collider> Collider::clone() const { return nullptr; }

float Collider::setMass(float mass) {
    inverseMass_ = mass > 0 ? 1.0f / mass : 0.0f;
    return inverseMass_;
}

float Collider::mass() const {
    // Mass 4 is stored as 0.25 and read back as 4; a stored 0 is caught before the division.
    return inverseMass_ != 0 ? 1.0f / inverseMass_ : std::numeric_limits<float>::infinity();
}

void Collider::setInverseMass(float inverseMass) { inverseMass_ = inverseMass; }

float Collider::inverseMass() const { return inverseMass_; }

void Collider::setMaterial(PhysicsMaterial* material) { material_ = material; }

PhysicsMaterial* Collider::material() const { return material_; }

Matrix3x3& Collider::inertiaTensor(Matrix3x3& out) const {
    out = kIdentity3x3;
    return out;
}

void Collider::update() { worldTransform(); }

HierarchyTransform& Collider::transform() { return transform_; }

Transform& Collider::worldTransform() { return transform_.world(); }

HierarchyTransform& Collider::localTransform() { return transform_; }

HierarchyTransform& Collider::hierarchyTransform() { return transform_; }

Transform& Collider::cachedWorldTransform() { return transform_.cachedWorld(); }

void Collider::setTransform(const Transform& t) {
    // Transform's assignment takes position, scale and rotation and raises the version.
    static_cast<Transform&>(transform_) = t;
    update();
}

void Collider::attachTo(Transform* parent) {
    transform_.setParent(parent);
    update();
}

void Collider::moveTo(const Vector3& position) {
    transform().moveTo(position);
    update();
}

void Collider::turnTo(const Quaternion& rotation) {
    transform().rotation = rotation;
    // Assigning the rotation member does not raise the version, so it is raised by hand before
    // update() reads the transform.
    ++transform().version;
    update();
}

void Collider::attachAt(Transform* parent, const Vector3& position) {
    transform().moveTo(position);
    // attachTo() ends in the update, so the position has to be written before it.
    attachTo(parent);
}

} // namespace tq
