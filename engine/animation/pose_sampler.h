#pragma once

#include "engine/animation/animation_blender_node.h"

namespace tq {

// Yields the skeleton's rest pose, one transform per joint.
class PoseSampler : public AnimationBlenderNode {
public:
    Pose* evaluate(const BlendContext& context, Pose& out) override;
};

} // namespace tq
