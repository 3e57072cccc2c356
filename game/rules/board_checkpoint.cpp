/*
 * Sizes the touch box, hangs it from the checkpoint's transform and refreshes it once that
 * transform stands at the lane's centre.
 */
#include "game/rules/board_checkpoint.h"

#include "game/rules/board_lane.h"

namespace {

const tq::Vector3 kCheckpointSize{0.5f, 1.0f, 1.0f};

} // namespace

BoardCheckpoint::BoardCheckpoint(BoardLane* lane) : lane(lane) {
    box.attachTo(&transform);
    box.setLengths(kCheckpointSize);
    if (lane) {
        transform.moveTo({(lane->xStart + lane->xEnd) / 2, transform.position.y, transform.position.z});
    }
    box.update();
}
