#include "engine/physics/ray.h"

#include <limits>

namespace tq {

std::unique_ptr<Collider> Ray::clone() const { return std::make_unique<Ray>(*this); }

void Ray::update() {
    Transform& world = worldTransform();
    // The world rotation turns the direction; the scale is left out on purpose.
    worldDirection = world.rotation.rotate(direction);
    constexpr float bias = std::numeric_limits<float>::min();
    inverseDirection = {1 / (worldDirection.x + bias), 1 / (worldDirection.y + bias), 1 / (worldDirection.z + bias)};
    endPoint = world.position + worldDirection * length;
}

} // namespace tq
