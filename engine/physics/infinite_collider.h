/*
 * A collider without a shape of its own: update() has nothing to derive, and the bounding sphere
 * comes from infiniteBoundingSphere() instead of a member.
 */
#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/sphere.h"

namespace tq {

// Overlaps everything.
class InfiniteCollider : public Collider {
public:
    InfiniteCollider() : Collider(kInfiniteKind) {}
    InfiniteCollider(const InfiniteCollider& other) = default;

    uint32_t kind() const override { return kInfiniteKind; }
    std::unique_ptr<Collider> clone() const override;
    void update() override {}
    Sphere& boundingSphere() override { return infiniteBoundingSphere(); }
};

} // namespace tq
