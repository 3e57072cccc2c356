/*
 * Copies the plane and recomputes its distance so that it passes through the world position.
 */
#include "engine/physics/plane_collider.h"

namespace tq {

std::unique_ptr<Collider> PlaneCollider::clone() const { return std::make_unique<PlaneCollider>(*this); }

void PlaneCollider::update() { distance = -dot(normal, worldTransform().position); }

} // namespace tq
