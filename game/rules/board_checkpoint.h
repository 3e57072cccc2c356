#pragma once

#include "engine/core/transform.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/collisionable_interface.h"

class BoardLane;

// What units touch to capture a lane: a box of 0.5 x 1 x 1 at the lane's centre, in the board's
// checkpoint space, which the match pairs with each side's units. Not a resource. Owned by the
// board, made and destroyed with its lanes.
class BoardCheckpoint : public tq::CollisionableInterface {
public:
    // Places the box at the lane's centre (at the origin without a lane).
    explicit BoardCheckpoint(BoardLane* lane);
    BoardCheckpoint(const BoardCheckpoint&) = delete;
    BoardCheckpoint& operator=(const BoardCheckpoint&) = delete;

    BoardCheckpoint* asBoardCheckpoint() override { return this; }
    tq::PhysicsActor* physicsActor() override { return nullptr; }
    tq::Collider* collider() override { return &box; }
    void updateColliders() override { box.update(); }

    // The box's parent.
    tq::Transform transform;
    tq::AlignedBox box;
    BoardLane* const lane;
};
