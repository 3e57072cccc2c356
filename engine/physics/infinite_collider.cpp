/*
 * Gives the infinite collider its clone, a new object the caller owns.
 */
#include "engine/physics/infinite_collider.h"

namespace tq {

std::unique_ptr<Collider> InfiniteCollider::clone() const { return std::make_unique<InfiniteCollider>(*this); }

} // namespace tq
