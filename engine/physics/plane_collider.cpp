#include "engine/physics/plane_collider.h"

namespace tq {

Collider* PlaneCollider::clone() const { return new PlaneCollider(*this); }

void PlaneCollider::update() { distance = -dot(normal, worldTransform().position); }

} // namespace tq
