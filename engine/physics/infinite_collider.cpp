#include "engine/physics/infinite_collider.h"

namespace tq {

Collider* InfiniteCollider::clone() const { return new InfiniteCollider(*this); }

} // namespace tq
